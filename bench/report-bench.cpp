// What the PDF report of a long run costs: a run of 3 000 rows by default,
// with its entry pages' links checked, a run before it and twelve runs for
// the chart, all recorded in a history of its own; then the input read from
// that history, the report drawn, and drawn and written to a file. Each step is timed
// over several rounds (the median and the slowest told), and the file's
// size is given.
//   trawlik-report-bench [rows] [--keep FILE]   (FILE: a copy of the report)

#include "core/EntryLinkOutcome.h"
#include "history/HistoryDatabase.h"
#include "report/PdfReport.h"
#include "report/ReportInput.h"
#include "text/CodePage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr std::int64_t kDay = 24LL * 3600 * 1000;

double msSince(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Run `round` of the history: the rows drift from run to run, so that the
// chart and the changes have something to show.
history::RunRecord runOf(int round, int rows)
{
    history::RunRecord run;
    run.key = "bench-" + std::to_string(round);
    run.domain = text::Utf8ToCp1250("żółw-sklep.pl");
    run.listFile = text::Utf8String(std::string("/home/uzytkownik/katalogi-wszystkie.txt"));
    run.endedAt = 1'780'000'000'000LL + round * 30 * kDay;
    run.startedAt = run.endedAt - 25 * 60 * 1000;
    run.workers = 50;
    run.verifiedLinks = true;
    run.rows.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        core::ResultRow row;
        row.address = "http://www.katalog-stron-" + std::to_string(i) + ".example.pl/";
        row.time = "0,42";
        const int kind = (i + round) % 7;
        if (kind < 3) {
            row.status = "HTTP/1.1 200 OK";
            row.verdict = core::Verdict::Found;
            row.link = row.address + "wpis/" + std::to_string(100000 + i) + "/zolw-sklep-internetowy.html";
            row.entryLink.outcome.kind = kind == 0   ? core::EntryOutcome::Followed
                                         : kind == 1 ? core::EntryOutcome::NoFollow
                                                     : core::EntryOutcome::NoLink;
            row.entryLink.anchorText = text::Utf8ToCp1250("Żółw — sklep z akcesoriami dla żółwi wodnych");
            row.entryLink.href = "https://zolw-sklep.pl/";
        } else if (kind < 6) {
            row.status = "HTTP/1.1 200 OK";
            row.verdict = core::Verdict::Missing;
        } else {
            row.status = text::Utf8ToCp1250("Przekroczono czas oczekiwania na odpowiedź serwera (30 s)");
        }
        run.rows.push_back(std::move(row));
    }
    return run;
}

struct Figures {
    double median = 0;
    double slowest = 0;
};

template <typename Step> Figures timed(Step step)
{
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(msSince(timer));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int rows = 3000;
    QString keep;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--keep" && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else
            rows = std::max(1, std::atoi(argv[i]));
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const std::string database = QFile::encodeName(folder.filePath(QStringLiteral("historia.sqlite"))).toStdString();
    history::HistoryDatabase history(database, database, history::HistoryDatabase::Access::Write);
    std::vector<history::RunRecord> runs;
    for (int round = 0; round < report::kMostChartPoints; ++round) {
        runs.push_back(runOf(round, rows));
        history.Record(runs.back());
    }

    // Read back: the history keeps no entry pages' outcomes yet, so the
    // report drawn is the run in hand's, with the chart of all twelve.
    const std::string domain = text::Utf8ToCp1250("żółw-sklep.pl");
    std::optional<report::ReportInput> fromHistory;
    const Figures read = timed([&] { fromHistory = report::ReportInputFromHistory(history, domain); });
    if (!fromHistory || fromHistory->chart.size() != runs.size())
        return 1;
    report::ReportInput input = report::ReportInputOfRun(runs.back());
    input.previous = runs[runs.size() - 2];
    for (const history::RunRecord& run : runs)
        input.chart.push_back(report::PointOf(run));

    std::string pdf;
    const Figures draw = timed([&] { pdf = report::ReportPdf(input); });
    const std::string target = QFile::encodeName(folder.filePath(QStringLiteral("raport.pdf"))).toStdString();
    const Figures whole = timed([&] { report::SaveReport(target, input); });
    const long long bytes = static_cast<long long>(QFileInfo(QFile::decodeName(target.c_str())).size());
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(QFile::decodeName(target.c_str()), keep);
    }
    std::printf("BENCH name=report rows=%d chart_points=%zu read_ms=%.1f/%.1f draw_ms=%.1f/%.1f "
                "whole_ms=%.1f/%.1f pdf_bytes=%lld (median/slowest of %d)\n",
                rows, input.chart.size(), read.median, read.slowest, draw.median, draw.slowest, whole.median,
                whole.slowest, bytes, kRounds);
    return 0;
}
