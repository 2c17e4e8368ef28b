// What the history window costs over a long history: a domain with many
// recorded runs (500 of 3 000 rows by default) written into a folder of its
// own, then the window opened over it: the time until its table and chart
// show the latest runs, until they show every run, and until every run's
// entries won and lost are counted, and the longest the UI thread went without turning its event loop
// meanwhile (a 1 ms timer's longest gap). Then the reads alone, on this
// thread: the counts, and the counts with the entries won and lost.
//   trawlik-history-window-bench [runs] [rows]

#include "core/ExchangeStatus.h"
#include "core/ResultsCsv.h"
#include "core/Verdict.h"
#include "history/HistoryDatabase.h"
#include "historyview/HistoryWindow.h"
#include "historyview/RunHistory.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/QtText.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

double msSince(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

bool waitUntil(const std::function<bool()>& done, int limitMs = 600000)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The longest time between two turns of the event loop, while it runs.
class GapWatch : public QObject {
public:
    GapWatch()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = msSince(m_clock);
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void Start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double Longest()
    {
        // The gap still open counts as well.
        m_longest = std::max(m_longest, msSince(m_clock) - m_last);
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    const int runCount = argc > 1 ? std::max(2, std::atoi(argv[1])) : 500;
    const int rowCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3000;
    toolkit::TApplication app(argc, argv);
    toolkit::SetMessageSink(
        [](const toolkit::MessageRecord& record) { std::fprintf(stderr, "box: %s\n", qPrintable(record.text)); });

    const std::string domain = "moja-firma.pl";
    const QString path = RunHistory::DatabasePath();
    const std::string file = QFile::encodeName(path).toStdString();
    QElapsedTimer writing;
    writing.start();
    {
        history::HistoryDatabase database(file, "historia", history::HistoryDatabase::Access::Write);
        const std::int64_t start = 1767225600000; // 2026-01-01
        for (int r = 0; r < runCount; ++r) {
            history::RunRecord run;
            run.key = "bench-" + std::to_string(r);
            run.domain = domain;
            run.listFile = text::Utf8String("/home/u/lista.txt");
            run.startedAt = start + std::int64_t {r} * 6 * 3600 * 1000;
            run.endedAt = run.startedAt + 600000;
            run.workers = 50;
            run.rows.reserve(static_cast<std::size_t>(rowCount));
            for (int i = 0; i < rowCount; ++i) {
                // Verdicts that drift from run to run: entries won and lost.
                const int pick = (i * 7 + r * (1 + i % 3)) % 10;
                const std::string address = "http://katalog" + std::to_string(i) + ".example.pl/";
                core::ResultRow row {address,
                                     "HTTP/1.1 200 OK",
                                     "0,3 s.",
                                     core::Verdict::Missing,
                                     "",
                                     {},
                                     {core::ExchangeKind::Answered, 200}};
                if (pick < 4) {
                    row.verdict = core::Verdict::Found;
                    row.link = address + "wpis/1.html";
                } else if (pick == 9) {
                    row.status = "HTTP/1.1 503 Service Unavailable";
                    row.time = "0,1 s.";
                    row.verdict = core::Verdict::None;
                    row.exchange.code = 503;
                }
                run.rows.push_back(std::move(row));
            }
            database.Record(run);
        }
    }
    std::printf("BENCH name=history-window-fixture runs=%d rows=%d write_ms=%.0f file_bytes=%lld\n", runCount, rowCount,
                msSince(writing), static_cast<long long>(QFileInfo(path).size()));

    // What the machine itself costs the event loop: the same watch over an
    // idle loop, and over one whose history thread counts changes meanwhile.
    {
        GapWatch idle;
        idle.Start();
        waitUntil([&] { return msSince(writing) < 0; }, 3000);
        const double idleGap = idle.Longest();
        RunHistory history;
        std::vector<history::RunSummary> pairs;
        {
            history::HistoryDatabase database(file, "historia", history::HistoryDatabase::Access::Read);
            pairs = database.RunSummaries(domain, 100, history::HistoryDatabase::Changes::Later);
        }
        bool done = false;
        GapWatch busy;
        busy.Start();
        history.CountChanges(pairs, [&](std::vector<RunHistory::ChangeCount>) { done = true; });
        waitUntil([&] { return done; });
        std::printf("BENCH name=history-window-baseline idle_3s_longest_gap_ms=%.1f "
                    "background_only_longest_gap_ms=%.1f\n",
                    idleGap, busy.Longest());
    }

    for (int pass = 1; pass <= 2; ++pass) {
        GapWatch gaps;
        gaps.Start();
        QElapsedTimer open;
        open.start();
        auto window = std::make_unique<HistoryWindow>(domain);
        bool shown = false;
        bool counted = false;
        double shownMs = 0;
        QObject::connect(window.get(), &HistoryWindow::runsShown, [&] {
            shown = true;
            shownMs = msSince(open);
        });
        QObject::connect(window.get(), &HistoryWindow::changesCounted, [&] { counted = true; });
        window->show();
        if (!waitUntil([&] { return shown; }))
            return 1;
        const double gapUntilShown = gaps.Longest();
        gaps.Start();
        if (!waitUntil([&] { return window->Model()->rowCount() == runCount; }))
            return 1;
        const double allMs = msSince(open);
        if (!waitUntil([&] { return counted; }))
            return 1;
        const double countedMs = msSince(open);
        const double gapAfterShown = gaps.Longest();
        if (window->Model()->rowCount() != runCount)
            return 1;
        std::printf("BENCH name=history-window pass=%d runs=%d rows=%d shown_ms=%.1f shown_runs=%d all_ms=%.1f "
                    "counted_ms=%.1f longest_gap_until_shown_ms=%.1f longest_gap_after_shown_ms=%.1f\n",
                    pass, runCount, rowCount, shownMs, std::min(runCount, HistoryWindow::kFirstRuns), allMs, countedMs,
                    gapUntilShown, gapAfterShown);
    }

    // The reads alone, without the window, on this thread.
    history::HistoryDatabase database(file, "historia", history::HistoryDatabase::Access::Read);
    for (const auto changes : {history::HistoryDatabase::Changes::Later, history::HistoryDatabase::Changes::Counted}) {
        QElapsedTimer read;
        read.start();
        const auto runs = database.RunSummaries(domain, runCount, changes);
        std::printf("BENCH name=history-summaries changes=%s runs=%zu ms=%.1f\n",
                    changes == history::HistoryDatabase::Changes::Later ? "later" : "counted", runs.size(),
                    msSince(read));
    }
    return 0;
}
