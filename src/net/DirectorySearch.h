#pragma once
// The search exchange with one directory: its search form posted with the
// domain as keyword, and the results page fetched from where the directory
// redirects the search to.

#include "core/ExchangeStatus.h"
#include "net/HostPins.h"
#include "net/HttpClient.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace net {

struct SearchOutcome {
    bool hasPage = false; // the results page was fetched; body may still be empty
    std::string body; // its raw bytes, not decoded
    std::string contentType; // its Content-Type, as received
    std::string pageAddress; // the address it came from, after any redirect
    BodyCharge bodyCharge; // the body's memory, charged until the page is let go
    // The results page's status line; or, when the search was answered without
    // a 302 and nothing failed, that answer's status line; or the failure text.
    std::string statusText;
    // What statusText stands for: an answer and its HTTP code, or the kind
    // of the failure.
    core::ExchangeStatus status;
    // The addresses the search reached its hosts at, for the row's later
    // requests.
    std::shared_ptr<HostPins> pins;
    // The pause that a 429 or 503 answer asked for in its Retry-After; none
    // for any other answer or a value that is no pause.
    std::optional<std::chrono::seconds> retryAfter;
};

// The whole exchange for one directory row, on a client of its own: POST of
// "keyword=" + domain and "search=Szukaj" to address (its host in IDNA form
// when it is not ASCII), and on a final 302 a GET of its Location. Every
// host it connects to is pinned in the settings' pins, or in pins of its
// own when they have none. Never throws; a failure ends up as statusText (a
// socket failure trimmed of bytes up to 0x20 at both ends, any other
// unchanged).
SearchOutcome SearchDirectory(const std::string& address, const std::string& domain,
                              const ClientSettings& settings = {});

} // namespace net
