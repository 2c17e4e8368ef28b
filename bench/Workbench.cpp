/*
 * Drives the main window through a whole search and measures what it costs. The three run methods
 * share one path: load the picked list, type domain and worker count, click Button1, then pump
 * events until ActiveWorkerCount is zero or the time limit has passed. RunTrawlikList and
 * RunOneRow also switch on BenchApplication's recording just before the click and read the longest
 * step afterwards. RunOneRow needs a PickFile call first; the other two pick their own list.
 */
#include "Workbench.h"

#include "Measure.h"
#include "core/EntryLink.h"
#include "core/ResultColumns.h"
#include "net/Failures.h"
#include "toolkit/Dialogs.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/SystemThreads.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// The cast is unchecked: the process's application object has to be a BenchApplication.
BenchApplication* benchApp() { return static_cast<BenchApplication*>(QCoreApplication::instance()); }

} // namespace

bool BenchApplication::notify(QObject* receiver, QEvent* event)
{
    if (!m_recording)
        return TApplication::notify(receiver, event);
    // CPU time, not wall time, so a handler that merely waits does not look long. If a handler
    // pumps events itself, the nested ones count in the outer step too.
    const double start = ThreadCpuSeconds();
    const bool handled = TApplication::notify(receiver, event);
    m_longestStep = std::max(m_longestStep, ThreadCpuSeconds() - start);
    return handled;
}

void BenchApplication::StartRecording()
{
    m_longestStep = 0;
    m_recording = true;
}

void DieWithParent(QProcess& process)
{
    // Runs in the child between fork and exec. The setting survives the exec, so it holds for the
    // program started, but only if this is called before process.start.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

Workbench::Workbench()
{
    toolkit::SetMessageSink(
        [](const toolkit::MessageRecord& r) { std::fprintf(stderr, "message box: %s\n", qPrintable(r.text)); });
    toolkit::TApplication::Instance()->SetErrorSink(
        [](const QString&, const QString& message) { std::fprintf(stderr, "error box: %s\n", qPrintable(message)); });
    // Reads m_picked each time the dialog is asked, so a later PickFile takes effect. It captures
    // this, so the workbench has to outlive any use of the dialog.
    toolkit::TOpenDialog::SetChooser([this] { return m_picked; });
}

QString Workbench::WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = FilePath(name);
    QFile file(path);
    // A short write ends the program just as a failed open does, so no case measures a truncated
    // list.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void Workbench::PickFile(const QString& name, const QByteArray& bytes) { m_picked = WriteFile(name, bytes); }

RunFigures Workbench::RunTrawlik(const DirectoryServer& server, int workers, int rows, bool watchUi,
                                 const std::string& directory)
{
    return RunTrawlikList(server, workers, PlainList(server, rows, directory), watchUi);
}

RunFigures Workbench::RunTrawlikList(const DirectoryServer& server, int workers, const QByteArray& list, bool watchUi,
                                     bool verifyLinks)
{
    PickFile(QStringLiteral("run.txt"), list);
    TForm1 form;
    form.UseVerifyLinksForThisRun(verifyLinks);
    form.show();
    form.Wgrajadresy1Click();
    form.LabeledEdit1->SetText(QString::fromLatin1(kDomain));
    const auto typed = Clock::now();
    form.LabeledEdit2->SetText(QString::number(workers));
    QCoreApplication::processEvents();
    // A user takes far longer than this to go from the count to Start.
    const int ready = std::min(workers, toolkit::SystemThreads::MaxReady);
    // Gives the waiting threads up to 2 s to come up, so that Start is not charged for creating
    // them. If they do not, the run goes on and prepareMs shows about 2000.
    while (toolkit::SystemThreads::CountOf(toolkit::TThreadPriority::Lower).waiting < ready
           && SecondsSince(typed) < 2.0)
        QThread::msleep(1);
    const double prepareMs = SecondsSince(typed) * 1000;

    std::vector<double> lateness;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    Clock::time_point last;
    Clock::time_point start;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        // The gap since the previous tick less the 10 ms interval: a tick after 35 ms is 25 ms
        // late. Early ticks are recorded as 0.
        const double late = std::chrono::duration<double, std::milli>(now - last).count() - 10.0;
        lateness.push_back(std::max(0.0, late));
        if (late > 20 && qEnvironmentVariableIsSet("TRAWLIK_BENCH_DEBUG"))
            std::fprintf(stderr, "late %.1f ms at %.3f s, %d workers\n", late, SecondsSince(start),
                         form.ActiveWorkerCount);
        last = now;
    });

    RunFigures figures;
    figures.prepareMs = prepareMs;
    // The baselines are taken after the window and the threads are ready, so the differences below
    // cover just the run.
    const double ui0 = ThreadCpuSeconds();
    const double proc0 = ProcessCpuSeconds(RUSAGE_SELF);
    const double server0 = CpuSecondsOf(server.Pid());
    benchApp()->StartRecording();
    start = Clock::now();
    if (watchUi) {
        // Set before the ticker starts; the first tick would otherwise measure its gap from a
        // default time point.
        last = start;
        ticker.start();
    }
    // click() runs the handler before it returns, so startMs is the time Start itself held the UI
    // thread.
    form.Button1->click();
    figures.startMs = SecondsSince(start) * 1000;
    if (qEnvironmentVariableIsSet("TRAWLIK_BENCH_DEBUG"))
        std::fprintf(stderr, "threads ready after %.1f ms; Start took %.1f ms (%.1f ms UI CPU)\n", prepareMs,
                     figures.startMs, (ThreadCpuSeconds() - ui0) * 1000);
    // Sleeps until an event arrives instead of spinning, which would add to the UI thread's CPU
    // figure.
    while (form.ActiveWorkerCount > 0 && SecondsSince(start) < 600)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    figures.seconds = SecondsSince(start);
    ticker.stop();
    benchApp()->StopRecording();
    figures.uiCpu = ThreadCpuSeconds() - ui0;
    figures.processCpu = ProcessCpuSeconds(RUSAGE_SELF) - proc0;
    figures.serverCpu = CpuSecondsOf(server.Pid()) - server0;
    figures.maxStepMs = benchApp()->LongestStep() * 1000;
    if (!lateness.empty()) {
        std::sort(lateness.begin(), lateness.end());
        figures.maxLateMs = lateness.back();
        // The index is cut down to a whole number: of 250 sorted values it takes number 247
        // counting from 0, the third largest.
        figures.p99LateMs = lateness[std::min(lateness.size() - 1, size_t(double(lateness.size()) * 0.99))];
    }
    for (int row = 0; row < form.ListView1->RowCount(); ++row) {
        const std::string& status = form.ListView1->SubItem(row, core::kStatusColumn);
        // A verdict alone is not enough: the status has to be exactly this line as well.
        if (status == "HTTP/1.1 200 OK" && form.ListView1->SubItem(row, core::kVerdictColumn) != core::kNotCheckedText)
            ++figures.ok;
        if (status.starts_with(net::kBodyTooLargePrefix))
            ++figures.bodyTooLarge;
        const core::EntryLinkOutcome entryLink = form.RunData().Row(row).entryLink.outcome;
        if (entryLink.kind != core::EntryOutcome::None)
            ++figures.entryPages;
        if (core::IsFollowedLink(entryLink))
            ++figures.followedLinks;
    }
    return figures;
}

