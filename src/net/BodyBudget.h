#pragma once
// Memory for the answer bodies that clients keep while they arrive. One
// budget is shared by every client of the process, so that however many
// servers send endless bodies at once, the bodies together stay within it.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace net {

class BodyBudget {
public:
    explicit BodyBudget(std::size_t bytes) : m_limit(bytes) {}
    BodyBudget(const BodyBudget&) = delete;
    BodyBudget& operator=(const BodyBudget&) = delete;

    // Takes bytes from the budget; false, taking nothing, when fewer are left.
    bool Take(std::size_t bytes);
    void GiveBack(std::size_t bytes);

    std::size_t Limit() const { return m_limit; }
    std::size_t InUse() const { return m_inUse.load(); }

    // The budget of every client whose settings name no other.
    static BodyBudget& Process();

private:
    const std::size_t m_limit;
    std::atomic<std::size_t> m_inUse{0};
};

// A body as it arrives. The memory it holds is taken from a budget, and given
// back when the bytes are taken out, cleared or destroyed.
class BodyBuffer {
public:
    explicit BodyBuffer(BodyBudget& budget) : m_budget(&budget) {}
    ~BodyBuffer() { Clear(); }
    BodyBuffer(const BodyBuffer&) = delete;
    BodyBuffer& operator=(const BodyBuffer&) = delete;

    // false, keeping the buffer as it was, when the budget cannot cover the
    // memory the bytes need.
    bool Append(std::string_view bytes);
    // The bytes so far; the buffer is then empty and holds none of the budget.
    std::string Take();
    void Clear();

private:
    BodyBudget* m_budget;
    std::string m_bytes;
    std::size_t m_taken = 0;
};

} // namespace net
