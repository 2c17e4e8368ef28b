#pragma once
// The addresses that the hosts of one row were reached at: a host is
// resolved once a row, and every later request of the row to that host and
// port goes to the same address, whatever a second DNS answer would say.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

class HostPins {
public:
    // host in lower case, as the request named it; address numeric. The
    // first pin of a host and port stays.
    void Pin(const std::string& host, int port, const std::string& address);
    std::optional<std::string> AddressOf(const std::string& host, int port) const;
    // The address of the row's first connection: the directory's own.
    std::optional<std::string> First() const;
    // Every pin in libcurl's CURLOPT_RESOLVE form, "HOST:PORT:ADDRESS".
    std::vector<std::string> ResolveEntries() const;

private:
    // Clients of one row may run on more than one thread.
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, int>, std::string> m_addresses;
    std::optional<std::string> m_first;
};

} // namespace net
