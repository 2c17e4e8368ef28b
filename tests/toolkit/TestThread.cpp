/*
 * Checks the life of a TThread: a body starts at Resume, may hand steps to the UI thread through
 * Synchronize, and ends with OnTerminate there. The test's main thread plays the UI thread, and
 * queued requests are served while it turns the event loop or sits in WaitFor. Handlers and
 * FreeOnTerminate are set before Resume, and locals that bodies capture must outlive them.
 * Deleting a started thread wrongly ends the process, so that case runs in a second copy of this
 * program, chosen by an environment variable in main. Ending the service of requests cannot be
 * undone, which fixes the place of the last test.
 */
#include "text/Errors.h"
#include "toolkit/Thread.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using toolkit::TThread;

namespace {

// A thread whose body the test gives, which tells when it is deleted and on
// which thread.
class BodyThread : public TThread {
public:
    using Body = std::function<void(BodyThread&)>;

    // Both functions run on whatever thread calls Execute or the destructor, so what they capture
    // must live until the object is gone.
    explicit BodyThread(Body body, std::function<void()> onDelete = {})
        : m_body(std::move(body)),
          m_onDelete(std::move(onDelete))
    { }
    ~BodyThread() override
    {
        // Calling an empty std::function would throw, and most threads here pass no onDelete.
        if (m_onDelete)
            m_onDelete();
    }

protected:
    void Execute() override { m_body(*this); }

private:
    Body m_body;
    std::function<void()> m_onDelete;
};

// A thread that runs until it is asked to end.
class UntilTerminated : public TThread {
protected:
    void Execute() override
    {
        // No line in this program's copy asks the thread to end before the delete, so it is still
        // running at that point.
        while (!Terminated())
            std::this_thread::yield();
    }
};

// In the environment of a copy of this program that only deletes a started
// thread on the UI thread, which must end that program: "self-freeing" or
// "running".
constexpr char kDeleteStartedElsewhere[] = "TRAWLIK_TEST_DELETE_STARTED_ELSEWHERE";

// Returning 0 means that the delete was let through; the parent test expects a crash and fails on
// it.
int deleteStartedThreadElsewhere(const QByteArray& kind)
{
    auto* thread = new UntilTerminated;
    // Any other kind, such as "running", gives an owned thread.
    thread->FreeOnTerminate = kind == "self-freeing";
    thread->Resume();
    delete thread;
    return 0;
}

// What happened, in order, on any thread.
class Log {
public:
    void Add(std::string entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so a later Add cannot disturb the comparison.
    std::vector<std::string> Entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// Waits, without turning the event loop, until `count` Synchronize requests
// are queued: nothing serves them meanwhile, so they stay in arrival order.
bool waitUntilQueued(std::size_t count)
{
    // A request that is never queued makes the test fail after 30 seconds instead of hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (TThread::PendingSynchronizeCount() < count) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

class TestThread : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void synchronizeServesRequestsInArrivalOrder();
    void synchronizeRaisesTheStepsFailureInTheCaller();
    void onTerminateRunsOnTheUiThreadAfterTheBody_data();
    void onTerminateRunsOnTheUiThreadAfterTheBody();
    void freeOnTerminateDeletesTheObjectOnItsOwnThread();
    void waitForIsRefused_data();
    void waitForIsRefused();
    void deletingAThreadThatNeverRanLetsItGo_data();
    void deletingAThreadThatNeverRanLetsItGo();
    void deletingAStartedThreadElsewhereEndsTheProgram_data();
    void deletingAStartedThreadElsewhereEndsTheProgram();
    // Serving cannot be taken up again: this one comes last.
    void requestsAreRefusedOnceServingEnds();

private:
    std::thread::id m_uiThread;
};

// QTest calls this before the other tests, on the thread that runs them all, so the id is that of
// the UI thread.
void TestThread::initTestCase() { m_uiThread = std::this_thread::get_id(); }

void TestThread::synchronizeServesRequestsInArrivalOrder()
{
    std::vector<int> served; // touched on the UI thread only
    std::vector<std::unique_ptr<BodyThread>> threads;
    threads.reserve(4);
    for (int i = 0; i < 4; ++i)
        threads.push_back(std::make_unique<BodyThread>(
            [&served, i](BodyThread&) { TThread::Synchronize([&served, i] { served.push_back(i); }); }));
    // However this ends, every thread ends before it is deleted.
    const auto endAll = qScopeGuard([&threads] {
        // The guard is declared after the vector and so runs before it is destroyed. It matters
        // when a check returns early: threads not yet started are started, and WaitFor serves the
        // steps they still wait for.
        for (auto& thread : threads) {
            thread->Resume();
            thread->WaitFor();
        }
    });
    // They arrive in another order than they were made.
    const std::vector<int> arrival {2, 0, 3, 1};
    // Resumes one thread and waits for its request before the next: threads[2] until one is
    // queued, then threads[0] until two are, then 3 and 1. Resuming them together would leave the
    // order to the scheduler.
    for (size_t n = 0; n < arrival.size(); ++n) {
        threads[size_t(arrival[n])]->Resume();
        QVERIFY(waitUntilQueued(n + 1));
    }
    // The event loop turns here for the first time, so the four requests are served from a full
    // queue.
    QTRY_COMPARE(served, arrival);
}

void TestThread::synchronizeRaisesTheStepsFailureInTheCaller()
{
    std::thread::id stepThread;
    std::string caught;
    // The step throws on the UI thread and the body catches it on its own, so Synchronize has to
    // carry the exception, with its type and text, between them.
    BodyThread thread([&](BodyThread&) {
        try {
            TThread::Synchronize([&] {
                stepThread = std::this_thread::get_id();
                throw text::EConvertError("krok zawiodl");
            });
        } catch (const text::EConvertError& error) {
            caught = error.what();
        }
    });
    thread.Resume();
    // WaitFor blocks the UI thread yet must serve the queued step, or both threads would wait for
    // each other. After it, the two locals can be read without a lock.
    thread.WaitFor();
    QCOMPARE(caught, std::string("krok zawiodl"));
    QVERIFY(stepThread == m_uiThread);
}

void TestThread::onTerminateRunsOnTheUiThreadAfterTheBody_data()
{
    QTest::addColumn<bool>("bodyFails");
    QTest::newRow("body returns") << false;
    // A failure escaping the body ends the thread without a message.
    QTest::newRow("body fails") << true;
}

void TestThread::onTerminateRunsOnTheUiThreadAfterTheBody()
{
    QFETCH(bool, bodyFails);
    Log log;
    BodyThread thread([&](BodyThread&) {
        log.Add("body");
        if (bodyFails)
            throw text::Exception("cialo zawiodlo");
    });
    // Records one of two texts, so a wrong sender or a wrong thread shows up in the compared log.
    thread.OnTerminate = [&](TThread* sender) {
        log.Add(sender == &thread && std::this_thread::get_id() == m_uiThread ? "OnTerminate on the UI thread"
                                                                              : "OnTerminate elsewhere");
    };
    thread.Resume();
    // Returns normally in both rows: an exception escaping the body is not raised again here.
    thread.WaitFor();
    QCOMPARE(log.Entries(), (std::vector<std::string> {"body", "OnTerminate on the UI thread"}));
}

void TestThread::freeOnTerminateDeletesTheObjectOnItsOwnThread()
{
    Log log;
    // Written by the body and read by onDelete, which should be on the same thread.
    std::thread::id bodyThread;
    std::atomic<bool> deleted {false};
    auto* thread = new BodyThread([&](BodyThread&) { bodyThread = std::this_thread::get_id(); },
                                  [&] {
                                      log.Add(std::this_thread::get_id() == bodyThread ? "deleted on its own thread"
                                                                                       : "deleted elsewhere");
                                      // Set after the entry is logged, so whoever sees true also
                                      // finds both entries.
                                      deleted = true;
                                  });
    thread->FreeOnTerminate = true;
    thread->OnTerminate = [&](TThread*) { log.Add("OnTerminate"); };
    thread->Resume();
    // WaitFor is refused for a thread that frees itself, so the flag is polled; the polling also
    // turns the event loop that OnTerminate needs. The pointer may dangle from Resume on.
    QTRY_VERIFY(deleted.load());
    QCOMPARE(log.Entries(), (std::vector<std::string> {"OnTerminate", "deleted on its own thread"}));
}

void TestThread::waitForIsRefused_data()
{
    QTest::addColumn<bool>("selfFreeing"); // else the thread waits for itself
    QTest::newRow("for a thread that frees itself") << true;
    QTest::newRow("on the thread's own thread") << false;
}

void TestThread::waitForIsRefused()
{
    QFETCH(bool, selfFreeing);
    // Holds the body, so that the self-freeing object still exists when WaitFor is called on it.
    std::latch release(1);
    std::atomic<bool> refusedInBody {false};
    std::atomic<bool> deleted {false};
    auto* thread = new BodyThread(
        [&](BodyThread& self) {
            if (!selfFreeing) {
                try {
                    // Waiting for itself could never finish, so the call has to raise instead of
                    // blocking.
                    self.WaitFor();
                } catch (const text::EThreadError&) {
                    refusedInBody = true;
                }
            }
            release.wait();
        },
        [&] { deleted = true; });
    thread->FreeOnTerminate = selfFreeing;
    thread->Resume();
    if (selfFreeing)
        QVERIFY_THROWS_EXCEPTION(text::EThreadError, thread->WaitFor());
    // From here on a self-freeing thread may be deleted, so that branch looks at the flag and not
    // at the pointer.
    release.count_down();
    if (selfFreeing) {
        QTRY_VERIFY(deleted.load());
    } else {
        // The same call is accepted from another thread, and it makes the delete below
        // permissible, as the body has ended.
        thread->WaitFor();
        QVERIFY(refusedInBody.load());
        delete thread;
    }
}

void TestThread::deletingAThreadThatNeverRanLetsItGo_data()
{
    QTest::addColumn<bool>("selfFreeing");
    QTest::newRow("owned") << false;
    QTest::newRow("self-freeing") << true;
}

void TestThread::deletingAThreadThatNeverRanLetsItGo()
{
    QFETCH(bool, selfFreeing);
    std::atomic<bool> ran {false};
    bool onTerminateRan = false;
    auto* thread = new BodyThread([&](BodyThread&) { ran = true; });
    thread->FreeOnTerminate = selfFreeing;
    thread->OnTerminate = [&](TThread*) { onTerminateRan = true; };
    // Resume was not called, so neither the body nor OnTerminate may run, whatever FreeOnTerminate
    // says.
    delete thread;
    // Nothing is left for the end of the program to wait for.
    QTRY_VERIFY(TThread::WaitForAll(std::chrono::milliseconds(0)));
    QVERIFY(!ran.load());
    QVERIFY(!onTerminateRan);
}

void TestThread::deletingAStartedThreadElsewhereEndsTheProgram_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("message");
    // It deletes itself as well.
    QTest::newRow("self-freeing") << "self-freeing"
                                  << QByteArray(
                                         "A thread that frees itself was deleted by another thread after it started");
    // Its body would go on with the derived part of the object gone.
    QTest::newRow("still running") << "running"
                                   << QByteArray("A thread was deleted by another thread while it ran; end it first");
}

void TestThread::deletingAStartedThreadElsewhereEndsTheProgram()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, message);
    QProcess copy;
    // Starts from the full environment, so the copy finds its libraries as this process did, and
    // adds the variable that main looks for.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kDeleteStartedElsewhere), kind);
    copy.setProcessEnvironment(environment);
    copy.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(copy.waitForFinished(60000));
    // CrashExit means the copy was ended by a signal; a return from main, with any code, would be
    // NormalExit.
    QCOMPARE(copy.exitStatus(), QProcess::CrashExit);
    const QByteArray said = copy.readAllStandardError();
    QVERIFY2(said.contains(message), said.constData());
}

