#include "net/DirectorySearch.h"

namespace net {
namespace {

std::string TrimControls(std::string_view text)
{
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && isControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isControl(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

SearchOutcome SearchDirectory(const std::string& address, const std::string& domain,
                              const ClientSettings& settings)
{
    SearchOutcome outcome;
    try {
        // The client lives in this block only, so its connection and cookies
        // are gone on every path before the row is reported.
        HttpClient client(settings);
        client.Post(address, {"keyword=" + domain, "search=Szukaj"});
        if (client.StatusCode() == 302) {
            outcome.body = client.Get(client.Location());
            outcome.contentType = client.ContentType();
            outcome.hasPage = true;
        }
        outcome.statusText = client.StatusLine();
    } catch (const SocketFailure& failure) {
        outcome = {};
        outcome.statusText = TrimControls(failure.what());
    } catch (const std::exception& failure) {
        outcome = {};
        outcome.statusText = failure.what();
    } catch (...) {
        outcome = {};
        outcome.statusText = "Unknown failure";
    }
    return outcome;
}

} // namespace net
