#pragma once
// A stand-in for the search exchange: records every call and, when asked,
// holds each call until the test releases it, so that run-control tests can
// stop, reload or close while workers are in the middle of an exchange.

#include "worker/WatekSprawdzaj.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class ScriptedSearch {
public:
    explicit ScriptedSearch(bool holdCalls = false) : m_hold(holdCalls) { }

    // The result every call returns.
    void SetResult(ExchangeResult result)
    {
        std::lock_guard lock(m_mutex);
        m_result = std::move(result);
    }

    SearchStep Step()
    {
        return [this](const std::string& address, const std::string& domain) {
            std::unique_lock lock(m_mutex);
            m_calls.push_back({address, domain});
            const size_t call = m_calls.size();
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_hold || m_released >= call; });
            return m_result;
        };
    }

    // Lets the first `count` calls (in arrival order) return.
    void ReleaseUpTo(size_t count)
    {
        std::lock_guard lock(m_mutex);
        m_released = count;
        m_changed.notify_all();
    }
    void ReleaseAll()
    {
        std::lock_guard lock(m_mutex);
        m_hold = false;
        m_changed.notify_all();
    }

    struct Call {
        std::string address;
        std::string domain;
    };
    std::vector<Call> Calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    size_t CallCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    ExchangeResult m_result {"", "HTTP/1.1 200 OK"};
    bool m_hold;
    size_t m_released = 0;
};
