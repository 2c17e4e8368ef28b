#pragma once
// A thread class in the manner the workers need: created suspended, polled
// Terminated flag, OnTerminate on the UI thread, self-deletion, and
// Synchronize, which runs a step on the UI thread while the caller waits.
//
// Ending and deleting:
// - A thread that was never resumed may be deleted at any time: its system
//   thread goes without running the body or OnTerminate. This is how a
//   thread that could not be set up is given back.
// - Once resumed, a thread without FreeOnTerminate is deleted only after it
//   has ended (Terminate, WaitFor): the derived part of the object would
//   otherwise be gone under a body that still runs. A thread with
//   FreeOnTerminate deletes itself on its own thread after OnTerminate and
//   may be gone at any moment: no other thread waits for it or deletes it.
// - WaitFor raises EThreadError on the thread's own thread and for a thread
//   with FreeOnTerminate. Deleting a resumed thread on another thread against
//   these rules ends the program with a message, rather than leave a body
//   running on a destroyed object or an object deleted twice.
// - Waiting on the UI thread serves every thread's Synchronize requests
//   meanwhile: OnTerminate needs the UI thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "text/Errors.h"
#include "toolkit/SystemThreads.h"

namespace toolkit {

// Raised in a thread whose Synchronize request the program no longer serves
// because it is shutting down; it ends the thread's body.
class EThreadShutdown : public text::Exception {
public:
    EThreadShutdown() : text::Exception("The program is shutting down") { }
};

class TThread {
public:
    using TThreadPriority = toolkit::TThreadPriority;

    // A system thread, a waiting one or a new one, is bound to the object
    // from here on and waits until Resume; a class that wants its thread
    // running at once resumes it at the end of its own constructor. Raises
    // EThreadError with the system's reason when the system refuses a new
    // thread. A thread of lower priority yields the processor to the UI
    // thread.
    explicit TThread(TThreadPriority priority = TThreadPriority::Normal);
    virtual ~TThread();

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Resume();
    void Terminate() { m_terminated.store(true, std::memory_order_release); }
    bool Terminated() const { return m_terminated.load(std::memory_order_acquire); }

    // Blocks until the thread, resumed, has ended its body and OnTerminate.
    // Raises EThreadError on the thread's own thread, and for a thread with
    // FreeOnTerminate.
    void WaitFor();

    // Runs on the UI thread after the body, the ending thread waiting for it.
    std::function<void(TThread*)> OnTerminate;
    // Read when the body has ended: the thread then deletes its object.
    std::atomic<bool> FreeOnTerminate {false};

    // Runs `step` on the UI thread while the caller waits. Requests from all
    // threads run one at a time, in arrival order, between UI events; a
    // failure inside is raised again here. Raises EThreadShutdown once the
    // program has stopped serving requests.
    static void Synchronize(const std::function<void()>& step);
    // How many Synchronize requests wait for the UI thread now.
    static std::size_t PendingSynchronizeCount();

    // For the end of the program, on the UI thread: refuse every pending and
    // later Synchronize request, ask every thread to terminate, then wait up
    // to `timeout` for all of them to end. False when some did not end.
    static void StopServingSynchronize();
    static void TerminateAll();
    [[nodiscard]] static bool WaitForAll(std::chrono::milliseconds timeout);

protected:
    virtual void Execute() = 0;

private:
    void run();
    bool onOwnThread() const;
    void awaitFinished();

    std::atomic<bool> m_terminated {false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_resumed = false;
    bool m_abandoned = false; // deleted before it was ever resumed
    bool m_finished = false;
};

} // namespace toolkit
