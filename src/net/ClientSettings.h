#pragma once
// The limits of one HTTP client, and whether it may use https.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace net {

class BodyBudget;
class HostPins;

struct ClientSettings {
    std::chrono::milliseconds connectTimeout {20000};
    // Limit on each single wait for data once the request is on its way; a
    // server that keeps sending, however slowly, is never cut off.
    std::chrono::milliseconds readTimeout {20000};
    // Limit on a client's whole exchange, from its creation to the last byte
    // of its last answer: connecting, every request and redirect, and any
    // wait for room in the body budget. A server that trickles a byte now and
    // then, request after request, would otherwise hold a worker for minutes,
    // and Stop with it. It fails the call like the read limit.
    std::chrono::milliseconds exchangeTimeout {60000};
    // A larger answer body fails the call, so that a runaway server cannot
    // fill the memory of a worker. Results pages are tens of kilobytes. Only
    // the body a call returns counts: the bodies of redirects, of failure
    // answers and of a POST are read and dropped as they arrive.
    std::size_t maxBodyBytes = std::size_t {8} << 20;
    // On: a larger body is cut at maxBodyBytes instead, reading stops there
    // and the call returns what it kept, for answers whose beginning is
    // worth reading on its own (robots.txt).
    bool cutLongBody = false;
    // Where the memory of kept bodies comes from; null: BodyBudget::Process().
    // A body within maxBodyBytes that the budget cannot cover yet waits for
    // room, within exchangeTimeout.
    BodyBudget* bodyBudget = nullptr;
    // Off: an https address or redirect fails with kHttpsText and nothing is
    // sent. On: it is fetched over TLS with the server's certificate and host
    // name checked, and the exchange is otherwise the one of plain HTTP.
    bool allowHttps = false;
    // A PEM file of the certificate authorities to trust instead of the
    // system's store; empty: the system's store. Checking stays on either way.
    std::string caFile;
    // Answers given in place of the resolver's, in libcurl's CURLOPT_RESOLVE
    // form "HOST:PORT:ADDRESS": tests reach names of their own on loopback.
    std::vector<std::string> resolve;
    // The row's pins, shared by every client built from these settings: the
    // first connection to a host and port pins it, and every later request
    // to them goes to that address (before any entry of resolve). Null:
    // nothing pinned beyond one client's own connection.
    std::shared_ptr<HostPins> pins;
    // On: no connection to an address of the user's own machine or network
    // (IsInternalAddress) is opened; the call fails with AddressRefused.
    bool internalAddressesRefused = false;
};

} // namespace net
