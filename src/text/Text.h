#pragma once
// The small text services every layer shares: trimming, case-blind ASCII
// comparison, and the cut of a long outside text for display.

#include <cstddef>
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

// The value of one hexadecimal digit, -1 for any other character.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with its ASCII letters in lower case: host names and schemes.
inline std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = AsciiLower(c);
    return lower;
}

// True when the two texts differ at most in the case of ASCII letters:
// header names, charset names and schemes.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// Case-sensitive byte search; an empty text contains nothing.
inline bool Contains(std::string_view text, std::string_view part)
{
    return !text.empty() && text.find(part) != std::string_view::npos;
}

// The longest line that a result list shows whole. A page can carry an entry
// link of megabytes; the list shows its start and the mark below, so that
// showing it never holds the window.
inline constexpr std::size_t kLongestShownLine = 2048;
// " […]" in Windows-1250.
inline constexpr std::string_view kCutMark = " [\x85]";

// The text itself when it has at most maxBytes bytes, else its first
// maxBytes bytes followed by kCutMark.
inline std::string CutForDisplay(std::string_view text, std::size_t maxBytes = kLongestShownLine)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    std::string cut(text.substr(0, maxBytes));
    cut += kCutMark;
    return cut;
}

} // namespace text
