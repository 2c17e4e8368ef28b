#include "Thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <deque>
#include <exception>
#include <memory>
#include <unordered_set>

namespace toolkit {
namespace {

// One Synchronize call in flight.
struct Request {
    std::function<void()> step;
    std::exception_ptr error;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool refused = false;

    void finish(bool wasRefused)
    {
        std::lock_guard lock(mutex);
        done = !wasRefused;
        refused = wasRefused;
        cv.notify_one();
    }
};

struct SyncService {
    std::mutex mutex;
    bool serving = true;
    std::deque<std::shared_ptr<Request>> pending;
    // For a UI thread that waits for a thread's end: a request has come, or
    // some thread has ended.
    std::condition_variable wake;
    // One posted event serves the queue: a worker's request then costs no
    // event of its own, and the UI thread is woken once per batch.
    bool drainPosted = false;
};

// How long one batch may hold the UI thread. Hundreds of workers can queue
// hundreds of requests at once; served in one go they would keep timers and
// painting waiting for tens of milliseconds.
constexpr auto kDrainBudget = std::chrono::milliseconds(4);

// Both live as long as the process: detached threads may still be on
// their way out when static objects are destroyed.
SyncService& syncService()
{
    static auto* service = new SyncService;
    return *service;
}

// Every thread object alive, and how many bodies have not ended yet.
struct Registry {
    std::mutex mutex;
    std::condition_variable allEnded;
    std::unordered_set<TThread*> live;
    int running = 0;
};

Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

thread_local TThread* t_current = nullptr;

bool onUiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void drain();

// Serves the queue on the UI thread when called there by name. A call by
// name leaves the event that carries it to Qt on both sides; a functor
// would be built in this code on a worker thread and read in it on the UI
// thread, in order through Qt's own locking, which ThreadSanitizer cannot
// see, so every such call would be reported as a race.
class DrainTarget : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void serve() { drain(); }
};

QObject* drainTarget()
{
    static QObject* const target = [] {
        auto* object = new DrainTarget;
        object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return target;
}

void postDrain() { QMetaObject::invokeMethod(drainTarget(), "serve", Qt::QueuedConnection); }

// Serves queued requests in arrival order until the queue is empty or the
// budget is spent; what is left waits for the next turn of the event loop,
// after the timers and paint events that are due.
void drain()
{
    auto& service = syncService();
    const auto deadline = std::chrono::steady_clock::now() + kDrainBudget;
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::lock_guard lock(service.mutex);
            if (service.pending.empty()) {
                service.drainPosted = false;
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                postDrain();
                return;
            }
            request = std::move(service.pending.front());
            service.pending.pop_front();
        }
        try {
            request->step();
        } catch (...) {
            request->error = std::current_exception();
        }
        request->finish(false);
    }
}

} // namespace

TThread::TThread(TThreadPriority priority)
{
    auto& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        reg.live.insert(this);
        ++reg.running;
    }
    try {
        SystemThreads::Run(priority, [this, &reg] {
            run(); // may have deleted the object
            t_current = nullptr;
            std::lock_guard lock(reg.mutex);
            if (--reg.running == 0)
                reg.allEnded.notify_all();
        });
    } catch (...) {
        std::lock_guard lock(reg.mutex);
        reg.live.erase(this);
        --reg.running;
        throw;
    }
}

TThread::~TThread()
{
    if (onOwnThread())
        return; // FreeOnTerminate: the body and OnTerminate are over
    std::unique_lock lock(m_mutex);
    if (m_resumed && FreeOnTerminate.load())
        qFatal("A thread that frees itself was deleted by another thread after it started");
    if (m_resumed && !m_finished)
        qFatal("A thread was deleted by another thread while it ran; end it first (Terminate, WaitFor)");
    if (m_finished)
        return;
    // Never resumed: its system thread goes without the body, and so asks
    // nothing of the UI thread; other threads' requests are not served here.
    m_abandoned = true;
    m_resumed = true;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_finished; });
}

bool TThread::onOwnThread() const { return t_current == this; }

void TThread::Resume()
{
    std::lock_guard lock(m_mutex);
    m_resumed = true;
    m_cv.notify_all();
}

void TThread::WaitFor()
{
    if (onOwnThread())
        throw text::EThreadError("A thread cannot wait for its own end");
    if (FreeOnTerminate.load())
        throw text::EThreadError("A thread that frees itself cannot be waited for");
    awaitFinished();
}

void TThread::awaitFinished()
{
    if (!onUiThread()) {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_finished; });
        return;
    }
    // The thread may wait for the UI thread, in OnTerminate or in a step of
    // its body: serve every request until it has ended.
    auto& service = syncService();
    for (;;) {
        drain();
        std::unique_lock serviceLock(service.mutex);
        {
            std::lock_guard lock(m_mutex);
            if (m_finished)
                return;
        }
        if (service.pending.empty())
            service.wake.wait(serviceLock);
    }
}

void TThread::run()
{
    t_current = this;
    bool abandoned;
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_resumed; });
        abandoned = m_abandoned;
    }
    if (!abandoned) {
        try {
            Execute();
        } catch (...) {
            // A failure that escapes the body ends the thread without a message.
        }
        if (OnTerminate) {
            try {
                Synchronize([this] { OnTerminate(this); });
            } catch (...) { }
        }
    }
    {
        std::lock_guard lock(registry().mutex);
        registry().live.erase(this);
    }
    const bool freeSelf = !abandoned && FreeOnTerminate.load();
    {
        // Once m_finished is seen, another thread may delete this object:
        // nothing of it is touched after this block unless we delete it.
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_cv.notify_all();
    }
    {
        // Only shared state from here on: the object may be gone.
        std::lock_guard lock(syncService().mutex);
        syncService().wake.notify_all();
    }
    if (freeSelf)
        delete this;
}

void TThread::Synchronize(const std::function<void()>& step)
{
    if (onUiThread()) {
        step();
        return;
    }
    auto request = std::make_shared<Request>();
    request->step = step;
    auto& service = syncService();
    {
        std::lock_guard lock(service.mutex);
        if (!service.serving)
            throw EThreadShutdown();
        service.pending.push_back(request);
        service.wake.notify_all();
        if (!service.drainPosted) {
            service.drainPosted = true;
            postDrain();
        }
    }
    std::exception_ptr error;
    {
        std::unique_lock lock(request->mutex);
        request->cv.wait(lock, [&] { return request->done || request->refused; });
        if (request->refused)
            throw EThreadShutdown();
        // The failure becomes the caller's alone: the UI thread, which may
        // let go of the request last, must not destroy what the caller reads.
        error = std::move(request->error);
    }
    if (error)
        std::rethrow_exception(error);
}

std::size_t TThread::PendingSynchronizeCount()
{
    auto& service = syncService();
    std::lock_guard lock(service.mutex);
    return service.pending.size();
}

void TThread::StopServingSynchronize()
{
    auto& service = syncService();
    std::deque<std::shared_ptr<Request>> refused;
    {
        std::lock_guard lock(service.mutex);
        service.serving = false;
        refused.swap(service.pending);
    }
    for (const auto& request : refused)
        request->finish(true);
}

void TThread::TerminateAll()
{
    std::lock_guard lock(registry().mutex);
    for (TThread* thread : registry().live)
        thread->Terminate();
}

bool TThread::WaitForAll(std::chrono::milliseconds timeout)
{
    auto& reg = registry();
    std::unique_lock lock(reg.mutex);
    return reg.allEnded.wait_for(lock, timeout, [&] { return reg.running == 0; });
}

} // namespace toolkit

#include "Thread.moc"
