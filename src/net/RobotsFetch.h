#pragma once
// The request for a directory's robots.txt, on the host of its entry page
// and nowhere else: a redirect off the host is not followed, so a hostile
// directory cannot send the program to another address through it.

#include "net/ClientSettings.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace net {

enum class RobotsTxtEnd {
    Rules, // a 2xx answer: its body holds the rules
    AllowAll, // a 4xx answer: there are no rules
    Unknown, // a 5xx answer, a failure, a time-out, too many redirects, or one off the host
};

struct RobotsTxtOutcome {
    RobotsTxtEnd end = RobotsTxtEnd::Unknown;
    std::string body; // Rules: the first bytes of the file, at most the limit asked for
    bool cut = false; // Rules: the file went on beyond the body
};

// Redirects followed within the host before robots.txt counts as unknown.
inline constexpr int kMostRobotsTxtRedirects = 5;

// GET /robots.txt of pageAddress's scheme, host and port, with the limits of
// `settings`; a longer body is cut at mostBytes and the rest not read. A
// redirect is followed only on the same host and port (or from a scheme's
// own port to the other scheme's own), nothing is sent elsewhere. Never
// throws.
RobotsTxtOutcome FetchRobotsTxt(std::string_view pageAddress, const ClientSettings& settings, std::size_t mostBytes);

// Where the robots.txt of an address lies ("http://katalog.pl:8080"), which
// tells one host's file from another's; empty for no http(s) address.
std::string RobotsTxtSite(std::string_view pageAddress);

} // namespace net
