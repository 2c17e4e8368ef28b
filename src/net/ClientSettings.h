#pragma once
// The limits of one HTTP client, and whether it may use https.

#include <chrono>
#include <cstddef>
#include <string>

namespace net {

struct ClientSettings {
    std::chrono::milliseconds connectTimeout{20000};
    // Limit on each single wait for data once the request is on its way; a
    // server that keeps sending, however slowly, is never cut off.
    std::chrono::milliseconds readTimeout{20000};
    // A larger answer body fails the call, so that a runaway server cannot
    // fill the memory of a worker.
    std::size_t maxBodyBytes = std::size_t{64} << 20;
    // Off: an https address or redirect fails with kHttpsText and nothing is
    // sent. On: it is fetched over TLS with the server's certificate and host
    // name checked, and the exchange is otherwise the one of plain HTTP.
    bool allowHttps = false;
    // A PEM file of the certificate authorities to trust instead of the
    // system's store; empty: the system's store. Checking stays on either way.
    std::string caFile;
};

} // namespace net
