#include "SystemThreads.h"

#include "text/ErrnoText.h"
#include "text/Errors.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace toolkit::SystemThreads {
namespace {

// The scheduler weighs every thread on its own: 300 threads at nice 5 weigh
// a hundred times the UI thread, and while a wave of answers keeps them busy
// the window and anything else on the machine (a local server, say) wait.
// At 19 they weigh 15 each, so that the UI thread still comes first.
constexpr int kLowerNice = 19;

// One system thread: the body it is to run next, or the request to end.
struct Slot {
    Slot(TThreadPriority givenPriority, std::function<void()> firstBody)
        : priority(givenPriority),
          body(std::move(firstBody))
    { }

    const TThreadPriority priority;
    std::function<void()> body;
    std::condition_variable wake;
    bool quit = false;
};

struct Lane {
    std::vector<Slot*> waiting;
    int total = 0; // busy, waiting and being created
    int wanted = 0;
};

struct Pool {
    std::mutex mutex;
    Lane lanes[2];
    std::condition_variable helperWake;
    bool helperStarted = false;
    std::atomic<CreateFunction> create {&pthread_create};

    Lane& lane(TThreadPriority priority) { return lanes[priority == TThreadPriority::Lower ? 1 : 0]; }
};

// Lives as long as the process: waiting threads still use it while static
// objects are destroyed at the end.
Pool& pool()
{
    static auto* instance = new Pool;
    return *instance;
}

void* threadMain(void* argument)
{
    auto* slot = static_cast<Slot*>(argument);
    if (slot->priority == TThreadPriority::Lower) {
        // Such threads yield the processor to the UI thread, so that
        // hundreds of them never make the window stall.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowerNice);
    }
    Pool& p = pool();
    Lane& lane = p.lane(slot->priority);
    std::function<void()> body;
    {
        std::lock_guard lock(p.mutex);
        body = std::move(slot->body);
    }
    for (;;) {
        if (body) {
            body();
            body = nullptr; // what the body holds goes now, not when the next one comes
        }
        std::unique_lock lock(p.mutex);
        if (lane.total > lane.wanted) {
            --lane.total;
            break;
        }
        lane.waiting.push_back(slot);
        slot->wake.wait(lock, [slot] { return slot->body || slot->quit; });
        if (slot->quit)
            break; // whoever set it has taken the thread out of the lane
        body = std::move(slot->body);
        slot->body = nullptr;
    }
    delete slot;
    return nullptr;
}

// The system's error number, 0 when the thread runs.
int startThread(Slot* slot)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, StackSize);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    const int error = pool().create.load()(&handle, &attributes, &threadMain, slot);
    pthread_attr_destroy(&attributes);
    return error;
}

// Creates the threads that KeepReady asks for, off the thread that asked.
void prepareThreads()
{
    Pool& p = pool();
    for (;;) {
        TThreadPriority priority;
        {
            std::unique_lock lock(p.mutex);
            p.helperWake.wait(lock, [&p] {
                return std::any_of(std::begin(p.lanes), std::end(p.lanes),
                                   [](const Lane& lane) { return lane.total < lane.wanted; });
            });
            priority = p.lanes[0].total < p.lanes[0].wanted ? TThreadPriority::Normal : TThreadPriority::Lower;
            ++p.lane(priority).total;
        }
        auto* slot = new Slot(priority, {});
        if (startThread(slot) != 0) {
            delete slot;
            // The system has no more threads to give: keep what there is.
            // A thread asked for later is created on the spot and reports
            // the system's reason.
            std::lock_guard lock(p.mutex);
            Lane& lane = p.lane(priority);
            --lane.total;
            lane.wanted = lane.total;
        }
    }
}

} // namespace

void Run(TThreadPriority priority, std::function<void()> body)
{
    Pool& p = pool();
    Lane& lane = p.lane(priority);
    {
        std::lock_guard lock(p.mutex);
        if (!lane.waiting.empty()) {
            Slot* slot = lane.waiting.back();
            lane.waiting.pop_back();
            slot->body = std::move(body);
            slot->wake.notify_one();
            return;
        }
        ++lane.total;
    }
    auto* slot = new Slot(priority, std::move(body));
    if (const int error = startThread(slot); error != 0) {
        delete slot;
        {
            std::lock_guard lock(p.mutex);
            --lane.total;
        }
        throw text::EThreadError(text::ErrnoText(error));
    }
}

void KeepReady(TThreadPriority priority, int count)
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    Lane& lane = p.lane(priority);
    lane.wanted = std::clamp(count, 0, MaxReady);
    while (lane.total > lane.wanted && !lane.waiting.empty()) {
        Slot* slot = lane.waiting.back();
        lane.waiting.pop_back();
        slot->quit = true;
        slot->wake.notify_one();
        --lane.total;
    }
    if (lane.total >= lane.wanted)
        return;
    if (!p.helperStarted) {
        try {
            std::thread(&prepareThreads).detach();
            p.helperStarted = true;
        } catch (const std::system_error&) {
            return; // nothing is prepared; threads are then created when asked for
        }
    }
    p.helperWake.notify_one();
}

Counts CountOf(TThreadPriority priority)
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    const Lane& lane = p.lane(priority);
    return {lane.total, static_cast<int>(lane.waiting.size()), lane.wanted};
}

void SetCreateFunction(CreateFunction create) { pool().create.store(create ? create : &pthread_create); }

} // namespace toolkit::SystemThreads
