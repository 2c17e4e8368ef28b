// Trawlik against curl's own parallel engine on the same farm: curl is what
// the same rows cost with no window at all.

#include "Cases.h"
#include "Measure.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The median over repeated runs of one figure: a member or a function of
// the run's figures.
template <typename Figure> double medianOf(const std::vector<RunFigures>& runs, Figure figure)
{
    std::vector<double> values;
    // std::invoke takes a pointer to a member as well as a lambda, so a stored figure and one
    // worked out from several go through the same code.
    for (const RunFigures& run : runs)
        values.push_back(std::invoke(figure, run));
    return Median(std::move(values));
}

// Runs one curl process over the same rows and counts the answers that look like real results
// pages. CPU times come out as differences of counters read before and after, because both
// counters also hold what earlier runs used.
RunFigures runCurl(Workbench& workbench, const DirectoryServer& server, int parallel, int rows)
{
    QByteArray config;
    // Every url is followed by an output of its own: curl pairs them in order, and a page without
    // one would land on standard output among the lines counted below.
    for (int i = 0; i < rows; ++i)
        config += "url = \"" + QByteArray::fromStdString(server.Address(i)) + "\"\noutput = \"/dev/null\"\n";
    const QString configPath = workbench.WriteFile(QStringLiteral("curl.cfg"), config);
    QProcess curl;
    DieWithParent(curl);
    // Standard output must hold nothing but the --write-out lines; anything curl says on standard
    // error stays out of the count.
    curl.setProcessChannelMode(QProcess::SeparateChannels);
    // --parallel-max is the worker count, so both sides may have the same number of rows under
    // way. --post302 keeps the request a POST when --location follows a 302, where curl would
    // otherwise go on with a GET.
    QStringList arguments {"--silent",
                           "--parallel",
                           "--parallel-immediate",
                           "--parallel-max",
                           QString::number(parallel),
                           "--location",
                           "--post302",
                           "--data",
                           QStringLiteral("keyword=%1&search=Szukaj").arg(QString::fromLatin1(kDomain)),
                           "--write-out",
                           "%{http_code} %{size_download}\\n",
                           "--config",
                           configPath};
    // The open farms never ask for their cookie back, so curl is spared the work of a jar there.
    if (server.Kind() == Farm::Sessions)
        arguments << "-b"
                  << ""
                  << "-c" << workbench.FilePath(QStringLiteral("curl-cookies.txt"));
    RunFigures figures;
    // RUSAGE_CHILDREN counts a child only once it has ended and been waited for. It holds the
    // curls of earlier runs too, hence the reading before the start.
    const double children0 = ProcessCpuSeconds(RUSAGE_CHILDREN);
    const double server0 = CpuSecondsOf(server.Pid());
    const auto start = Clock::now();
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForStarted(5000))
        qFatal("cannot start curl");
    QByteArray out;
    // Output is drained while curl runs, so that a full pipe cannot stall it: thousands of rows
    // write a line each. The wait is given up after 600 seconds.
    while (curl.state() != QProcess::NotRunning && SecondsSince(start) < 600) {
        curl.waitForReadyRead(100);
        out += curl.readAllStandardOutput();
    }
    curl.waitForFinished(1000);
    figures.seconds = SecondsSince(start);
    // Picks up what arrived between the last read in the loop and the end of the process.
    out += curl.readAllStandardOutput();
    // Has to come after the waiting above, since a curl not yet reaped adds nothing to this
    // counter.
    figures.processCpu = ProcessCpuSeconds(RUSAGE_CHILDREN) - children0;
    figures.serverCpu = CpuSecondsOf(server.Pid()) - server0;
    // A line such as "200 20480" splits into two parts and counts, as its size reaches 10000; "200
    // 700" does not. The empty piece after the last newline has one part and is passed over.
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // A results page of the padded size, not the short "session
        // expired" page that a missing cookie brings.
        if (parts.size() == 2 && parts[0] == "200" && parts[1].toInt() >= kPageBytes / 2)
            ++figures.ok;
    }
    return figures;
}

