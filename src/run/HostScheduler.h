#pragma once
// The order of a pass over many (domain, directory) pairs, polite to each
// directory's host: one exchange at a time with a host, a least interval
// between two starts with it, the pause a host asks for, and yet no worker
// idle while a pair of another host could go. Plain data on a clock that
// the caller passes in, so that the same rules hold for the workers and for
// a simulation of them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class HostScheduler {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = Clock::duration;

    static constexpr Duration kDefaultInterval = std::chrono::seconds(1);
    static constexpr Duration kLongestInterval = std::chrono::seconds(60);
    // The answer time of a host the history does not know: it only orders
    // the hosts and makes the bound, so a host with no history is neither
    // put first nor left last for it.
    static constexpr Duration kDefaultAnswerTime = std::chrono::seconds(1);
    // A host that asks to be left alone longer than this is asked again at
    // the end of the pass rather than waited for.
    static constexpr Duration kLongestPause = std::chrono::seconds(120);
    // How often one pair may be asked: once, and once more after a pause.
    static constexpr int kMostAsks = 2;

    // The interval between two starts with one host, held to 0–60 s.
    explicit HostScheduler(Duration interval = kDefaultInterval);

    // The number of a host by its key (text::HostKeyOf), made at its first
    // sight; a list that names one directory a thousand times keeps its key
    // once.
    std::size_t HostOf(std::string_view key);
    std::size_t HostCount() const { return m_hosts.size(); }
    // The expected answer time of a host, from the history.
    void SetAnswerTime(std::size_t host, Duration answerTime);
    // One pair of the pass. Every pair comes before the first hand-out.
    void AddPair(std::int32_t domain, std::int32_t directory, std::size_t host);
    std::size_t PairCount() const { return m_pairCount; }

    // The least time the pass can take with `workers` workers, if the answer
    // times are right and no host pauses: the larger of the busiest host's
    // own ((pairs − 1) × the larger of interval and answer time, plus one
    // answer time) and all answer times shared by the workers.
    Duration Bound(std::size_t workers) const;

    struct Pair {
        std::int32_t domain = 0;
        std::int32_t directory = 0;
        std::size_t host = 0;
        int ask = 1; // 1 the first time, 2 when asked once more
    };
    enum class Step {
        Ask, // ask `pair` now
        WaitUntil, // nothing can go before `until`, unless an exchange ends first
        WaitForEnd, // nothing can go until an exchange in flight ends
        Done // every pair has been asked and every exchange has ended
    };
    struct HandOut {
        Step step = Step::Done;
        Pair pair;
        Clock::time_point until;
    };
    // What a free worker does at `now`.
    HandOut Next(Clock::time_point now);
    // The exchange of a pair handed out has ended at `now`. `retryAfter` is
    // the pause that a 429 or 503 asked for, absent for any other answer:
    // the host waits that long and the pair is asked once more, or, past
    // kLongestPause, the host's pairs go after every other. A pair already
    // asked twice is not asked again, but its host still pauses.
    void Finish(const Pair& pair, Clock::time_point now, std::optional<Duration> retryAfter = std::nullopt);
    bool Done() const { return m_left == 0 && m_inFlight == 0; }

private:
    struct Slot {
        std::int32_t domain;
        std::int32_t directory;
    };
    struct Host {
        std::vector<Slot> pairs;
        std::size_t next = 0; // the first pair not yet asked
        std::optional<Slot> again;
        Duration answerTime = kDefaultAnswerTime;
        std::optional<Clock::time_point> lastStart;
        Clock::time_point readyAt;
        bool busy = false;
        bool deferred = false;

        std::size_t PairsLeft() const { return pairs.size() - next + (again ? 1 : 0); }
    };
    struct Waiting {
        Clock::time_point readyAt;
        std::size_t host;
    };
    struct Ready {
        Duration work;
        std::size_t host;
    };

    Duration ownBound(const Host& host, std::size_t pairs) const;
    void enqueue(std::size_t host);
    void promoteDue(Clock::time_point now);
    void releaseDeferred(Clock::time_point now);
    Pair take(std::size_t host, Clock::time_point now);

    Duration m_interval;
    std::vector<Host> m_hosts;
    std::unordered_map<std::string, std::size_t> m_hostByKey;
    std::size_t m_pairCount = 0;
    std::size_t m_left = 0; // pairs still to be handed out, asks again included
    std::size_t m_inFlight = 0; // pairs handed out whose exchange has not ended
    bool m_started = false;
    std::vector<Waiting> m_waiting; // a heap, the earliest first
    std::vector<Ready> m_ready; // a heap, the most work left first
    std::vector<std::size_t> m_deferred;
};
