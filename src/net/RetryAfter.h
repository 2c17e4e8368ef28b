#pragma once
// The pause a server asks for in an answer's Retry-After field, as a number
// of seconds: the value alone, not what is done with it.

#include <chrono>
#include <optional>
#include <string_view>

namespace net {

// Longer pauses read as this one: a value too large to hold is still a
// request to be left alone for long, not garbage.
inline constexpr std::chrono::seconds kLongestRetryAfter = std::chrono::hours(24 * 366 * 10);

// An HTTP-date in any of its three forms: "Sun, 06 Nov 1994 08:49:37 GMT",
// the obsolete "Sunday, 06-Nov-94 08:49:37 GMT" (years 70–99 of the 1900s,
// the rest of the 2000s) and "Sun Nov  6 08:49:37 1994"; nothing for any
// other text.
std::optional<std::chrono::sys_seconds> HttpDateOf(std::string_view text);

// The pause that a Retry-After `value` asks for: its seconds, or its date
// less the answer's `date` (the Date field; `now` when that is absent or
// unreadable, since the two clocks may differ). A date gone asks for no
// pause; nothing for a value that is neither, as if the field never came.
std::optional<std::chrono::seconds> RetryAfterOf(std::string_view value, std::string_view date,
                                                 std::chrono::system_clock::time_point now);

} // namespace net
