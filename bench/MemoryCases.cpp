// Peak memory. Each figure comes from a child run of this program (the
// child cases), so that nothing of the other cases counts; the child prints
// one "MEMORY key=value ..." line and the parent reports it.

#include "Cases.h"
#include "Measure.h"
#include "core/ResultColumns.h"
#include "core/ResultsCsv.h"
#include "net/Failures.h"
#include "toolkit/ListView.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Every directory of the endless kind streams a results page that never
// ends, one row per worker.
void memoryChild(int workers, bool endless)
{
    // The server and the workbench stay alive until the figures are printed, so what this process
    // holds for them counts in the peak as well.
    DirectoryServer server(endless ? 0 : 100);
    Workbench workbench;
    // The endless run has one row per worker, so 100 workers make the 100 rows that Memory names
    // in its text. The plain run has three rows per worker: 1000 workers go through 3000 rows, and
    // each worker's turn comes more than once on average.
    const RunFigures t = endless ? workbench.RunTrawlik(server, workers, workers, false, "blad-nieskonczone")
                                 : workbench.RunTrawlik(server, workers, 3 * workers, false);
    // VmHwmKiB is a high-water mark, so reading it after the run still gives the peak reached
    // during it. The key names are what memoryRuns and Memory look up; renaming one here loses
    // that figure in the parent.
    std::printf("MEMORY vmhwm_kib=%ld seconds=%.2f ok=%d body_too_large=%d\n", VmHwmKiB(), t.seconds, t.ok,
                t.bodyTooLarge);
}

// The peak RSS and the figures of one child run, as name=value pairs.
std::map<std::string, double> childFigures(const QString& childCase)
{
    // A new process for each call gives each case a high-water mark of its own. Within one process
    // the mark would carry over from whichever case ran before.
    QProcess child;
    // Has to come before start, because the modifier it installs runs while the child is being
    // launched.
    DieWithParent(child);
    // The child's stderr goes straight through to ours, while its stdout stays captured for the
    // search below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--case", childCase});
    // Blocks for up to 600000 ms, ten minutes, which is longer than the 300 s and 120 s limits the
    // child cases give RunList.
    child.waitForFinished(600000);
    const QByteArray out = child.readAllStandardOutput();
    std::map<std::string, double> figures;
    // The marker may stand anywhere in the output, so lines printed before it do no harm.
    const int at = out.indexOf("MEMORY ");
    // No marker gives an empty map, and what the child did print goes to stderr so that the reason
    // can be seen.
    if (at < 0) {
        std::fprintf(stderr, "%s said: %s\n", qPrintable(childCase), out.constData());
        return figures;
    }
    // 7 is the length of "MEMORY ". All the rest of the output is split, so this line has to be
    // the last thing a child prints on stdout. "MEMORY vmhwm_kib=2048 ok=3" becomes vmhwm_kib 2048
    // and ok 3.
    for (const QByteArray& pair : out.mid(at + 7).trimmed().split(' ')) {
        const QList<QByteArray> parts = pair.split('=');
        // A piece that does not split into exactly one name and one value is skipped.
        if (parts.size() == 2)
            figures[parts[0].toStdString()] = parts[1].toDouble();
    }
    return figures;
}

// The median peak RSS of child runs, and the figure named key of the last.
std::pair<double, double> memoryRuns(int repeat, const QString& childCase, const std::string& key)
{
    // Holds MiB, and only from the children that reported a peak; one that printed nothing adds no
    // value and does not pull the median down.
    std::vector<double> rss;
    double figure = NAN;
    // At least one run and at most two, whatever was asked for: repeat 0 gives one, repeat 5 gives
    // two.
    for (int r = 0; r < std::max(1, std::min(repeat, 2)); ++r) {
        const std::map<std::string, double> figures = childFigures(childCase);
        if (const auto kib = figures.find("vmhwm_kib"); kib != figures.end())
            rss.push_back(kib->second / 1024);
        // Overwritten in each round, so the last child alone decides: if it lacks the key the
        // result is NAN, even when the first one had it.
        const auto found = figures.find(key);
        figure = found == figures.end() ? NAN : found->second;
    }
    return {Median(rss), figure};
}

// Counts over the half-open range from..to, where a negative to means up to the last row. With 100
// rows, (form, 0, 50) looks at rows 0 to 49.
int rowsWithVerdict(const TForm1& form, int from = 0, int to = -1)
{
    int count = 0;
    for (int row = from; row < (to < 0 ? form.ListView1->RowCount() : to); ++row)
        count += form.ListView1->SubItem(row, core::kVerdictColumn) != core::kNotCheckedText;
    return count;
}

