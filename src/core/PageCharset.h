#pragma once
// Decoding a page as a browser decodes it, to UTF-8: its byte order mark,
// else the charset of its Content-Type, else the <meta> that its first
// 1024 bytes name, each taken only by the names that the WHATWG Encoding
// standard gives its encodings. A page that names none of them is decoded
// as the results page is: UTF-8 when it is well-formed UTF-8, Windows-1250
// otherwise; never as EBCDIC or UTF-32, which no browser reads.

#include <string>
#include <string_view>

namespace core {

// The page in UTF-8, malformed bytes as U+FFFD. Returns false, leaving out
// empty, when the body is that already (well-formed UTF-8 without a byte
// order mark): most pages need no copy at all. Time linear in the body; the
// copy is at most three times the body's size.
bool DecodePageToUtf8(std::string_view body, std::string_view contentType, std::string& out);

// The encoding a WHATWG label names, as iconv knows it ("UTF-8", "CP1250",
// ...), or "replacement"; empty for a label that names none.
std::string_view EncodingOfLabel(std::string_view label);

} // namespace core