// Measures one farm at one worker count and reports two lines, throughput and the responsiveness
// of the UI thread, both from the same Trawlik runs.
void efficiencyAt(BenchContext& context, const DirectoryServer& server, int workers)
{
    const int repeat = context.options.repeat;
    Report& report = context.report;
    const std::string farm = FarmName(server.Kind());
    const int rows = 20 * workers;
    // Twenty rows a worker, each taken as three waits of 100 ms: 20 * 3 * 0.100 = 6 s, whatever
    // the worker count. The 0.100 must stay equal to the latency that Efficiency() gives the
    // server and to L_ms below.
    const double ideal = std::ceil(double(rows) / workers) * 3 * 0.100;
    std::vector<RunFigures> trawlik, curl;
    // The two take turns, so a slow spell of the machine tends to fall on both and not on one
    // alone.
    for (int r = 0; r < repeat; ++r) {
        trawlik.push_back(context.workbench.RunTrawlik(server, workers, rows, true));
        // With curl skipped, a default RunFigures keeps the list as long as Trawlik's, because
        // back() below needs an element. The curl columns and the ratio then mean nothing.
        curl.push_back(context.options.skipCurl ? RunFigures {} : runCurl(context.workbench, server, workers, rows));
    }
    // Efficiency is ideal over measured: 7.5 s against an ideal of 6 s gives 0.8. The ratio is one
    // of times, so above 1 Trawlik was the slower.
    const double t = medianOf(trawlik, &RunFigures::seconds), c = medianOf(curl, &RunFigures::seconds);
    report.Row("efficiency " + farm + " N=" + std::to_string(workers),
               Fmt("ideal %.2f s, Trawlik %.2f s (eff %.3f, %.2f CPU-s), curl %.2f s (eff %.3f, %.2f CPU-s), "
                   "Trawlik/curl %.3f",
                   ideal, t, ideal / t, medianOf(trawlik, &RunFigures::processCpu), c, ideal / c,
                   medianOf(curl, &RunFigures::processCpu), t / c));
    // Times are medians over the runs, but the two ok counts come from the last run alone.
    report.Machine("efficiency", {{"farm", farm},
                                  {"N", std::to_string(workers)},
                                  {"R", std::to_string(rows)},
                                  {"L_ms", "100"},
                                  {"ideal_s", Fmt("%.3f", ideal)},
                                  {"trawlik_s", Fmt("%.3f", t)},
                                  {"efficiency", Fmt("%.3f", ideal / t)},
                                  {"curl_s", Fmt("%.3f", c)},
                                  {"curl_efficiency", Fmt("%.3f", ideal / c)},
                                  {"ratio_trawlik_curl", Fmt("%.3f", t / c)},
                                  {"trawlik_ok", std::to_string(trawlik.back().ok)},
                                  {"curl_ok", std::to_string(curl.back().ok)},
                                  {"trawlik_cpu_s", Fmt("%.2f", medianOf(trawlik, &RunFigures::processCpu))},
                                  {"trawlik_ui_cpu_s", Fmt("%.2f", medianOf(trawlik, &RunFigures::uiCpu))},
                                  {"trawlik_server_cpu_s", Fmt("%.2f", medianOf(trawlik, &RunFigures::serverCpu))},
                                  {"curl_cpu_s", Fmt("%.2f", medianOf(curl, &RunFigures::processCpu))},
                                  {"curl_server_cpu_s", Fmt("%.2f", medianOf(curl, &RunFigures::serverCpu))},
                                  {"runs", std::to_string(repeat)}});
    const double late = medianOf(trawlik, &RunFigures::maxLateMs);
    const double p99 = medianOf(trawlik, &RunFigures::p99LateMs);
    // The median hides a single bad run: with maxima of 5, 7 and 40 ms, late is 7 and worst is 40.
    // Dereferencing the result needs at least one run, so repeat must not be 0.
    const double worst = std::max_element(trawlik.begin(), trawlik.end(), [](const auto& a, const auto& b) {
                             return a.maxLateMs < b.maxLateMs;
                         })->maxLateMs;
    // Seconds of UI CPU become microseconds a row: 0.5 s over 2000 rows is 250.
    const double uiPerRow = medianOf(trawlik, [rows](const RunFigures& run) { return run.uiCpu / rows * 1e6; });
    const double step = medianOf(trawlik, &RunFigures::maxStepMs);
    const double startMs = medianOf(trawlik, &RunFigures::startMs);
    const double prepareMs = medianOf(trawlik, &RunFigures::prepareMs);
    report.Row("ui " + farm + " N=" + std::to_string(workers),
               Fmt("max late %.1f ms, p99 late %.1f ms, UI CPU %.1f us/row, longest UI step %.2f ms, "
                   "Start %.1f ms (threads ready %.0f ms after the count was typed)",
                   late, p99, uiPerRow, step, startMs, prepareMs));
    report.Machine("ui_responsiveness", {{"farm", farm},
                                         {"N", std::to_string(workers)},
                                         {"max_late_ms", Fmt("%.1f", late)},
                                         {"p99_late_ms", Fmt("%.1f", p99)},
                                         {"worst_max_late_ms", Fmt("%.1f", worst)},
                                         {"ui_cpu_us_per_row", Fmt("%.1f", uiPerRow)},
                                         {"longest_ui_step_ms", Fmt("%.2f", step)},
                                         {"start_ms", Fmt("%.1f", startMs)},
                                         {"threads_ready_ms", Fmt("%.1f", prepareMs)}});
}

} // namespace

