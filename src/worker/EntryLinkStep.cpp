#include "worker/EntryLinkStep.h"

#include "core/EntryLink.h"
#include "core/PageDecoding.h"
#include "net/Failures.h"

#include <utility>

namespace {

core::EntryLinkCells judged(net::EntryPageOutcome page, const std::string& domain)
{
    std::string text = core::DecodePage(page.body, page.contentType);
    std::string().swap(page.body);
    const core::EntryLinkJudgement judgement = core::JudgeEntryPage(text, page.address, domain, page.robotsTags);
    return {core::OutcomeOfJudgement(judgement), judgement.anchorText, judgement.href};
}

} // namespace

core::EntryLinkCells EntryLinkCellsOf(net::EntryPageOutcome page, const std::string& domain)
{
    switch (page.end) {
    case net::EntryPageEnd::Loaded:
        return judged(std::move(page), domain);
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
    return [settings](const EntryLinkRequest& request) {
        try {
            net::ClientSettings rowSettings = settings;
            rowSettings.pins = request.pins;
            return EntryLinkCellsOf(net::FetchEntryPage(request.entryLink, request.resultsPageAddress,
                                                        request.directoryAddress, rowSettings),
                                    request.domain);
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
