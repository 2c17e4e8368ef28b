#pragma once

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

// Reads the whole file; raises EFOpenError naming the file and the system's
// reason when it cannot be opened or read. The name is Windows-1250 text for
// the message; `path` is the file system's own name.
std::vector<std::string> LoadLinesFromFile(const std::string& path, const std::string& displayName);

} // namespace text
