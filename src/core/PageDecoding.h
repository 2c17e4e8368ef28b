#pragma once
// Turning the body of a directory's results page into the single-byte text
// that the verdict and the result lists work on.

#include <string>
#include <string_view>

namespace core {

// Body bytes of the results page -> Windows-1250 text. Well-formed UTF-8
// (1-4 byte sequences) is decoded and converted: a character the code page
// lacks becomes the closest letter the system offers, else '?'; every 4-byte
// sequence (emoji and the like) becomes '?'. A body that is not well-formed
// UTF-8 is decoded by the charset named in contentType (for example
// "text/html; charset=ISO-8859-2") when iconv knows it and the body is valid
// in it; otherwise its bytes are taken as Windows-1250 as they are. Time and
// memory are linear in the body, whatever the charset.
std::string DecodePage(std::string_view body, std::string_view contentType);

// The charset parameter of a Content-Type value, without quotes; empty
// when it has none.
std::string_view CharsetOfContentType(std::string_view contentType);

} // namespace core
