#pragma once
// Client limits that end a broken exchange within seconds rather than the
// program's minute: a test that hangs fails fast and says where.

#include "net/ClientSettings.h"

#include <chrono>

namespace testsupport {

inline net::ClientSettings QuickLimits()
{
    using namespace std::chrono_literals;
    net::ClientSettings settings;
    settings.connectTimeout = 5s;
    settings.readTimeout = 5s;
    settings.exchangeTimeout = 10s;
    return settings;
}

} // namespace testsupport
