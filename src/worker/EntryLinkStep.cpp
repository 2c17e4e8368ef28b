#include "worker/EntryLinkStep.h"

#include "core/EntryLink.h"
#include "core/HtmlTokenizer.h"
#include "net/Failures.h"
#include "worker/RobotsCache.h"

#include <memory>
#include <utility>

namespace {

core::EntryLinkCells judged(const net::EntryPageOutcome& page, const std::string& domain)
{
    // The body stays charged to the budget (page.bodyCharge) while it is
    // judged; its copy in UTF-8 is at most a small multiple of it.
    const core::EntryLinkJudgement judgement
        = core::JudgeEntryPage(page.body, page.contentType, page.address, domain, page.robotsTags, page.links);
    return {core::OutcomeOfJudgement(judgement), judgement.anchorText, judgement.href};
}

// The entry page's request, its judgement, and what the host's robots.txt
// says of the page; only a page that was judged is looked up. Both go to
// the addresses that the row's search reached.
core::EntryLinkCells checked(const EntryLinkRequest& request, const net::ClientSettings& settings, RobotsCache& robots)
{
    net::ClientSettings rowSettings = settings;
    rowSettings.pins = request.pins;
    // The link as the results page's markup held it; a browser decodes its
    // character references ("&amp;") before following it. The row keeps it
    // as it was.
    net::EntryPageOutcome page = net::FetchEntryPage(core::DecodeCharacterReferences(request.entryLink),
                                                     request.resultsPageAddress, request.directoryAddress, rowSettings);
    const std::string judgedAddress = page.end == net::EntryPageEnd::Loaded ? page.address : std::string();
    core::EntryLinkCells cells = EntryLinkCellsOf(std::move(page), request.domain);
    if (!judgedAddress.empty() && core::IsJudgedPage(cells.outcome) && robots.Disallows(judgedAddress, rowSettings))
        cells.outcome.flags |= core::kBlockedByRobotsFlag;
    return cells;
}

} // namespace

core::EntryLinkCells EntryLinkCellsOf(net::EntryPageOutcome page, const std::string& domain)
{
    switch (page.end) {
    case net::EntryPageEnd::Loaded:
        return judged(page, domain);
    case net::EntryPageEnd::OutsideDirectory:
        // The directory sends its visitors on to the site: the link goes
        // through its redirect, whatever the page would have said.
        if (!page.redirectTarget.empty() && core::LeadsToDomain(page.redirectTarget, domain))
            return {{core::EntryOutcome::ThroughRedirect, 0, {}}, {}, std::move(page.redirectTarget)};
        return {{core::EntryOutcome::OutsideDirectory, 0, {}}, {}, {}};
    case net::EntryPageEnd::Failed:
        break;
    }
    return EntryPageFailedCells(std::move(page.statusText));
}

core::EntryLinkCells EntryPageFailedCells(std::string failure)
{
    return {{core::EntryOutcome::PageFailed, 0, std::move(failure)}, {}, {}};
}

EntryLinkStep HttpEntryLinkStep(const net::ClientSettings& settings)
{
    // Every step starts with no host's robots.txt read: a new run reads
    // them again.
    auto robots = std::make_shared<RobotsCache>();
    return [settings, robots](const EntryLinkRequest& request) {
        try {
            return checked(request, settings, *robots);
        } catch (...) {
            // Decoding and judging allocate: a page that meets a full
            // memory still leaves its row a text.
            return EntryPageFailedCells(net::CurrentFailureText());
        }
    };
}

EntryLinkStep HttpEntryLinkStep(bool allowHttps)
{
    net::ClientSettings settings;
    settings.allowHttps = allowHttps;
    return HttpEntryLinkStep(settings);
}
