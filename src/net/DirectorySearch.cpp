#include "net/DirectorySearch.h"

#include "net/Failures.h"
#include "net/HostName.h"
#include "net/HostPins.h"

namespace net {

SearchOutcome SearchDirectory(const std::string& address, const std::string& domain, const ClientSettings& settings)
{
    SearchOutcome outcome;
    ClientSettings rowSettings = settings;
    if (!rowSettings.pins)
        rowSettings.pins = std::make_shared<HostPins>();
    try {
        // The client lives in this block only, so its connection and cookies
        // are gone on every path before the row is reported.
        HttpClient client(rowSettings);
        client.Post(AsciiHostAddress(address), {"keyword=" + domain, "search=Szukaj"});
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
    }
    outcome.pins = std::move(rowSettings.pins);
    return outcome;
}

} // namespace net
