#include "net/EntryPage.h"

#include "net/HostName.h"
#include "net/HostPins.h"
#include "net/Url.h"

#include <memory>
#include <optional>

namespace net {
namespace {

// The directory's address with its host in IDNA form, as the search
// requested it; nothing when it has none.
std::optional<Origin> asciiOriginOf(std::string_view address)
{
    try {
        return OriginOf(AsciiHostAddress(address));
    } catch (...) {
        return std::nullopt;
    }
}

// The sites a request may go to: the directory's, as its address (in
// either form of an international host) and its results page name it.
class Directory {
public:
    Directory(std::string_view address, std::string_view resultsPage, bool allowHttps)
        : m_address(OriginOf(address)),
          m_asciiAddress(asciiOriginOf(address)),
          m_resultsPage(OriginOf(resultsPage)),
          m_allowHttps(allowHttps)
    { }

    bool Holds(std::string_view target) const
    {
        const std::optional<Origin> origin = OriginOf(target);
        if (!origin || (origin->scheme == "https" && !m_allowHttps))
            return false;
        const auto on = [&](const std::optional<Origin>& site) { return site && text::SameSite(*origin, *site); };
        return on(m_address) || on(m_asciiAddress) || on(m_resultsPage);
    }

private:
    std::optional<Origin> m_address;
    std::optional<Origin> m_asciiAddress;
    std::optional<Origin> m_resultsPage;
    bool m_allowHttps;
};

// The row's pins, or pins of this fetch's own; and where the directory was
// reached at an address of the Internet, no other host of the row may lead
// to the user's own network.
ClientSettings pinnedSettings(const ClientSettings& settings)
{
    ClientSettings pinned = settings;
    if (!pinned.pins)
        pinned.pins = std::make_shared<HostPins>();
    const std::optional<std::string> directory = pinned.pins->First();
    if (directory && !IsInternalAddress(*directory))
        pinned.internalAddressesRefused = true;
    return pinned;
}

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
    std::string asciiLink;
    try {
        asciiLink = AsciiHostAddress(entryLink);
    } catch (...) {
        EntryPageOutcome invalid;
        invalid.statusText = CurrentFailureText();
        return invalid;
    }
    const std::optional<std::string> resolved = ResolveReference(resultsPageAddress, asciiLink);
    if (!resolved || !directory.Holds(*resolved))
        return outside();
    EntryPageOutcome outcome;
    try {
        HttpClient client(pinnedSettings(settings));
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
    } catch (const AddressRefused&) {
        return outside();
    } catch (...) {
        outcome = {};
        outcome.statusText = CurrentFailureText();
    }
    return outcome;
}

} // namespace net
