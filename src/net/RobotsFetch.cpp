#include "net/RobotsFetch.h"

#include "net/HttpClient.h"
#include "net/Url.h"

#include <optional>

namespace net {
namespace {

// Unlike an entry page's, the host must be the very same: "www." makes
// another host with a robots.txt of its own.
bool sameHost(const Origin& target, const Origin& page)
{
    return target.host == page.host && text::SamePort(target, page);
}

RobotsTxtOutcome endedWith(RobotsTxtEnd end)
{
    RobotsTxtOutcome outcome;
    outcome.end = end;
    return outcome;
}

} // namespace

std::string RobotsTxtSite(std::string_view pageAddress)
{
    const std::optional<Origin> origin = OriginOf(pageAddress);
    if (!origin)
        return {};
    return origin->scheme + "://" + origin->host + ":" + std::to_string(origin->port);
}

RobotsTxtOutcome FetchRobotsTxt(std::string_view pageAddress, const ClientSettings& settings, std::size_t mostBytes)
{
    const std::optional<Origin> page = OriginOf(pageAddress);
    const std::optional<std::string> robots = ResolveReference(pageAddress, "/robots.txt");
    if (!page || !robots)
        return {};
    ClientSettings limits = settings;
    limits.maxBodyBytes = mostBytes;
    limits.cutLongBody = true;
    std::optional<HttpClient> client;
    try {
        client.emplace(limits);
        std::string target = *robots;
        for (int redirects = 0;; ++redirects) {
            std::string body = client->GetWithoutRedirect(target);
            if (!client->EndedOnRedirect())
                return {RobotsTxtEnd::Rules, std::move(body), client->BodyCut()};
            const std::optional<Origin> next = OriginOf(client->Location());
            if (redirects == kMostRobotsTxtRedirects || !next || !sameHost(*next, *page))
                return {};
            target = client->Location();
        }
    } catch (...) {
        // Only an answer that says there is no file allows everything; a
        // server that fails or keeps silent says nothing.
        const int status = client ? client->StatusCode() : 0;
        return endedWith(status >= 400 && status <= 499 ? RobotsTxtEnd::AllowAll : RobotsTxtEnd::Unknown);
    }
}

} // namespace net
