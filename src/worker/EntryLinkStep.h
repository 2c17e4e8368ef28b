#pragma once
// The check of a found entry's own page that a worker runs after a "Jest"
// when the user asked for it: the page fetched within the directory, then
// judged. The real one speaks HTTP; tests put in their own.

#include "core/ResultsCsv.h"
#include "net/ClientSettings.h"
#include "net/EntryPage.h"
#include "net/HostPins.h"

#include <functional>
#include <memory>
#include <string>

struct EntryLinkRequest {
    std::string entryLink; // the found entry's link, as the row keeps it
    std::string resultsPageAddress; // where the results page came from
    std::string directoryAddress; // the row's address
    std::string domain; // as the workers search for it
    // The addresses the row's search reached its hosts at; null: none.
    std::shared_ptr<net::HostPins> pins {};
};

using EntryLinkStep = std::function<core::EntryLinkCells(const EntryLinkRequest&)>;

// The cells of a row for what the entry page's request ended with: the
// judgement of a loaded page, "Link przez przekierowanie" for a redirect to
// the domain's own site, "Strona wpisu poza katalogiem" for any other way
// off the directory, "Strona wpisu: " and the status or failure otherwise.
// The page's body is let go once judged.
core::EntryLinkCells EntryLinkCellsOf(net::EntryPageOutcome page, const std::string& domain);
// The cells of a page that did not load: its status line or failure text.
core::EntryLinkCells EntryPageFailedCells(std::string failure);

// The request with the exchange's limits from `settings` (https entry pages
// only when they allow https), then, for a judged page, its host's
// robots.txt, read once by all the calls of this step and its copies; both
// pinned to the addresses of the row's search. Never
// throws.
EntryLinkStep HttpEntryLinkStep(const net::ClientSettings& settings);
// The same with the client's default settings.
EntryLinkStep HttpEntryLinkStep(bool allowHttps);
