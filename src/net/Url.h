#pragma once
// The rules for addresses: which ones a request may go to, and how a
// Location value is read against the address that received it.

#include <optional>
#include <string>
#include <string_view>

namespace net {

// The absolute http (or, when allowed, https) address that a request to url
// goes to, without the user name and password that url may carry; throws
// HttpFailure when url must not be requested at all, so nothing is sent for it.
std::string RequestTarget(const std::string& url, bool allowHttps);

// RFC 3986 resolution of a Location value against the address of the request
// that received it; nullopt when either cannot be parsed.
std::optional<std::string> ResolveReference(std::string_view base, std::string_view reference);

} // namespace net
