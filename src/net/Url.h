#pragma once
// The rules for addresses: which ones a request may go to, and how a
// Location value is read against the address that received it.

#include "text/Site.h"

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

// Where an address points, as libcurl reads it for a request: its scheme
// and host in lower case, and its port (the scheme's own when none is
// written). Which site it belongs to is text::SameSite's to say.
using Origin = text::SiteOrigin;

// Nothing when address is no absolute http or https address with a host.
std::optional<Origin> OriginOf(std::string_view address);

} // namespace net
