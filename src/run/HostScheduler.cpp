/*
 * Decides which host may be asked next and when. A host with pairs left lies in one place at a
 * time: the waiting heap until its time comes, the ready heap ordered by remaining work, or the
 * deferred list after a long pause. Next moves due hosts from waiting to ready and takes one out;
 * while its exchange runs the host is in none of them, which keeps exchanges with it single.
 * Finish sets its next time and queues it again.
 */
#include "HostScheduler.h"

#include <algorithm>
#include <stdexcept>

namespace {

using Clock = HostScheduler::Clock;

// The standard heap functions keep the greatest element in front, so "later" as the order puts the
// earliest host there. Ties go to the lower host number.
bool laterReady(const auto& a, const auto& b)
{
    return a.readyAt != b.readyAt ? a.readyAt > b.readyAt : a.host > b.host;
}

// The host with the most work left goes first: it is the one that would
// stretch the pass's end, since its pairs cannot run side by side.
bool lessWork(const auto& a, const auto& b) { return a.work != b.work ? a.work < b.work : a.host > b.host; }

} // namespace

HostScheduler::HostScheduler(Duration interval) : m_interval(std::clamp(interval, Duration::zero(), kLongestInterval))
{ }

std::size_t HostScheduler::HostOf(std::string_view key)
{
    // A new key gets the current size as its number, which is the index of the host appended next.
    const auto [at, made] = m_hostByKey.try_emplace(std::string(key), m_hosts.size());
    if (made)
        m_hosts.emplace_back();
    return at->second;
}

void HostScheduler::SetAnswerTime(std::size_t host, Duration answerTime)
{
    m_hosts.at(host).answerTime = std::max(answerTime, Duration::zero());
}

void HostScheduler::AddPair(std::int32_t domain, std::int32_t directory, std::size_t host)
{
    if (m_started)
        throw std::logic_error("a pair added to a pass under way");
    m_hosts.at(host).pairs.push_back({domain, directory});
    ++m_pairCount;
    ++m_left;
}

// With 3 pairs and an interval of 1 s, answers of 2 s give 2 × 2 + 2 = 6 s, and answers of 0.5 s
// give 2 × 1 + 0.5 = 2.5 s.
HostScheduler::Duration HostScheduler::ownBound(const Host& host, std::size_t pairs) const
{
    if (pairs == 0)
        return Duration::zero();
    const auto gaps = static_cast<Duration::rep>(pairs - 1);
    return gaps * std::max(m_interval, host.answerTime) + host.answerTime;
}

HostScheduler::Duration HostScheduler::Bound(std::size_t workers) const
{
    Duration busiest = Duration::zero();
    Duration all = Duration::zero();
    for (const Host& host : m_hosts) {
        busiest = std::max(busiest, ownBound(host, host.pairs.size()));
        all += static_cast<Duration::rep>(host.pairs.size()) * host.answerTime;
    }
    // Zero workers count as one, which avoids a division by zero.
    return std::max(busiest, all / static_cast<Duration::rep>(std::max<std::size_t>(workers, 1)));
}

// The host must be neither queued already nor busy: a second entry could hand it out twice at
// once. A host with nothing left is dropped here.
void HostScheduler::enqueue(std::size_t host)
{
    Host& h = m_hosts[host];
    if (h.PairsLeft() == 0)
        return;
    if (h.deferred) {
        m_deferred.push_back(host);
        return;
    }
    m_waiting.push_back({h.readyAt, host});
    std::push_heap(m_waiting.begin(), m_waiting.end(), laterReady<Waiting, Waiting>);
}

void HostScheduler::promoteDue(Clock::time_point now)
{
    while (!m_waiting.empty() && m_waiting.front().readyAt <= now) {
        std::pop_heap(m_waiting.begin(), m_waiting.end(), laterReady<Waiting, Waiting>);
        const std::size_t host = m_waiting.back().host;
        m_waiting.pop_back();
        const Host& h = m_hosts[host];
        // The work is fixed at promotion and the pairs left cannot change while the host lies in
        // this heap, as take and Finish concern hosts outside it.
        m_ready.push_back({ownBound(h, h.PairsLeft()), host});
        std::push_heap(m_ready.begin(), m_ready.end(), lessWork<Ready, Ready>);
    }
}

