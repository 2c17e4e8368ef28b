#include "worker/EntryLinkStep.h"

#include "core/EntryLink.h"
#include "core/PageDecoding.h"
#include "net/Failures.h"
#include "worker/RobotsCache.h"

#include <memory>
#include <utility>

namespace {

core::EntryLinkCells judged(net::EntryPageOutcome page, const std::string& domain)
{
    std::string text = core::DecodePage(page.body, page.contentType);
    std::string().swap(page.body);
    const core::EntryLinkJudgement judgement = core::JudgeEntryPage(text, page.address, domain, page.robotsTags);
    return {core::EntryLinkOutcomeText(judgement), judgement.anchorText, judgement.href};
}

// The entry page's request, its judgement, and what the host's robots.txt
// says of the page; only a page that was judged is looked up.
core::EntryLinkCells checked(const EntryLinkRequest& request, const net::ClientSettings& settings, RobotsCache& robots)
{
    net::EntryPageOutcome page
        = net::FetchEntryPage(request.entryLink, request.resultsPageAddress, request.directoryAddress, settings);
    const std::string judgedAddress = page.end == net::EntryPageEnd::Loaded ? page.address : std::string();
    core::EntryLinkCells cells = EntryLinkCellsOf(std::move(page), request.domain);
    if (!judgedAddress.empty() && robots.Disallows(judgedAddress))
        MarkBlockedByRobots(cells);
    return cells;
}

} // namespace

void MarkBlockedByRobots(core::EntryLinkCells& cells)
{
    // The one place that knows the outcome is text for now: it becomes
    // setting core::kBlockedByRobotsFlag once the cells carry the kind.
    cells.outcome += ", zablokowana w robots.txt";
}

core::EntryLinkCells EntryLinkCellsOf(net::EntryPageOutcome page, const std::string& domain)
{
    switch (page.end) {
    case net::EntryPageEnd::Loaded:
        return judged(std::move(page), domain);
    case net::EntryPageEnd::OutsideDirectory:
        // The directory sends its visitors on to the site: the link goes
        // through its redirect, whatever the page would have said.
        if (!page.redirectTarget.empty() && core::LeadsToDomain(page.redirectTarget, domain)) {
            core::EntryLinkJudgement through;
            through.kind = core::EntryLinkKind::ThroughRedirect;
            return {core::EntryLinkOutcomeText(through), {}, std::move(page.redirectTarget)};
        }
        return {std::string(core::kEntryPageOutsideText), {}, {}};
    case net::EntryPageEnd::Failed:
        break;
    }
    return {std::string(core::kEntryPageFailurePrefix) + page.statusText, {}, {}};
}

EntryLinkStep HttpEntryLinkStep(const net::ClientSettings& settings)
{
    // Every step starts with no host's robots.txt read: a new run reads
    // them again.
    auto robots = std::make_shared<RobotsCache>(settings);
    return [settings, robots](const EntryLinkRequest& request) {
        try {
            return checked(request, settings, *robots);
        } catch (...) {
            // Decoding and judging allocate: a page that meets a full
            // memory still leaves its row a text.
            return core::EntryLinkCells {
                std::string(core::kEntryPageFailurePrefix) + net::CurrentFailureText(), {}, {}};
        }
    };
}

EntryLinkStep HttpEntryLinkStep(bool allowHttps)
{
    net::ClientSettings settings;
    settings.allowHttps = allowHttps;
    return HttpEntryLinkStep(settings);
}
