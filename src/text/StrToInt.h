#pragma once
// Numbers typed by the user (the worker count), read as the program's
// design reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// Decimal with an optional sign after leading blanks, or hexadecimal written
// "$1F" or "0x1F"; anything else (trailing blanks, overflow) is refused.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// As TryStrToInt, but a refused text raises EConvertError
// "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

} // namespace text
