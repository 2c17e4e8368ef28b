#pragma once
// Host names as the resolver and the wire need them: an international name
// in its IDNA (punycode) form.

#include <string>
#include <string_view>

namespace net {

// address (Windows-1250, as a list or a results page has it) with a host
// that is not ASCII written in its IDNA form (UTS #46, non-transitional);
// unchanged when the host is ASCII or there is no host. Throws HttpFailure
// with kInvalidIdnHostText when the host has no IDNA form, or when that form
// would be a numeric address or no plain host name (fullwidth digits and
// dots, a fullwidth solidus): a name written in other letters never reaches
// a number nor changes where the address ends.
std::string AsciiHostAddress(std::string_view address);

} // namespace net
