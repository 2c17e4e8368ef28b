#pragma once
// The text of the "Czas" column: how long one directory took.

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Whole milliseconds -> seconds in the general number format (at most 15
// significant digits, the given decimal separator, no exponent, no digit
// grouping, trailing zeros and a bare separator dropped, a minus sign when
// negative) followed by " s.".
// 1234, "," -> "1,234 s."; 1500 -> "1,5 s."; 2000 -> "2 s."; 0 -> "0 s."
std::string FormatElapsedTime(std::int64_t milliseconds, std::string_view decimalSeparator);

} // namespace core
