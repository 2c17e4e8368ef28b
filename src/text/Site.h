#pragma once
// Which site an address belongs to: the one reading of an address's host and
// port for the rule that the entry page's check and its requests share, so
// that a link counted as the directory's own is one that may be requested
// as the directory's, and the other way round.

#include <optional>
#include <string>
#include <string_view>

namespace text {

// Where an address points: its scheme and host in lower case, and its port
// (the scheme's own when none is written).
struct SiteOrigin {
    std::string scheme;
    std::string host;
    int port = 0;
};

// What follows an address's "scheme:", split where browsers split it: the
// authority after the slashes (any number, either kind), and the path,
// query and fragment after it.
struct AuthorityAndRest {
    std::string_view authority;
    std::string_view rest;
};
AuthorityAndRest SplitAuthority(std::string_view afterScheme);

// The host and port of an authority ("user:password@host:port"), as
// written: the user's part dropped, an IPv6 literal with its brackets, the
// port's text empty when none is written.
struct Authority {
    std::string_view host;
    std::string_view port;
};
Authority ReadAuthority(std::string_view authority);

// The port that `written` names for the scheme: the scheme's own (80, 443)
// when nothing is written; nothing when it is no port at all.
std::optional<int> PortOf(std::string_view scheme, std::string_view written);

// An absolute http or https address read as browsers read one (a backslash
// for a slash, any number of them after the scheme); nothing for any other.
// The host stays as written but for its letter case: the caller that sees
// international names turns them into one form first.
std::optional<SiteOrigin> SiteOriginOf(std::string_view address);

// Whether an address belongs to the same site as a directory's: the same
// host, with or without a leading "www." (when a name follows it: "www.pl"
// is a site of its own), in any letter case, with or without a final dot, on
// the same port. An address on its scheme's own port matches a directory on
// its scheme's own port, so that a directory reached over http may name its
// pages over https and the other way round.
bool SameSite(const SiteOrigin& address, const SiteOrigin& directory);

// The port rule of SameSite alone: the same port, or each address on its
// scheme's own. robots.txt, which "www." makes another host's, takes it too.
bool SamePort(const SiteOrigin& address, const SiteOrigin& directory);

// The host in the form that SameSite compares: letters lowered, a final dot
// and a leading "www." dropped.
std::string SiteHost(std::string_view host);

// The host that a pass over many domains keeps its pace with: the host in
// SiteHost's form, so that letter case, a final dot and "www." (nearly
// always one server, and the safer guess when not) make no other host, and
// its port after a colon unless it is its scheme's own, since http and https
// of one name are one server as SamePort has it. Nothing for an address that
// is no http or https one. International names are compared as written: the
// caller that meets them turns them into one form first.
std::optional<std::string> HostKeyOf(std::string_view address);

} // namespace text
