// The directories whose found entry has a page of one kind
// (kEntryPageDirectories in FaultCatalogue.h): the link on the results page
// that leads to it, and the page itself; and the server's /robots.txt, which
// forbids crawlers the pages of some of them.
#pragma once

#include "Directory.h"
#include "Http.h"

#include <optional>

namespace dirserver {

// The answer of a wpis- directory where its kind changes it, or nothing:
// then the normal flow answers.
std::optional<Reply> entryPageAnswer(const Request& request, const Route& route, Context& context);

} // namespace dirserver
