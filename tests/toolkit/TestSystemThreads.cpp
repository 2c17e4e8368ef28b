/*
 * Exercises SystemThreads, which keeps system threads ready per priority and hands bodies to them
 * through Run. The tests steer it with KeepReady and SetCreateFunction and judge it by CountOf,
 * whose total, waiting and wanted numbers they compare. Preparing and parking happen on other
 * threads, so growth is polled with QTRY_COMPARE, while counts that must already hold when a call
 * returns are compared at once. The state is shared by the whole process, so cleanup() empties it
 * after each test. Latches hold bodies in place wherever a count must be read while a thread is
 * busy.
 */
#include "text/CodePage.h"
#include "text/Errors.h"
#include "toolkit/SystemThreads.h"

#include <QTest>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <future>
#include <latch>
#include <sys/resource.h>
#include <unistd.h>

using toolkit::TThreadPriority;
namespace SystemThreads = toolkit::SystemThreads;

namespace {

std::atomic<int> refusals {0};

// Has the signature of pthread_create and, like it, returns the error code instead of setting
// errno. The pthread_t is left unwritten, so a caller must not use it after this result.
int refuseThread(pthread_t* /*thread*/, const pthread_attr_t* /*attributes*/, void* (* /*start*/)(void*),
                 void* /*argument*/)
{
    ++refusals;
    return EAGAIN;
}

// Runs one body and waits for it; the system thread's id comes back.
pid_t runOnce(TThreadPriority priority)
{
    // get() blocks until the body has set the value, which keeps the captured promise alive that
    // long. The thread may not have parked yet when the id comes back, so callers poll the waiting
    // count before they rely on it.
    std::promise<pid_t> id;
    SystemThreads::Run(priority, [&id] { id.set_value(gettid()); });
    return id.get_future().get();
}

} // namespace

class TestSystemThreads : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void endedThreadRunsTheNextBody();
    void withNothingKeptAThreadEndsWithItsBody();
    void keepReadyPreparesAndLetsGo();
    void busyThreadsCountAsReady();
    void lowerPriorityYieldsToTheCaller();
    void refusedThreadRaisesTheSystemReason();
    void refusalReasonIsWindows1250InAPolishLocale();
    void refusalStopsPreparingWithoutSpinning();
};

void TestSystemThreads::cleanup()
{
    // The real creation comes back first, so no later test inherits the refusing one.
    SystemThreads::SetCreateFunction(nullptr);
    for (const auto priority : {TThreadPriority::Normal, TThreadPriority::Lower}) {
        SystemThreads::KeepReady(priority, 0);
        // A thread still inside a body leaves the count only after that body, hence the polling.
        QTRY_COMPARE(SystemThreads::CountOf(priority).total, 0);
    }
}

void TestSystemThreads::endedThreadRunsTheNextBody()
{
    SystemThreads::KeepReady(TThreadPriority::Normal, 1);
    QTRY_COMPARE(SystemThreads::CountOf(TThreadPriority::Normal).waiting, 1);

    const pid_t first = runOnce(TThreadPriority::Normal);
    // The second run must find the thread parked again; started too early it would get a new
    // thread with another id.
    QTRY_COMPARE(SystemThreads::CountOf(TThreadPriority::Normal).waiting, 1);
    QCOMPARE(runOnce(TThreadPriority::Normal), first);
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Normal).total, 1);
    QVERIFY(first != gettid());
}

void TestSystemThreads::withNothingKeptAThreadEndsWithItsBody()
{
    // The latch holds the body, so the thread is certainly alive when the total is compared with
    // 1.
    std::latch release(1);
    SystemThreads::Run(TThreadPriority::Normal, [&release] { release.wait(); });
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Normal).total, 1);
    release.count_down();
    QTRY_COMPARE(SystemThreads::CountOf(TThreadPriority::Normal).total, 0);
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Normal).waiting, 0);
}

void TestSystemThreads::keepReadyPreparesAndLetsGo()
{
    SystemThreads::KeepReady(TThreadPriority::Lower, 5);
    QTRY_COMPARE(SystemThreads::CountOf(TThreadPriority::Lower).waiting, 5);
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Lower).total, 5);
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Normal).total, 0);

    SystemThreads::KeepReady(TThreadPriority::Lower, 2);
    // Compared without polling: KeepReady has to lower the counts itself before it returns. From 5
    // to 2 the three surplus threads are out of the total at once.
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Lower).total, 2);
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Lower).waiting, 2);

    // A negative number counts as zero.
    SystemThreads::KeepReady(TThreadPriority::Lower, -4);
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Lower).total, 0);
}

void TestSystemThreads::busyThreadsCountAsReady()
{
    SystemThreads::KeepReady(TThreadPriority::Lower, 2);
    QTRY_COMPARE(SystemThreads::CountOf(TThreadPriority::Lower).waiting, 2);

    // Both locals are captured by reference, so the test must not return before the three bodies
    // are done with them.
    std::latch release(1);
    std::atomic<int> ran {0};
    for (int i = 0; i < 3; ++i)
        SystemThreads::Run(TThreadPriority::Lower, [&] {
            release.wait();
            ++ran;
        });
    // Two from the waiting ones, one made on the spot; none more while busy.
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Lower).total, 3);
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Lower).waiting, 0);

    release.count_down();
    // Once the bodies end, two threads park again and the third goes, since two were asked for: 3
    // - 1 = 2.
    QTRY_COMPARE(ran.load(), 3);
    QTRY_COMPARE(SystemThreads::CountOf(TThreadPriority::Lower).waiting, 2);
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Lower).total, 2);
}

