/*
 * Answers per site through a shared future: the caller that adds the site's entry under the mutex
 * reads the file outside it and fulfils the promise, while later callers block on their copy of
 * the future.
 */
#include "worker/RobotsCache.h"

#include "net/RobotsFetch.h"

#include <utility>

std::optional<core::RobotsRules> RobotsCache::read(const std::string& pageAddress, const net::ClientSettings& settings)
{
    net::RobotsTxtOutcome file = net::FetchRobotsTxt(pageAddress, settings, core::kMostRobotsTxtBytes);
    switch (file.end) {
    case net::RobotsTxtEnd::Rules:
        return core::RobotsRules::Parse(file.body, file.cut);
    case net::RobotsTxtEnd::AllowAll:
        return core::RobotsRules();
    case net::RobotsTxtEnd::Unknown:
        break;
    }
    return std::nullopt;
}

bool RobotsCache::Disallows(const std::string& pageAddress, const net::ClientSettings& settings)
{
    const std::string site = net::RobotsTxtSite(pageAddress);
    if (site.empty())
        return false;
    std::optional<std::promise<std::optional<core::RobotsRules>>> reading;
    Answer answer;
    {
        const std::lock_guard lock(m_mutex);
        auto [place, first] = m_sites.try_emplace(site);
        if (first) {
            try {
                reading.emplace();
                place->second = reading->get_future().share();
            } catch (...) {
                // An entry left without a future would give later calls for this site nothing to
                // wait for.
                m_sites.erase(place);
                throw;
            }
        }
        answer = place->second;
    }
    if (reading) {
        // Every waiter gets an answer, also when reading the file failed.
        std::optional<core::RobotsRules> rules;
        try {
            rules = read(pageAddress, settings);
        } catch (...) {
            // An exception that escaped here would break the promise and throw in the waiters. The
            // failure is kept as the site's answer, so the file is not asked for again.
            rules.reset();
        }
        reading->set_value(std::move(rules));
    }
    const std::optional<core::RobotsRules>& rules = answer.get();
    return rules && !rules->Allows(core::RobotsPathOf(pageAddress));
}
