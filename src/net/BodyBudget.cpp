#include "net/BodyBudget.h"

#include <algorithm>
#include <utility>

namespace net {
namespace {

// Room for 32 bodies at the largest size a client keeps by default, far more
// than the results pages of hundreds of workers take together, and well below
// what a desktop can spare.
constexpr std::size_t kProcessBudgetBytes = std::size_t{256} << 20;

} // namespace

bool BodyBudget::Take(std::size_t bytes)
{
    std::size_t inUse = m_inUse.load();
    do {
        if (bytes > m_limit - inUse)
            return false;
    } while (!m_inUse.compare_exchange_weak(inUse, inUse + bytes));
    return true;
}

void BodyBudget::GiveBack(std::size_t bytes)
{
    m_inUse.fetch_sub(bytes);
}

BodyBudget& BodyBudget::Process()
{
    // Never destroyed: workers are not awaited at shutdown.
    static BodyBudget* const budget = new BodyBudget(kProcessBudgetBytes);
    return *budget;
}

bool BodyBuffer::Append(std::string_view bytes)
{
    const std::size_t needed = m_bytes.size() + bytes.size();
    if (needed > m_bytes.capacity()) {
        // At least doubled, so that a body is copied a few times only; and
        // the string then allocates exactly this much, which is what the
        // budget is charged. The old bytes are charged until they are freed.
        const std::size_t grown = std::max(needed, 2 * m_bytes.capacity());
        if (!m_budget->Take(grown))
            return false;
        try {
            m_bytes.reserve(grown);
        } catch (...) {
            m_budget->GiveBack(grown);
            throw;
        }
        m_budget->GiveBack(m_taken);
        m_taken = grown;
    }
    m_bytes.append(bytes);
    return true;
}

std::string BodyBuffer::Take()
{
    std::string bytes = std::move(m_bytes);
    m_bytes = {};
    m_budget->GiveBack(std::exchange(m_taken, 0));
    return bytes;
}

void BodyBuffer::Clear()
{
    Take();
}

} // namespace net
