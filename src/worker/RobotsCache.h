#pragma once
// What each host's robots.txt says, read once per run and shared by all its
// workers: many rows of one directory end at the same moment, and the host
// should see one request for its robots.txt, not one per row.

#include "core/RobotsTxt.h"
#include "net/ClientSettings.h"

#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>

class RobotsCache {
public:
    RobotsCache() = default;

    // Whether the robots.txt of the page's host forbids search engines the
    // page at pageAddress (its path and query). False also when that file
    // could not be read: then nothing is known. The first call for a host
    // reads its file, with the limits and pins of `settings` (the row's that
    // asks first); calls for the same host meanwhile wait for that answer
    // rather than ask again. Thread-safe.
    bool Disallows(const std::string& pageAddress, const net::ClientSettings& settings);

private:
    // Nothing: the file's answer is unknown.
    using Answer = std::shared_future<std::optional<core::RobotsRules>>;

    static std::optional<core::RobotsRules> read(const std::string& pageAddress, const net::ClientSettings& settings);

    std::mutex m_mutex;
    std::map<std::string, Answer> m_sites; // by scheme, host and port
};
