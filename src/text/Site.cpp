/*
 * Reduces addresses to a scheme, host and port, and decides whether two of them name one site.
 * SiteOriginOf drives the reading: SplitAuthority isolates the authority, ReadAuthority cuts it
 * into host and port text, and PortOf makes a number of the latter. SameSite and HostKeyOf both
 * bring hosts to one form through SiteHost. The pieces in between are views into the caller's
 * text, which must outlive them; SiteOrigin owns its strings.
 */
#include "Site.h"

#include "text/Text.h"

#include <charconv>

namespace text {

namespace {

bool isSlash(char c) { return c == '/' || c == '\\'; }

} // namespace

AuthorityAndRest SplitAuthority(std::string_view afterScheme)
{
    while (!afterScheme.empty() && isSlash(afterScheme.front()))
        afterScheme.remove_prefix(1);
    std::size_t end = 0;
    while (end < afterScheme.size() && !isSlash(afterScheme[end]) && afterScheme[end] != '?' && afterScheme[end] != '#')
        ++end;
    return {afterScheme.substr(0, end), afterScheme.substr(end)};
}

Authority ReadAuthority(std::string_view authority)
{
    // The last '@' ends the user's part, so "a@b@host" leaves "host".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    Authority read;
    // An IPv6 literal holds colons of its own.
    const std::size_t hostEnd = !authority.empty() && authority[0] == '[' ? authority.find(']') : 0;
    // In "[::1]:8080" the search starts at the bracket and finds the colon at index 5. An unclosed
    // '[' starts it at the end, so the whole text becomes the host.
    const std::size_t colon = authority.find(':', hostEnd == std::string_view::npos ? authority.size() : hostEnd);
    read.host = authority.substr(0, colon);
    if (colon != std::string_view::npos)
        read.port = authority.substr(colon + 1);
    return read;
}

std::optional<int> PortOf(std::string_view scheme, std::string_view written)
{
    if (written.empty())
        return EqualsIgnoringAsciiCase(scheme, "https") ? 443 : 80;
    constexpr int kHighestPort = 65535;
    int port = 0;
    const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), port);
    // from_chars stops at the first character that is no digit, so "80a" is caught by the end test
    // alone.
    if (error != std::errc() || end != written.data() + written.size() || port < 0 || port > kHighestPort)
        return std::nullopt;
    return port;
}

std::optional<SiteOrigin> SiteOriginOf(std::string_view address)
{
    address = Trim(address);
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    SiteOrigin origin;
    origin.scheme = AsciiLower(address.substr(0, colon));
    if (origin.scheme != "http" && origin.scheme != "https")
        return std::nullopt;
    const Authority authority = ReadAuthority(SplitAuthority(address.substr(colon + 1)).authority);
    const std::optional<int> port = PortOf(origin.scheme, authority.port);
    if (authority.host.empty() || !port)
        return std::nullopt;
    origin.host = AsciiLower(authority.host);
    origin.port = *port;
    return origin;
}

std::string SiteHost(std::string_view host)
{
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (host.size() > 4 && EqualsIgnoringAsciiCase(host.substr(0, 4), "www.")
        && host.find('.', 4) != std::string_view::npos)
        host.remove_prefix(4);
    return AsciiLower(host);
}

bool SamePort(const SiteOrigin& address, const SiteOrigin& directory)
{
    const auto ownPort = [](const SiteOrigin& origin) { return origin.port == (origin.scheme == "https" ? 443 : 80); };
    return address.port == directory.port || (ownPort(address) && ownPort(directory));
}

std::optional<std::string> HostKeyOf(std::string_view address)
{
    const std::optional<SiteOrigin> origin = SiteOriginOf(address);
    if (!origin)
        return std::nullopt;
    std::string key = SiteHost(origin->host);
    if (PortOf(origin->scheme, {}) != origin->port)
        key += ":" + std::to_string(origin->port);
    return key;
}

bool SameSite(const SiteOrigin& address, const SiteOrigin& directory)
{
    const std::string host = SiteHost(address.host);
    // A host of "." is empty in SiteHost's form; without this test two such addresses would match.
    return SamePort(address, directory) && !host.empty() && host == SiteHost(directory.host);
}

} // namespace text