void TestThread::requestsAreRefusedOnceServingEnds()
{
    enum Outcome { None, Served, Refused };
    std::atomic<Outcome> early {None};
    std::atomic<Outcome> late {None};
    bool onTerminateRan = false;
    // Makes a body that notes how its Synchronize call ended. The outcome is held by reference, so
    // early and late are declared before the threads and outlive them. None left in place would
    // mean that the call raised nothing expected or did not end.
    const auto body = [](std::atomic<Outcome>& outcome) {
        return [&outcome](BodyThread&) {
            try {
                TThread::Synchronize([] {});
                outcome = Served;
            } catch (const toolkit::EThreadShutdown&) {
                outcome = Refused;
            }
        };
    };
    BodyThread waiting(body(early));
    waiting.OnTerminate = [&](TThread*) { onTerminateRan = true; };
    waiting.Resume();
    // The event loop is not turned in this test, so the first request is surely queued and
    // unserved when serving stops.
    QVERIFY(waitUntilQueued(1));

    // Must refuse both kinds: the request already queued, whose caller is blocked, and the one
    // that comes afterwards.
    TThread::StopServingSynchronize();
    BodyThread coming(body(late));
    coming.Resume();
    waiting.WaitFor();
    coming.WaitFor();
    QCOMPARE(early.load(), Refused);
    QCOMPARE(late.load(), Refused);
    // OnTerminate needs the UI thread as well, so it is dropped once serving has ended, while
    // WaitFor still returns.
    QVERIFY(!onTerminateRan);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Checked before any test runs; otherwise the copy would run the whole suite and start copies
    // of its own.
    if (qEnvironmentVariableIsSet(kDeleteStartedElsewhere))
        return deleteStartedThreadElsewhere(qgetenv(kDeleteStartedElsewhere));
    TestThread test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestThread.moc"
