#pragma once
// The exchange that a worker runs for each row it claims. The real one
// speaks HTTP; tests put in their own.

#include "core/ExchangeStatus.h"
#include "net/BodyBudget.h"
#include "net/HostPins.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What one search exchange leaves for the report: the results page as
// Windows-1250 text and its status line, or the text of the failure.
struct ExchangeResult {
    std::string PageText;
    std::string StatusText;
    // The address the results page came from, after any redirect: the
    // entry links on it are relative to it.
    std::string PageAddress {};
    // The page's memory in the shared body budget, held until it is judged;
    // shared, so that a result can be copied (tests replay one).
    std::shared_ptr<const net::BodyCharge> PageCharge = nullptr;
    // Where the search reached the directory's hosts: the row's later
    // requests go to the same addresses. Null: nothing pinned.
    std::shared_ptr<net::HostPins> Pins = nullptr;
    // What StatusText stands for: an answer and its HTTP code, or the kind
    // of the failure.
    core::ExchangeStatus Status {};
    // The pause a 429 or 503 asked for: in a pass of several domains its
    // host waits and the row is asked once more.
    std::optional<std::chrono::seconds> RetryAfter = std::nullopt;
};

using SearchStep = std::function<ExchangeResult(const std::string& address, const std::string& domain)>;

// The HTTP exchange with the client's default settings; https addresses and
// redirects to them are fetched only when allowHttps.
SearchStep HttpSearchStep(bool allowHttps = false);
