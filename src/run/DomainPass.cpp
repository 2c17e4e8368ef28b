/*
 * Joins one run per domain to a single scheduler and lets workers sleep until its state may have
 * changed. Next hands out a step together with the current change count; Finish updates the
 * scheduler, raises the count and wakes the waiters. The mutex guards just the count and the stop
 * flag: the runs and the scheduler have no lock and rely on the owning thread.
 */
#include "DomainPass.h"

#include "text/Site.h"

DomainPass::DomainPass(std::vector<std::string> domains, Duration hostInterval)
    : m_domains(std::move(domains)),
      m_runs(m_domains.size()),
      m_scheduler(hostInterval)
{ }

void DomainPass::SetRows(const std::vector<std::string>& addresses)
{
    for (Run& run : m_runs)
        run.ReplaceRows(addresses);
    for (std::size_t row = 0; row < addresses.size(); ++row) {
        // An address with no host of its own is a host alone: it fails
        // without a request, and waits for no other.
        const std::string key = text::HostKeyOf(addresses[row]).value_or(" " + addresses[row]);
        const std::size_t host = m_scheduler.HostOf(key);
        for (std::size_t domain = 0; domain < m_domains.size(); ++domain)
            m_scheduler.AddPair(static_cast<std::int32_t>(domain), static_cast<std::int32_t>(row), host);
    }
}

HostScheduler::HandOut DomainPass::Next(std::uint64_t& changes)
{
    {
        const std::lock_guard lock(m_mutex);
        // A Finish that falls between this hand-out and the worker's Wait makes the counts differ,
        // so that Wait returns at once and no wake-up is lost.
        changes = m_changes;
    }
    return m_scheduler.Next(Clock::now());
}

bool DomainPass::Finish(const HostScheduler::Pair& pair, std::optional<Duration> retryAfter)
{
    m_scheduler.Finish(pair, Clock::now(), retryAfter);
    {
        const std::lock_guard lock(m_mutex);
        ++m_changes;
    }
    m_changed.notify_all();
    // The same test by which the scheduler puts a pair back: a first ask with a pause gives true,
    // a second ask gives false even with one.
    return retryAfter.has_value() && pair.ask < HostScheduler::kMostAsks;
}

void DomainPass::Wait(std::uint64_t changes, Clock::time_point until)
{
    std::unique_lock lock(m_mutex);
    // The predicate also sends a waiter back to sleep after a spurious wake-up.
    m_changed.wait_until(lock, until, [&] { return m_changes != changes || m_wokenForGood; });
}

void DomainPass::WakeForGood()
{
    {
        const std::lock_guard lock(m_mutex);
        m_wokenForGood = true;
    }
    m_changed.notify_all();
}
