#pragma once
// A pass of several domains over one list: a run a domain, each with the
// list's rows, and the order in which workers ask the pairs, polite to
// every directory's host. The claims and the ends of exchanges go through
// the thread that owns the runs, one at a time, and read the clock there; a
// worker with nothing ready waits here, on its own thread, until a pair may
// be ready.

#include "run/HostScheduler.h"
#include "run/Run.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class DomainPass {
public:
    using Clock = HostScheduler::Clock;
    using Duration = HostScheduler::Duration;

    // `domains` as the workers search for them (Windows-1250, trimmed).
    DomainPass(std::vector<std::string> domains, Duration hostInterval);
    DomainPass(const DomainPass&) = delete;
    DomainPass& operator=(const DomainPass&) = delete;

    std::size_t DomainCount() const { return m_domains.size(); }
    const std::string& DomainOf(std::size_t domain) const { return m_domains.at(domain); }
    Run& RunOf(std::size_t domain) { return m_runs.at(domain); }
    const Run& RunOf(std::size_t domain) const { return m_runs.at(domain); }
    const HostScheduler& Scheduler() const { return m_scheduler; }

    // Every domain's run gets the list's addresses as its rows, and every
    // (domain, row) pair is one for the scheduler: a list's rows in their
    // order, each row's domains in theirs. Before the first claim.
    void SetRows(const std::vector<std::string>& addresses);

    // What a free worker does now: ask a pair, wait, or end. On the owning
    // thread. `changes` gets the count of changes that a wait waits past.
    HostScheduler::HandOut Next(std::uint64_t& changes);
    // The exchange of `pair` has ended, with the pause its answer asked for:
    // a pair that goes back is not reported, its second answer is. True when
    // the pair is asked again. On the owning thread; wakes the waiters.
    bool Finish(const HostScheduler::Pair& pair, std::optional<Duration> retryAfter);

    // On a worker's thread: until `until`, a change past `changes`, or the
    // pass is woken for good.
    void Wait(std::uint64_t changes, Clock::time_point until);
    // Every wait ends now and every later one at once: the pass is stopped.
    void WakeForGood();

private:
    std::vector<std::string> m_domains;
    std::deque<Run> m_runs; // a deque: a Run does not move
    HostScheduler m_scheduler;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_changes = 0;
    bool m_wokenForGood = false;
};
