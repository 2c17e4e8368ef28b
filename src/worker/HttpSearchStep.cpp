#include "HttpSearchStep.h"

#include "core/PageDecoding.h"
#include "net/DirectorySearch.h"

SearchStep HttpSearchStep(const net::ClientSettings& settings)
{
    return [settings](const std::string& address, const std::string& domain) {
        net::SearchOutcome outcome = net::SearchDirectory(address, domain, settings);
        ExchangeResult result;
        result.StatusText = std::move(outcome.statusText);
        result.Status = outcome.status;
        if (outcome.hasPage) {
            result.PageText = core::DecodePage(outcome.body, outcome.contentType);
            result.PageAddress = std::move(outcome.pageAddress);
        }
        // The decoded page is no longer than the body: the body's charge
        // covers it, and the body itself goes when outcome does.
        result.PageCharge = std::make_shared<const net::BodyCharge>(std::move(outcome.bodyCharge));
        result.Pins = std::move(outcome.pins);
        result.RetryAfter = outcome.retryAfter;
        return result;
    };
}

SearchStep HttpSearchStep(bool allowHttps)
{
    net::ClientSettings settings;
    settings.allowHttps = allowHttps;
    return HttpSearchStep(settings);
}
