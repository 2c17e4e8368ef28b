#pragma once
// Host names as the resolver and the wire need them: an international name
// in its IDNA (punycode) form, and which numeric addresses lie on the
// user's own machine or network.

#include <string>
#include <string_view>

struct sockaddr;

namespace net {

// address (Windows-1250, as a list or a results page has it) with a host
// that is not ASCII written in its IDNA form (UTS #46, non-transitional);
// unchanged when the host is ASCII or there is no host. Throws HttpFailure
// with kInvalidIdnHostText when the host has no IDNA form, or when that form
// would be a numeric address or no plain host name (fullwidth digits and
// dots, a fullwidth solidus): a name written in other letters never reaches
// a number nor changes where the address ends.
std::string AsciiHostAddress(std::string_view address);

// Whether a numeric address (IPv4 or IPv6, as inet_pton reads it) is one of
// the user's own machine or network, or none that the Internet routes:
// loopback, private, link-local, shared (carrier NAT), unspecified,
// multicast and reserved. False for anything that is no numeric address.
bool IsInternalAddress(std::string_view numeric);
bool IsInternalAddress(const sockaddr& address);

} // namespace net
