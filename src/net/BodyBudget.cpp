#include "net/BodyBudget.h"

#include "net/Global.h"

#include <algorithm>
#include <utility>

namespace net {
namespace {

// Room for 32 bodies at the largest size a client keeps by default, far more
// than the results pages of hundreds of workers take together, and well below
// what a desktop can spare.
constexpr std::size_t kProcessBudgetBytes = std::size_t {256} << 20;
// Twice the largest body a client keeps by default: the old and the new
// buffer of the body first in line while it grows.
constexpr std::size_t kProcessReserveBytes = std::size_t {16} << 20;
// A waiting body looks at the abort flag this often; room made wakes it at
// once.
constexpr auto kAbortCheckInterval = std::chrono::milliseconds(100);

} // namespace

BodyBudget::BodyBudget(std::size_t bytes, std::size_t reserveBytes)
    : m_limit(bytes),
      m_reserve(std::min(reserveBytes, bytes))
{ }

bool BodyBudget::Take(std::size_t bytes) { return takeFor(0, bytes); }

bool BodyBudget::takeFor(std::uint64_t holder, std::size_t bytes)
{
    const bool first = holder != 0 && m_first.load() == holder;
    const std::size_t limit = first ? m_limit : m_limit - m_reserve;
    std::size_t inUse = m_inUse.load();
    do {
        if (inUse > limit || bytes > limit - inUse)
            return false;
    } while (!m_inUse.compare_exchange_weak(inUse, inUse + bytes));
    return true;
}

void BodyBudget::GiveBack(std::size_t bytes)
{
    m_inUse.fetch_sub(bytes);
    if (m_waiting.load() > 0)
        wakeWaiters();
}

void BodyBudget::wakeWaiters()
{
    // Under the lock, so that a waiter between its look and its wait hears it.
    const std::lock_guard lock(m_mutex);
    m_roomMade.notify_all();
}

bool BodyBudget::takeWaiting(std::uint64_t holder, std::size_t bytes, Clock::time_point deadline)
{
    if (takeFor(holder, bytes))
        return true;
    std::unique_lock lock(m_mutex);
    m_waiting.fetch_add(1);
    m_line.push_back(holder);
    bool taken = false;
    for (;;) {
        if (m_first.load() == 0 && m_line.front() == holder)
            m_first.store(holder);
        if (takeFor(holder, bytes)) {
            taken = true;
            break;
        }
        if (detail::AbortRaised() || Clock::now() >= deadline)
            break;
        m_roomMade.wait_until(lock, std::min(deadline, Clock::now() + kAbortCheckInterval));
    }
    m_line.erase(std::find(m_line.begin(), m_line.end(), holder));
    m_waiting.fetch_sub(1);
    // The one behind may now be first in line.
    m_roomMade.notify_all();
    return taken;
}

void BodyBudget::holderDone(std::uint64_t holder)
{
    std::uint64_t expected = holder;
    if (holder != 0 && m_first.compare_exchange_strong(expected, 0))
        wakeWaiters();
}

BodyBudget& BodyBudget::Process()
{
    // Never destroyed: workers are not awaited at shutdown.
    static BodyBudget* const budget = new BodyBudget(kProcessBudgetBytes, kProcessReserveBytes);
    return *budget;
}

BodyCharge::BodyCharge(BodyCharge&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)),
      m_holder(std::exchange(other.m_holder, 0)),
      m_bytes(std::exchange(other.m_bytes, 0))
{ }

BodyCharge& BodyCharge::operator=(BodyCharge&& other) noexcept
{
    if (this != &other) {
        Release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_holder = std::exchange(other.m_holder, 0);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

void BodyCharge::Release()
{
    if (m_budget == nullptr)
        return;
    m_budget->GiveBack(std::exchange(m_bytes, 0));
    m_budget->holderDone(m_holder);
}

BodyBuffer::BodyBuffer(BodyBudget& budget, std::size_t maxBytes) : m_budget(&budget), m_maxBytes(maxBytes)
{
    m_charge.m_budget = m_budget;
    m_charge.m_holder = m_budget->newHolder();
}

bool BodyBuffer::Append(std::string_view bytes, std::size_t expectedBytes, Clock::time_point deadline)
{
    const std::size_t needed = m_bytes.size() + bytes.size();
    if (needed > m_bytes.capacity()) {
        // The declared size at once; else at least doubled, so that a body is
        // copied a few times only, but never past the largest body. The
        // string then allocates exactly this much, which is what the budget
        // is charged. The old bytes are charged until they are freed.
        const std::size_t wanted = expectedBytes >= needed ? expectedBytes : 2 * m_bytes.capacity();
        const std::size_t grown = std::max(needed, std::min(wanted, m_maxBytes));
        if (!m_budget->takeWaiting(m_charge.m_holder, grown, deadline))
            return false;
        try {
            m_bytes.reserve(grown);
        } catch (...) {
            m_budget->GiveBack(grown);
            throw;
        }
        m_budget->GiveBack(std::exchange(m_charge.m_bytes, grown));
    }
    m_bytes.append(bytes);
    return true;
}

std::string BodyBuffer::Take()
{
    std::string bytes = std::move(m_bytes);
    m_bytes = {};
    return bytes;
}

BodyCharge BodyBuffer::TakeCharge()
{
    BodyCharge charge = std::move(m_charge);
    m_charge.m_budget = m_budget;
    m_charge.m_holder = m_budget->newHolder();
    return charge;
}

void BodyBuffer::Clear()
{
    // Swapped, not assigned: assigning an empty string keeps the buffer.
    std::string().swap(m_bytes);
    // Keeps the holder: the charge is for this buffer's next body.
    m_budget->GiveBack(std::exchange(m_charge.m_bytes, 0));
    m_budget->holderDone(m_charge.m_holder);
}

} // namespace net