void Efficiency(BenchContext& context)
{
    for (const Farm farm : context.options.farms) {
        // One server lasts through all worker counts of its farm and is gone before the next
        // farm's starts, so two never compete for the processor.
        DirectoryServer server(100, farm);
        for (int workers : context.options.workerCounts)
            efficiencyAt(context, server, workers);
    }
}

// Rows a second when the farm answers at once: the processor is the
// limit, so CPU per row is the figure that tells.
void ZeroLatency(BenchContext& context)
{
    Report& report = context.report;
    for (const Farm farm : context.options.farms) {
        DirectoryServer server(0, farm);
        // The open farm takes the load of the throughput runs; the one
        // with sessions keeps curl's jar small enough to finish.
        const int workers = farm == Farm::Sessions ? 10 : 100;
        // Worker and row counts are fixed per farm here; the worker counts of the command line
        // play no part.
        const int rows = farm == Farm::Sessions ? 5000 : 30000;
        std::vector<RunFigures> trawlik, curl;
        for (int r = 0; r < context.options.repeat; ++r) {
            trawlik.push_back(context.workbench.RunTrawlik(server, workers, rows, false));
            curl.push_back(context.options.skipCurl ? RunFigures {}
                                                    : runCurl(context.workbench, server, workers, rows));
        }
        // The rate is taken for each run and the median afterwards: 30000 rows in 12 s is 2500
        // rows a second.
        const auto rowsPerSecond = [rows](const RunFigures& run) { return rows / run.seconds; };
        const auto cpuPerRow = [rows](const RunFigures& run) { return run.processCpu / rows * 1e6; };
        const auto uiPerRow = [rows](const RunFigures& run) { return run.uiCpu / rows * 1e6; };
        // These are rates, not times, so t / c above 1 means Trawlik was the faster, the reverse
        // of the ratio in efficiencyAt(). The CPU ratio still reads the other way: above 1,
        // Trawlik spent more a row.
        const double t = medianOf(trawlik, rowsPerSecond), c = medianOf(curl, rowsPerSecond);
        const double tCpu = medianOf(trawlik, cpuPerRow), cCpu = medianOf(curl, cpuPerRow);
        report.Row(std::string("zero latency ") + FarmName(farm) + " N=" + std::to_string(workers),
                   Fmt("Trawlik %.0f rows/s (%.0f us CPU/row, UI %.0f), curl %.0f rows/s (%.0f us CPU/row), "
                       "ratio %.3f, CPU ratio %.2f",
                       t, tCpu, medianOf(trawlik, uiPerRow), c, cCpu, t / c, tCpu / cCpu));
        report.Machine("zero_latency",
                       {{"farm", FarmName(farm)},
                        {"N", std::to_string(workers)},
                        {"R", std::to_string(rows)},
                        {"trawlik_rows_s", Fmt("%.0f", t)},
                        {"curl_rows_s", Fmt("%.0f", c)},
                        {"ratio", Fmt("%.3f", t / c)},
                        {"trawlik_cpu_us_row", Fmt("%.0f", tCpu)},
                        {"trawlik_ui_cpu_us_row", Fmt("%.0f", medianOf(trawlik, uiPerRow))},
                        {"curl_cpu_us_row", Fmt("%.0f", cCpu)},
                        {"cpu_ratio", Fmt("%.2f", tCpu / cCpu)},
                        {"trawlik_ok", std::to_string(trawlik.back().ok)},
                        {"curl_ok", std::to_string(curl.back().ok)},
                        {"trawlik_server_cpu_s", Fmt("%.2f", medianOf(trawlik, &RunFigures::serverCpu))},
                        {"curl_server_cpu_s", Fmt("%.2f", medianOf(curl, &RunFigures::serverCpu))}});
    }
}
