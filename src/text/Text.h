#pragma once

#include <string>
#include <string_view>

namespace text {

// Drops every leading and trailing character whose code is 32 or less.
inline std::string_view Trim(std::string_view text)
{
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Case-sensitive byte search; an empty text contains nothing.
inline bool Contains(std::string_view text, std::string_view part)
{
    return !text.empty() && text.find(part) != std::string_view::npos;
}

} // namespace text
