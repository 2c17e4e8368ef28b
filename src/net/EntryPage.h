#pragma once
// The request for a found entry's own page in the directory, and nothing
// beyond the directory: a hostile directory must never make the program send
// requests to other hosts, such as addresses on the user's own network.

#include "net/HttpClient.h"

#include <string>
#include <string_view>
#include <vector>

namespace net {

enum class EntryPageEnd {
    Loaded, // a 2xx answer
    OutsideDirectory, // the link, or a redirect, points off the directory: nothing was sent there
    Failed, // no 2xx answer: statusText says why
};

struct EntryPageOutcome {
    EntryPageEnd end = EntryPageEnd::Failed;
    std::string address; // Loaded: the address the page came from
    std::string body; // Loaded: its raw bytes, not decoded
    std::string contentType;
    BodyCharge bodyCharge; // the body's memory, charged until the page is let go
    std::vector<std::string> robotsTags; // Loaded: its X-Robots-Tag values
    std::vector<std::string> links; // Loaded: its Link values
    // Failed: the status line of the final answer, or the failure text.
    std::string statusText;
    // OutsideDirectory through a redirect: the address it pointed to, which
    // may be the user's own site.
    std::string redirectTarget;
};

// Redirects followed within the directory before the page counts as not
// loaded.
inline constexpr int kMostEntryPageRedirects = 3;

// entryLink, as the row keeps it, is resolved against the results page's
// address as a Location is (a host that is not ASCII in its IDNA form; one
// without such a form fails with kInvalidIdnHostText). A request goes only
// to an http address (https when the settings allow it) on the site of the
// directory's address (its host in either form) or of its results page
// (text::SameSite); so does every redirect, at most kMostEntryPageRedirects of
// them. The client is a fresh one, with the limits and the deadline of its
// settings, and their pins: a host that the search reached is reached at the
// same address. When the row's first connection, the directory's own, went
// to an address of the Internet, a host that leads to the user's own
// network (IsInternalAddress) counts as off the directory. Never throws.
EntryPageOutcome FetchEntryPage(std::string_view entryLink, std::string_view resultsPageAddress,
                                std::string_view directoryAddress, const ClientSettings& settings = {});

} // namespace net