// Looks at the status column, where rowsWithVerdict looks at the verdict column, so the two counts
// are independent and need not add up to the number of rows.
int rowsStartingWith(const TForm1& form, std::string_view prefix)
{
    int count = 0;
    for (int row = 0; row < form.ListView1->RowCount(); ++row)
        count += form.ListView1->SubItem(row, core::kStatusColumn).starts_with(prefix);
    return count;
}

// True once the status has moved past both the untouched text and "Start...". A failure counts as
// reported too, so this says that a row is finished with, not that it was judged.
bool reported(const TForm1& form, int row)
{
    const std::string& status = form.ListView1->SubItem(row, core::kStatusColumn);
    return status != core::kNotCheckedText && status != "Start...";
}

} // namespace

void Memory(BenchContext& context)
{
    Report& report = context.report;
    // Just the median peak is used here; the "ok" figure that comes with it is dropped.
    const double rss = memoryRuns(context.options.repeat, "memory-child", "ok").first;
    report.Row("memory N=1000", Fmt("peak RSS %.1f MiB", rss));
    report.Machine("memory", {{"N", "1000"}, {"peak_rss_mib", Fmt("%.1f", rss)}});
    const auto [endlessRss, refused] = memoryRuns(context.options.repeat, "memory-endless-child", "body_too_large");
    report.Row("memory endless N=100",
               Fmt("peak RSS %.1f MiB, %.0f of 100 rows with a body-size failure", endlessRss, refused));
    report.Machine("memory_endless",
                   {{"N", "100"}, {"peak_rss_mib", Fmt("%.1f", endlessRss)}, {"body_size_rows", Fmt("%.0f", refused)}});
}

void MemoryChild() { memoryChild(1000, false); }

void MemoryEndlessChild() { memoryChild(100, true); }

void LongLinks(BenchContext& context)
{
    // One child run, with no median over repeats. The map is not const because operator[] inserts
    // missing names, so a figure the child did not print reads as 0 in the row below.
    auto f = childFigures("long-links-child");
    context.report.Row("long links N=20 R=100",
                       Fmt("peak RSS %.1f MiB, %.0f rows judged in %.1f s, results file %.1f MiB",
                           f["vmhwm_kib"] / 1024, f["ok"], f["seconds"], f["csv_bytes"] / 1048576));
    context.report.Machine("long_links", {{"N", "20"},
                                          {"R", "100"},
                                          {"peak_rss_mib", Fmt("%.1f", f["vmhwm_kib"] / 1024)},
                                          {"rows_judged", Fmt("%.0f", f["ok"])},
                                          {"csv_mib", Fmt("%.2f", f["csv_bytes"] / 1048576)},
                                          {"seconds", Fmt("%.1f", f["seconds"])}});
}

// 100 rows whose results pages carry one entry with a link that fills
// the page to just under the body limit, over 20 workers; then the
// results file's bytes.
void LongLinksChild()
{
    DirectoryServer server(0);
    Workbench workbench;
    TForm1 form;
    const double seconds = workbench.RunList(form, PlainList(server, 100, "blad-link-8mib"), 20, 300);
    // Built before the peak is read below, so the memory taken to assemble the results text is
    // part of vmhwm_kib. The size is that of the string; nothing is written to disk.
    const std::size_t csvBytes = core::ResultsCsv(form.RunData().ResultRows()).size();
    std::printf("MEMORY vmhwm_kib=%ld seconds=%.2f ok=%d csv_bytes=%zu\n", VmHwmKiB(), seconds, rowsWithVerdict(form),
                csvBytes);
}

void Waiting(BenchContext& context)
{
    auto f = childFigures("waiting-child");
    context.report.Row("waiting after 8 MiB N=50",
                       Fmt("RSS while waiting max %.1f MiB (median %.1f, %.0f samples), peak RSS "
                           "%.1f MiB",
                           f["wait_rss_max_kib"] / 1024, f["wait_rss_median_kib"] / 1024, f["samples"],
                           f["vmhwm_kib"] / 1024));
    context.report.Machine("waiting_after_pages",
                           {{"N", "50"},
                            {"wait_rss_max_mib", Fmt("%.1f", f["wait_rss_max_kib"] / 1024)},
                            {"wait_rss_median_mib", Fmt("%.1f", f["wait_rss_median_kib"] / 1024)},
                            {"samples", Fmt("%.0f", f["samples"])},
                            {"pages_judged", Fmt("%.0f", f["ok"])},
                            {"peak_rss_mib", Fmt("%.1f", f["vmhwm_kib"] / 1024)}});
}

