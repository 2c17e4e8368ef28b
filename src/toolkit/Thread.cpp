#include "Thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstring>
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
    std::unordered_set<std::shared_ptr<Request>> pending;
};

SyncService& syncService()
{
    static SyncService service;
    return service;
}

// Every thread object alive and every system thread still running.
struct Registry {
    std::mutex mutex;
    std::condition_variable allEnded;
    std::unordered_set<TThread*> live;
    int running = 0;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

thread_local TThread* t_current = nullptr;

bool onUiThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void serve(const std::shared_ptr<Request>& request)
{
    auto& service = syncService();
    {
        std::lock_guard lock(service.mutex);
        if (!service.pending.erase(request))
            return; // refused at shutdown already
    }
    try {
        request->step();
    } catch (...) {
        request->error = std::current_exception();
    }
    request->finish(false);
}

} // namespace

TThread::TThread()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, StackSize);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    {
        std::lock_guard lock(registry().mutex);
        registry().live.insert(this);
        ++registry().running;
    }
    pthread_t handle;
    const int error = pthread_create(&handle, &attributes, &TThread::entry, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        std::lock_guard lock(registry().mutex);
        registry().live.erase(this);
        --registry().running;
        throw EThreadError(std::strerror(error));
    }
}

TThread::~TThread()
{
    if (onOwnThread())
        return; // FreeOnTerminate: the body and OnTerminate are over
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return;
    m_terminated.store(true, std::memory_order_release);
    if (!m_resumed)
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
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_finished; });
}

void* TThread::entry(void* self)
{
    static_cast<TThread*>(self)->run();
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (--reg.running == 0)
        reg.allEnded.notify_all();
    return nullptr;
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
            } catch (...) {
            }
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
        service.pending.insert(request);
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [request] { serve(request); }, Qt::QueuedConnection);
    std::unique_lock lock(request->mutex);
    request->cv.wait(lock, [&] { return request->done || request->refused; });
    if (request->refused)
        throw EThreadShutdown();
    if (request->error)
        std::rethrow_exception(request->error);
}

void TThread::StopServingSynchronize()
{
    auto& service = syncService();
    std::unordered_set<std::shared_ptr<Request>> refused;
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
