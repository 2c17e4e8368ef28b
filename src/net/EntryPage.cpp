#include "net/EntryPage.h"

#include "net/Url.h"

#include <optional>

namespace net {
namespace {

// The sites a request may go to: the directory's, as its address and its
// results page name it.
class Directory {
public:
    Directory(std::string_view address, std::string_view resultsPage, bool allowHttps)
        : m_address(OriginOf(address)),
          m_resultsPage(OriginOf(resultsPage)),
          m_allowHttps(allowHttps)
    { }

    bool Holds(std::string_view target) const
    {
        const std::optional<Origin> origin = OriginOf(target);
        if (!origin || (origin->scheme == "https" && !m_allowHttps))
            return false;
        return (m_address && SameSite(*origin, *m_address)) || (m_resultsPage && SameSite(*origin, *m_resultsPage));
    }

private:
    std::optional<Origin> m_address;
    std::optional<Origin> m_resultsPage;
    bool m_allowHttps;
};

EntryPageOutcome outside(std::string redirectTarget = {})
{
    EntryPageOutcome outcome;
    outcome.end = EntryPageEnd::OutsideDirectory;
    outcome.redirectTarget = std::move(redirectTarget);
    return outcome;
}

} // namespace

EntryPageOutcome FetchEntryPage(std::string_view entryLink, std::string_view resultsPageAddress,
                                std::string_view directoryAddress, const ClientSettings& settings)
{
    const Directory directory(directoryAddress, resultsPageAddress, settings.allowHttps);
    const std::optional<std::string> resolved = ResolveReference(resultsPageAddress, entryLink);
    if (!resolved || !directory.Holds(*resolved))
        return outside();
    EntryPageOutcome outcome;
    try {
        HttpClient client(settings);
        std::string target = *resolved;
        for (int redirects = 0;; ++redirects) {
            std::string body = client.GetWithoutRedirect(target, &outcome.bodyCharge);
            if (!client.EndedOnRedirect()) {
                outcome.end = EntryPageEnd::Loaded;
                outcome.address = client.FinalAddress();
                outcome.body = std::move(body);
                outcome.contentType = client.ContentType();
                outcome.robotsTags = client.RobotsTags();
                outcome.links = client.Links();
                return outcome;
            }
            // A redirect that names no target, or one too many, is an
            // answer that is no page.
            if (client.Location().empty() || redirects == kMostEntryPageRedirects) {
                outcome.statusText = client.StatusLine();
                return outcome;
            }
            if (!directory.Holds(client.Location()))
                return outside(client.Location());
            target = client.Location();
        }
    } catch (...) {
        outcome = {};
        outcome.statusText = CurrentFailureText();
    }
    return outcome;
}

} // namespace net
