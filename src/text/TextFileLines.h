#pragma once
// A list file read whole and split into lines, bounded in size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Splits a text into lines at CR LF, LF or a lone CR; the last line needs no
// line break. A NUL byte ends the text.
std::vector<std::string> SplitLines(std::string_view text);

// The lines of a list file, as Windows-1250 text. A UTF-8 byte-order mark is
// dropped, and a file that is well-formed UTF-8 with non-ASCII bytes is read
// as UTF-8; any other file is taken as Windows-1250 bytes.
std::vector<std::string> LinesFromFileBytes(std::string_view bytes);

// Reads an open file to its end: its bytes, or none once they pass `limit`
// (a file may grow while it is read, whatever its size said). `expected`
// is the size to make room for. A failed read throws std::system_error with
// the system's error; an interrupted one is read again.
std::optional<std::string> ReadToEnd(int fd, std::uint64_t limit, std::size_t expected = 0);

// The largest list file that is read: 256 MiB.
inline constexpr std::uint64_t kLargestListFile = std::uint64_t {256} << 20;

// Reads the whole file; raises EFOpenError "Cannot open file "<name>".
// <reason>" when it cannot be opened or read (the system's reason), is not a
// regular file ("Not a regular file": a FIFO, a device, a folder) or holds
// more than kLargestListFile bytes ("File larger than 268435456 bytes").
// Never waits for a writer or a device. The name is Windows-1250 text for
// the message; `path` is the file system's own name.
std::vector<std::string> LoadLinesFromFile(const std::string& path, const std::string& displayName);

} // namespace text
