#include "JobQueue.h"

#include <thread>

namespace history {

JobQueue& JobQueue::Instance()
{
    // Never destroyed: a job still running at the program's end must find
    // its queue where it was.
    static JobQueue* const queue = new JobQueue;
    return *queue;
}

void JobQueue::Post(std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    if (!m_started) {
        m_started = true;
        std::thread([this] { run(); }).detach();
    }
    m_changed.notify_all();
}

bool JobQueue::WaitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_jobs.empty() && !m_running; });
}

void JobQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_jobs.empty(); });
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        lock.unlock();
        job();
        job = nullptr; // what the job holds goes before the queue says it is idle
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}

} // namespace history