void TestSystemThreads::lowerPriorityYieldsToTheCaller()
{
    // getpriority may return -1 as a real nice value, so errno, cleared beforehand, is what tells
    // a failure.
    errno = 0;
    const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    QCOMPARE(errno, 0);
    for (const auto priority : {TThreadPriority::Lower, TThreadPriority::Normal}) {
        std::promise<int> nice;
        SystemThreads::Run(priority,
                           [&nice] { nice.set_value(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))); });
        // The lowest a thread can ask for: hundreds of them together must
        // still weigh less than the caller.
        const int expected = priority == TThreadPriority::Lower ? 19 : callerNice;
        QCOMPARE(nice.get_future().get(), expected);
    }
}

void TestSystemThreads::refusedThreadRaisesTheSystemReason()
{
    SystemThreads::KeepReady(TThreadPriority::Normal, 1);
    QTRY_COMPARE(SystemThreads::CountOf(TThreadPriority::Normal).waiting, 1);
    SystemThreads::SetCreateFunction(&refuseThread);

    // A waiting thread needs no new one.
    runOnce(TThreadPriority::Normal);
    // Without this wait the next Run could find no parked thread, ask for a new one and be refused
    // too early.
    QTRY_COMPARE(SystemThreads::CountOf(TThreadPriority::Normal).waiting, 1);

    std::latch release(1);
    // Occupies the one thread there is, so the next Run has to create another.
    SystemThreads::Run(TThreadPriority::Normal, [&release] { release.wait(); });
    bool ran = false;
    try {
        SystemThreads::Run(TThreadPriority::Normal, [&ran] { ran = true; });
        QFAIL("a refused thread must raise");
    } catch (const text::EThreadError& error) {
        QCOMPARE(QByteArray(error.what()), QByteArray(std::strerror(EAGAIN)));
    }
    QVERIFY(!ran);
    // The refused thread must not stay in the count; the one held by the latch is the 1.
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Normal).total, 1);
    release.count_down();
    // The body still uses the latch until it parks again.
    QTRY_COMPARE(SystemThreads::CountOf(TThreadPriority::Normal).waiting, 1);
}

// Under a Polish UTF-8 locale the system words the reason in UTF-8
// ("Zasoby chwilowo niedostępne"); the exception carries Windows-1250 like
// every engine text, or the error box shows "niedostÄ™pne".
void TestSystemThreads::refusalReasonIsWindows1250InAPolishLocale()
{
    const locale_t polish = newlocale(LC_ALL_MASK, "pl_PL.UTF-8", nullptr);
    if (polish == nullptr)
        QSKIP("no Polish UTF-8 locale here (locale -a); TestErrnoText checks the conversion");
    const std::string system = strerror_l(EAGAIN, polish);
    // uselocale changes the calling thread alone, so the reason has to be worded on the thread
    // that calls Run.
    const locale_t previous = uselocale(polish);
    SystemThreads::SetCreateFunction(&refuseThread);
    // Stays empty if nothing is raised, which then fails the comparison below.
    QByteArray message;
    try {
        SystemThreads::Run(TThreadPriority::Normal, [] {});
    } catch (const text::EThreadError& error) {
        message = error.what();
    }
    // Restored before the locale is freed, and before any check that may leave the test early.
    uselocale(previous);
    freelocale(polish);
    // strerrordesc_np gives the untranslated words; equal texts mean there is no translation to
    // convert.
    if (system == strerrordesc_np(EAGAIN))
        QSKIP("the system has no Polish words for its reasons");
    QCOMPARE(message, QByteArray::fromStdString(text::Utf8ToCp1250(system)));
    // Rules out a conversion that changes nothing: the Polish letter takes two bytes in UTF-8 and
    // one in Windows-1250.
    QVERIFY(message != QByteArray::fromStdString(system));
}

void TestSystemThreads::refusalStopsPreparingWithoutSpinning()
{
    refusals = 0;
    SystemThreads::SetCreateFunction(&refuseThread);
    SystemThreads::KeepReady(TThreadPriority::Lower, 3);
    // The helper gives up rather than retry: it wants no more than there
    // is, so it has nothing left to try. Once the system gives threads
    // again, asking anew prepares them.
    QTRY_COMPARE(SystemThreads::CountOf(TThreadPriority::Lower).wanted, 0);
    // Three threads were wanted, yet the first refusal ended the attempt: one call, not three.
    QCOMPARE(refusals.load(), 1);
    QCOMPARE(SystemThreads::CountOf(TThreadPriority::Lower).total, 0);

    SystemThreads::SetCreateFunction(nullptr);
    SystemThreads::KeepReady(TThreadPriority::Lower, 3);
    QTRY_COMPARE(SystemThreads::CountOf(TThreadPriority::Lower).waiting, 3);
}

QTEST_GUILESS_MAIN(TestSystemThreads)
#include "TestSystemThreads.moc"
