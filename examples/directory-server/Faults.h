// The fault directories at work: the answers of the directories that
// FaultCatalogue.h lists.
#pragma once

#include "Directory.h"
#include "Http.h"

#include <optional>

namespace dirserver {

// The fault directory's answer, or nothing when `route` names no fault directory.
std::optional<Reply> faultAnswer(const Request& request, const Route& route, Context& context);

} // namespace dirserver