void HostScheduler::releaseDeferred(Clock::time_point now)
{
    std::vector<std::size_t> deferred;
    deferred.swap(m_deferred);
    for (std::size_t host : deferred) {
        Host& h = m_hosts[host];
        h.deferred = false;
        // The length of the long pause was not kept, so just the interval since the last start
        // still holds the host back.
        h.readyAt = std::max(now, h.lastStart ? *h.lastStart + m_interval : now);
        enqueue(host);
    }
}

HostScheduler::Pair HostScheduler::take(std::size_t host, Clock::time_point now)
{
    Host& h = m_hosts[host];
    Pair pair;
    pair.host = host;
    // A pair put back goes before the host's new ones, marked as the last ask so that Finish does
    // not put it back again.
    if (h.again) {
        pair.domain = h.again->domain;
        pair.directory = h.again->directory;
        pair.ask = kMostAsks;
        h.again.reset();
    } else {
        const Slot slot = h.pairs[h.next++];
        pair.domain = slot.domain;
        pair.directory = slot.directory;
    }
    h.busy = true;
    h.lastStart = now;
    --m_left;
    ++m_inFlight;
    return pair;
}

HostScheduler::HandOut HostScheduler::Next(Clock::time_point now)
{
    // Hosts are queued at the first call, when their pairs are complete, and all become ready at
    // that moment.
    if (!m_started) {
        m_started = true;
        for (std::size_t host = 0; host < m_hosts.size(); ++host) {
            m_hosts[host].readyAt = now;
            enqueue(host);
        }
    }
    promoteDue(now);
    // A host that asked for a long pause waits for every other pair, but not
    // for an exchange in flight: a worker would sit idle meanwhile.
    if (m_ready.empty() && m_waiting.empty() && !m_deferred.empty()) {
        releaseDeferred(now);
        promoteDue(now);
    }
    if (!m_ready.empty()) {
        std::pop_heap(m_ready.begin(), m_ready.end(), lessWork<Ready, Ready>);
        const std::size_t host = m_ready.back().host;
        m_ready.pop_back();
        return {Step::Ask, take(host, now), {}};
    }
    if (!m_waiting.empty())
        return {Step::WaitUntil, {}, m_waiting.front().readyAt};
    // With nothing queued, an exchange in flight may still return its host with more pairs;
    // without one, the pass is over. `until` has no meaning in either case.
    return {m_inFlight > 0 ? Step::WaitForEnd : Step::Done, {}, {}};
}

void HostScheduler::Finish(const Pair& pair, Clock::time_point now, std::optional<Duration> retryAfter)
{
    Host& h = m_hosts.at(pair.host);
    // Also catches a second Finish for the same exchange, as the first cleared `busy`.
    if (!h.busy || !h.lastStart)
        throw std::logic_error("an exchange ended that was never handed out");
    h.busy = false;
    --m_inFlight;
    // Counted from the start, not the end: with an interval of 1 s, a start at 10 s that ends at
    // 13 s leaves the host due since 11 s.
    h.readyAt = *h.lastStart + m_interval;
    if (retryAfter) {
        const Duration pause = std::max(*retryAfter, Duration::zero());
        if (pair.ask < kMostAsks) {
            h.again = Slot {pair.domain, pair.directory};
            // Makes up for the decrement in take, so Done stays false until the second ask has
            // ended.
            ++m_left;
        }
        // A pause of exactly 120 s is still waited out. A start at 10 s that ends at 12 s with a
        // pause of 5 s gives max(11, 17) = 17 s.
        if (pause > kLongestPause)
            h.deferred = true;
        else
            h.readyAt = std::max(h.readyAt, now + pause);
    }
    // Comes last because it reads the `again`, `deferred` and `readyAt` set above.
    enqueue(pair.host);
}
