#pragma once
// Finding the first result entry of a directory's results page.

#include <optional>
#include <string>
#include <string_view>

namespace core {

// Capture group 1 of the leftmost match of
//   <h2><a href="(.*?)" title=(.*?)</h2>
// in `page` up to its first NUL ('.' matches every byte, line breaks
// included). Always finishes, in time linear in the page.
std::optional<std::string> FindFirstEntryLink(std::string_view page);

} // namespace core