// 50 workers each judge a results page of 8 MiB, then wait on a
// directory that stays silent for longer than the read limit: the
// resident memory while they wait, from the last page's report until
// the last silent directory's row is reported.
void WaitingChild()
{
    constexpr int kWorkers = 50;
    // 8 MiB less 4096 bytes, which is 8384512 bytes.
    DirectoryServer pages(0, Farm::Sessions, (8u << 20) - 4096);
    DirectoryServer slow(0, Farm::Sessions, kPageBytes, {"--fault-read-ms", "30000"});
    Workbench workbench;
    // The order of the two parts fixes the row numbers used below: rows 0 to 49 are the pages,
    // rows 50 to 99 the silent directories.
    const QByteArray list = PlainList(pages, kWorkers, "nie") + PlainList(slow, kWorkers, "blad-stall");
    std::vector<double> waiting;
    TForm1 form;
    // RunList calls this on the UI thread every 100 ms or so, which is why it can read the list
    // view directly. Each call adds at most one sample.
    const double seconds = workbench.RunList(form, list, kWorkers, 120, [&](TForm1& f, double t) {
        if (qEnvironmentVariableIsSet("TRAWLIK_BENCH_DEBUG")) {
            int pagesDone = 0, slowDone = 0;
            for (int row = 0; row < 2 * kWorkers; ++row)
                (row < kWorkers ? pagesDone : slowDone) += reported(f, row);
            std::fprintf(stderr, "%.1f s: RSS %ld KiB, %d pages and %d slow rows reported\n", t, VmRssKiB(), pagesDone,
                         slowDone);
        }
        // No sample until every page row has been reported; before that the memory still belongs
        // to fetching and judging.
        for (int row = 0; row < kWorkers; ++row)
            if (!reported(f, row))
                return;
        // One silent row still open is enough for a sample. Once all of them are reported the loop
        // runs through and later ticks add nothing.
        for (int row = kWorkers; row < 2 * kWorkers; ++row)
            if (!reported(f, row)) {
                waiting.push_back(double(VmRssKiB()));
                return;
            }
    });
    // Names the page rows that got no verdict, since a run with such rows did not have all its
    // workers go through a judged page first. It goes to stderr and so stays out of the MEMORY
    // line.
    for (int row = 0; row < kWorkers; ++row)
        if (form.ListView1->SubItem(row, core::kVerdictColumn) == core::kNotCheckedText)
            std::fprintf(stderr, "page row %d: %s\n", row, form.ListView1->SubItem(row, core::kStatusColumn).c_str());
    // max_element returns end() for an empty range, which must not be dereferenced; with no
    // samples the maximum is NAN, as the median is.
    const double max = waiting.empty() ? NAN : *std::max_element(waiting.begin(), waiting.end());
    // ok covers the page rows alone, so its full value is 50 and not 100. At one sample per 100
    // ms, samples=50 stands for about 5 s of waiting.
    std::printf("MEMORY vmhwm_kib=%ld wait_rss_max_kib=%.0f wait_rss_median_kib=%.0f samples=%zu seconds=%.2f "
                "ok=%d\n",
                VmHwmKiB(), max, Median(waiting), waiting.size(), seconds, rowsWithVerdict(form, 0, kWorkers));
}

void Budget(BenchContext& context)
{
    // As in LongLinks, a single child whose missing figures read as 0.
    auto f = childFigures("budget-child");
    context.report.Row("budget N=50 7.99 MiB",
                       Fmt("%.0f of 50 rows judged, %.0f with a body-size failure, peak RSS %.1f MiB, "
                           "%.1f s",
                           f["ok"], f["body_size_rows"], f["vmhwm_kib"] / 1024, f["seconds"]));
    context.report.Machine("budget", {{"N", "50"},
                                      {"page_mib", "7.99"},
                                      {"rows_judged", Fmt("%.0f", f["ok"])},
                                      {"body_size_rows", Fmt("%.0f", f["body_size_rows"])},
                                      {"peak_rss_mib", Fmt("%.1f", f["vmhwm_kib"] / 1024)},
                                      {"seconds", Fmt("%.1f", f["seconds"])}});
}

// 50 workers at once fetch results pages of 7.99 MiB, within the body
// limit each, and together beyond the shared budget for bodies.
void BudgetChild()
{
    constexpr int kWorkers = 50;
    // The product is cut down to whole bytes: 7.99 * 1048576 gives 8378122. Fifty such bodies come
    // to 399.5 MiB.
    DirectoryServer server(0, Farm::Sessions, std::size_t(7.99 * (1 << 20)));
    Workbench workbench;
    TForm1 form;
    const double seconds = workbench.RunList(form, PlainList(server, kWorkers), kWorkers, 300);
    // Judged rows and refused rows are counted separately, so a row that failed in some other way
    // shows up as a gap between their sum and 50.
    std::printf("MEMORY vmhwm_kib=%ld seconds=%.2f ok=%d body_size_rows=%d\n", VmHwmKiB(), seconds,
                rowsWithVerdict(form), rowsStartingWith(form, net::kBodyTooLargePrefix));
}
