#include "net/HostPins.h"

namespace net {

void HostPins::Pin(const std::string& host, int port, const std::string& address)
{
    const std::scoped_lock lock(m_mutex);
    m_addresses.try_emplace({host, port}, address);
    if (!m_first)
        m_first = address;
}

std::optional<std::string> HostPins::AddressOf(const std::string& host, int port) const
{
    const std::scoped_lock lock(m_mutex);
    const auto found = m_addresses.find({host, port});
    if (found == m_addresses.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> HostPins::First() const
{
    const std::scoped_lock lock(m_mutex);
    return m_first;
}

std::vector<std::string> HostPins::ResolveEntries() const
{
    const std::scoped_lock lock(m_mutex);
    std::vector<std::string> entries;
    entries.reserve(m_addresses.size());
    for (const auto& [key, address] : m_addresses) {
        // libcurl wants an IPv6 address in brackets.
        const bool v6 = address.find(':') != std::string::npos;
        entries.push_back(key.first + ":" + std::to_string(key.second) + ":" + (v6 ? "[" + address + "]" : address));
    }
    return entries;
}

} // namespace net
