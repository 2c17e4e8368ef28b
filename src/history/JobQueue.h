#pragma once
// One thread for the history's work, taken in the order given: a run's
// recording before the queries that follow it, so that a comparison asked
// for after a run sees that run. The thread is never joined: the program's
// end waits for the queue a bounded time (WaitIdle) and no longer.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace history {

class JobQueue {
public:
    // The one queue; it lives as long as the process.
    static JobQueue& Instance();

    // The job runs on the queue's thread; it must not throw.
    void Post(std::function<void()> job);

    // True when no job is waiting or running, at once or within `timeout`.
    [[nodiscard]] bool WaitIdle(std::chrono::milliseconds timeout);

private:
    JobQueue() = default;
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false; // a job is in hand
    bool m_started = false;
};

} // namespace history