// The caller owns the form, so it can replace the form's Search beforehand and read its boxes
// afterwards.
OneRowCost Workbench::RunOneRow(TForm1& form, double limitSeconds)
{
    form.show();
    form.Wgrajadresy1Click();
    form.LabeledEdit1->SetText(QString::fromLatin1(kDomain));
    form.LabeledEdit2->SetText(QStringLiteral("1"));
    QCoreApplication::processEvents();
    benchApp()->StartRecording();
    const double ui0 = ThreadCpuSeconds();
    const auto start = Clock::now();
    form.Button1->click();
    while (form.ActiveWorkerCount > 0 && SecondsSince(start) < limitSeconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Handles what the last report left queued, such as the repaint, while the recording is still
    // on and before the CPU time is read.
    QCoreApplication::processEvents();
    OneRowCost cost {(ThreadCpuSeconds() - ui0) * 1000, 0};
    benchApp()->StopRecording();
    cost.longestStepMs = benchApp()->LongestStep() * 1000;
    return cost;
}

double Workbench::RunList(TForm1& form, const QByteArray& list, int workers, double limitSeconds,
                          const std::function<void(TForm1&, double)>& onTick)
{
    PickFile(QStringLiteral("list.txt"), list);
    form.show();
    form.Wgrajadresy1Click();
    form.LabeledEdit1->SetText(QString::fromLatin1(kDomain));
    form.LabeledEdit2->SetText(QString::number(workers));
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    QTimer ticker;
    ticker.setInterval(100);
    // The lambda refers to locals of this call; the ticker is one too, so no tick can outlive
    // them.
    if (onTick)
        QObject::connect(&ticker, &QTimer::timeout, [&] { onTick(form, SecondsSince(start)); });
    ticker.start();
    form.Button1->click();
    while (form.ActiveWorkerCount > 0 && SecondsSince(start) < limitSeconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // Stopped before the last round of events, so onTick is not called during it.
    ticker.stop();
    QCoreApplication::processEvents();
    return SecondsSince(start);
}
