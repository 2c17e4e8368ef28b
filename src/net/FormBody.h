#pragma once
// The body of the search form's POST.

#include <string>
#include <vector>

namespace net {

// Lines "name=value" joined with "&": names go out as they are, non-empty
// values byte by byte with the blank, # % * < > [ ], bytes below 0x21 and
// bytes above 0x80 as %XX. Values are Windows-1250 bytes and go out byte for
// byte.
std::string EncodeFormBody(const std::vector<std::string>& lines);

} // namespace net
