#pragma once
// Memory for the answer bodies that clients keep while they arrive and while
// their pages are judged. One budget is shared by every client of the
// process, so that however many servers send large or endless bodies at
// once, the bodies together stay within it.
//
// A body that finds the budget spent waits for room, until its deadline,
// rather than failing: a page within its own limit must not fail because of
// other rows. Waiting while holding part of a body could deadlock (every
// body half in, none able to finish), so a reserve is kept back from the
// shared part: the body first in line takes from it, alone, and so always
// finishes; once its page is let go, the next in line takes the reserve.
// Bodies that hold no reserve never wait on each other in a circle: each
// either grows from the shared part, or waits its turn behind one body that
// is bound to finish within its own deadline.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace net {

class BodyBudget {
public:
    using Clock = std::chrono::steady_clock;

    // reserveBytes of bytes are for the body first in line only; every body
    // up to half of it (old and new buffer while it grows) then finishes.
    explicit BodyBudget(std::size_t bytes, std::size_t reserveBytes = 0);
    BodyBudget(const BodyBudget&) = delete;
    BodyBudget& operator=(const BodyBudget&) = delete;

    // Takes bytes from the shared part; false, taking nothing, when fewer
    // are left. Gives back what Take took.
    [[nodiscard]] bool Take(std::size_t bytes);
    void GiveBack(std::size_t bytes);

    std::size_t Limit() const { return m_limit; }
    std::size_t Reserve() const { return m_reserve; }
    std::size_t InUse() const { return m_inUse.load(); }

    // The budget of every client whose settings name no other.
    static BodyBudget& Process();

private:
    friend class BodyBuffer;
    friend class BodyCharge;

    std::uint64_t newHolder() { return m_nextHolder.fetch_add(1) + 1; }
    bool takeFor(std::uint64_t holder, std::size_t bytes);
    // Waits for bytes until deadline or the abort at shutdown; false when
    // they did not come.
    bool takeWaiting(std::uint64_t holder, std::size_t bytes, Clock::time_point deadline);
    // The holder's body and page are gone: the reserve passes on.
    void holderDone(std::uint64_t holder);
    void wakeWaiters();

    const std::size_t m_limit;
    const std::size_t m_reserve;
    std::atomic<std::size_t> m_inUse {0};
    std::atomic<std::uint64_t> m_nextHolder {0};
    // The holder that may take from the reserve; 0: none.
    std::atomic<std::uint64_t> m_first {0};
    std::atomic<int> m_waiting {0};
    std::mutex m_mutex;
    std::condition_variable m_roomMade;
    std::deque<std::uint64_t> m_line;
};

// Memory of a page taken from a budget, given back when the charge is let go
// (destroyed or released). Also what lets the reserve pass on.
class BodyCharge {
public:
    BodyCharge() = default;
    ~BodyCharge() { Release(); }
    BodyCharge(BodyCharge&& other) noexcept;
    BodyCharge& operator=(BodyCharge&& other) noexcept;
    BodyCharge(const BodyCharge&) = delete;
    BodyCharge& operator=(const BodyCharge&) = delete;

    std::size_t Bytes() const { return m_bytes; }
    void Release();

private:
    friend class BodyBuffer;
    BodyBudget* m_budget = nullptr;
    std::uint64_t m_holder = 0;
    std::size_t m_bytes = 0;
};

// A body as it arrives. The memory it holds is charged to a budget until the
// body is cleared, or until the charge of the bytes taken out is let go.
class BodyBuffer {
public:
    using Clock = BodyBudget::Clock;

    BodyBuffer(BodyBudget& budget, std::size_t maxBytes);
    ~BodyBuffer() { Clear(); }
    BodyBuffer(const BodyBuffer&) = delete;
    BodyBuffer& operator=(const BodyBuffer&) = delete;

    // Appends bytes, waiting for room in the budget until deadline; false,
    // keeping the buffer as it was, when no room came in time (or the abort
    // at shutdown was raised). expectedBytes, when not 0, is the whole
    // body's declared size: the buffer then takes it at once and never
    // grows again. Never grows past maxBytes: the caller refuses a larger
    // body first.
    [[nodiscard]] bool Append(std::string_view bytes, std::size_t expectedBytes, Clock::time_point deadline);
    // The bytes so far; the buffer is then empty, and their memory stays
    // charged until TakeCharge hands the charge on or Clear lets it go.
    std::string Take();
    BodyCharge TakeCharge();
    void Clear();

private:
    BodyBudget* m_budget;
    std::size_t m_maxBytes;
    std::string m_bytes;
    BodyCharge m_charge;
};

} // namespace net
