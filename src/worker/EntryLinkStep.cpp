#include "worker/EntryLinkStep.h"

#include "core/EntryLink.h"
#include "core/HtmlTokenizer.h"
#include "net/Failures.h"

#include <utility>

namespace {

core::EntryLinkCells judged(const net::EntryPageOutcome& page, const std::string& domain)
{
    // The body stays charged to the budget (page.bodyCharge) while it is
    // judged; its copy in UTF-8 is at most a small multiple of it.
    const core::EntryLinkJudgement judgement
        = core::JudgeEntryPage(page.body, page.contentType, page.address, domain, page.robotsTags, page.links);
    return {core::EntryLinkOutcomeText(judgement), judgement.anchorText, judgement.href};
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
    return [settings](const EntryLinkRequest& request) {
        try {
            // The link as the results page's markup held it; a browser
            // decodes its character references ("&amp;") before following
            // it. The row keeps it as it was.
            return EntryLinkCellsOf(net::FetchEntryPage(core::DecodeCharacterReferences(request.entryLink),
                                                        request.resultsPageAddress, request.directoryAddress, settings),
                                    request.domain);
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
