#include "net/DirectorySearch.h"

#include "net/Failures.h"
#include "net/HostName.h"
#include "net/HostPins.h"
#include "net/RetryAfter.h"

namespace net {
namespace {

// Only a 429 or a 503 asks for a pause: a Retry-After on any other answer
// (a redirect's, say) is no word on how busy the host is.
std::optional<std::chrono::seconds> pauseAskedFor(const HttpClient& client)
{
    const int code = client.StatusCode();
    if (code != 429 && code != 503)
        return std::nullopt;
    return RetryAfterOf(client.RetryAfter(), client.AnswerDate(), std::chrono::system_clock::now());
}

} // namespace

SearchOutcome SearchDirectory(const std::string& address, const std::string& domain, const ClientSettings& settings)
{
    SearchOutcome outcome;
    std::optional<std::chrono::seconds> retryAfter;
    ClientSettings rowSettings = settings;
    if (!rowSettings.pins)
        rowSettings.pins = std::make_shared<HostPins>();
    try {
        // The client lives in this block only, so its connection and cookies
        // are gone on every path before the row is reported.
        HttpClient client(rowSettings);
        try {
            client.Post(AsciiHostAddress(address), {"keyword=" + domain, "search=Szukaj"});
        } catch (...) {
            retryAfter = pauseAskedFor(client);
            throw;
        }
        if (client.StatusCode() == 302) {
            outcome.body = client.Get(client.Location(), &outcome.bodyCharge);
            outcome.contentType = client.ContentType();
            outcome.pageAddress = client.FinalAddress();
            outcome.hasPage = true;
        }
        outcome.statusText = client.StatusLine();
        outcome.status = {core::ExchangeKind::Answered, client.StatusCode()};
    } catch (...) {
        outcome = {};
        Failure failure = CurrentFailure();
        outcome.statusText = std::move(failure.text);
        outcome.status = failure.status;
        outcome.retryAfter = retryAfter;
    }
    outcome.pins = std::move(rowSettings.pins);
    return outcome;
}

} // namespace net
