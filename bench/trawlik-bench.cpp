// trawlik-bench: the real main window (offscreen, or on the display that
// bench/run gives it) with real workers and real libcurl against the loopback
// directory server in its own process, next to curl's own parallel engine on
// the same farm. Prints one table and one "BENCH name=... key=value" line per
// case. Not a test: nothing is asserted.

#include "core/PageDecoding.h"
#include "core/ResultColumns.h"
#include "core/ResultsCsv.h"
#include "directory-server/DirectoryServerProcess.h"
#include "mainwindow/ResultsFile.h"
#include "mainwindow/Unit1.h"
#include "net/ClientSettings.h"
#include "net/Failures.h"
#include "net/HttpClient.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"
#include "toolkit/SystemThreads.h"

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <iconv.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Typed into the form by RunTrawlik, RunOneRow and RunList, and posted as the keyword by RunCurl,
// so both sides search for the same thing. It is plain ASCII, so QString::fromLatin1 loses
// nothing.
constexpr char kDomain[] = "moja-firma.pl";
// The default page padding of DirectoryServer. RunCurl also derives its threshold from it: an
// answer counts as a results page from half of this, 10000 bytes, so both move together when it
// changes.
constexpr int kPageBytes = 20000;
// The most a page's body can hold once the client has read it; the longest
// entry link a page can carry follows from it.
const std::size_t kBodyLimit = net::ClientSettings {}.maxBodyBytes;
// Pages for the decoding case: one of letters the code page lacks, and one
// for each charset a server may name.
constexpr std::size_t kLackingLetterPageBytes = 64u << 20;
// A lower bound, not the exact size of the body: InCharset appends whole converted pieces until it
// has reached at least this much.
constexpr std::size_t kCharsetPageBytes = 16u << 20;

// Measured on the steady clock, so that setting the system time during a run cannot bend a figure.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU time of the calling thread alone. Called on the UI thread it gives that thread's share
// without the workers', and time spent asleep in the event loop adds nothing. Only differences
// between two readings mean anything here.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// User plus system time. With RUSAGE_SELF it covers all threads of this process; with
// RUSAGE_CHILDREN only children that have ended and been waited for, which is why RunCurl takes
// its second reading after curl has finished.
double processCpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// utime + stime of another process, from /proc.
double cpuSecondsOf(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses, so counting fields from the front would go wrong. The last ')' is the one place
    // where the plain fields surely begin.
    const auto paren = text.rfind(')');
    if (paren == std::string::npos)
        return 0;
    // Skips the ')' and the space after it, so that the first word read is field 3, the process
    // state.
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    double ticks = 0;
    // The count starts at 3 to match the field numbers of proc(5), where utime is 14 and stime 15.
    // Fields are read as text because the state is a letter, and only the two wanted ones are
    // converted.
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stod(field);
        if (i == 15)
            break;
    }
    // The kernel counts in clock ticks: at 100 ticks a second, 250 ticks give 2.5 s. Short spans
    // are therefore coarse, with steps of 10 ms at that rate.
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The peak resident memory of this process so far. It stays up after memory is given back, so one
// big case would hide every later one; that is why the memory cases each run in a child process.
// Returns -1 when the line is not found.
long vmHwmKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    // std::stol skips the blanks before the number and stops at the unit behind it, so the rest of
    // the line needs no trimming.
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The resident memory at this moment, which can fall again, unlike the peak. WaitingChild samples
// it to see what is still held once the pages have been judged.
long vmRssKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Takes its own copy because it sorts. Of 3 values it returns the middle one, of 4 the mean of the
// second and third. No values give NAN, which prints as such and cannot be taken for a measured
// zero.
double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A child process that dies with us, so that none outlives a crashed run.
void dieWithParent(QProcess& process)
{
    // The modifier runs in the child between fork and exec, and the setting survives the exec. It
    // has to be installed before start(); on a process already running it would do nothing.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The farm with sessions: results pages need the search's cookie, so curl
// must keep a cookie jar, which grows with every directory. The open farm
// sets the cookie and never asks for it, and ends every connection after its
// answer, as many real directories do. The open farm with keep-alive keeps
// connections that a request asks to keep: curl's HTTP/1.1 requests then
// share one connection a row, where the HTTP/1.0 posts of a search each need
// their own.
enum class Farm { Sessions, Open, OpenKeepAlive };

// These names serve both as values of --farm and as the farm= field of the BENCH lines. farmsNamed
// compares against them, so renaming one here changes the option and the output together.
const char* farmName(Farm farm)
{
    switch (farm) {
    case Farm::Open:
        return "open";
    case Farm::OpenKeepAlive:
        return "open-keep-alive";
    case Farm::Sessions:
        break;
    }
    return "sessions";
}

// "both" means the open farm and the one with sessions; keep-alive runs only when named. An
// unknown name gives nullopt, on which main falls through its option branches to the usage text.
std::optional<std::vector<Farm>> farmsNamed(const std::string& name)
{
    if (name == "both")
        return std::vector<Farm> {Farm::Open, Farm::Sessions};
    for (const Farm farm : {Farm::Open, Farm::OpenKeepAlive, Farm::Sessions})
        if (name == farmName(farm))
            return std::vector<Farm> {farm};
    return std::nullopt;
}

// The farm of every case: directories kat-0, kat-1, ... with padded pages.
class DirectoryServer {
public:
    // Returns only once the server process has started, so Port, Pid and Address can be used at
    // once; a failed start ends the whole program, since no case means anything without a farm.
    // The entries in extra go to the server after the common options.
    explicit DirectoryServer(int latencyMs, Farm farm = Farm::Sessions, std::size_t pageBytes = kPageBytes,
                             const QStringList& extra = {})
        : m_farm(farm)
    {
        QStringList options {"--latency-ms", QString::number(latencyMs), "--page-bytes", QString::number(pageBytes)};
        options << extra;
        // The two switches build the three farms: Sessions gets neither, OpenKeepAlive only
        // --no-session, and Open both --no-session and --close.
        if (farm != Farm::Sessions)
            options << "--no-session";
        if (farm == Farm::Open)
            options << "--close";
        if (!m_process.Start(options))
            qFatal("cannot start the directory server");
    }
    Farm Kind() const { return m_farm; }
    int Port() const { return m_process.Port(); }
    qint64 Pid() const { return m_process.Pid(); }
    // A directory of the farm; another directory names one of the server's
    // faults ("blad-nieskonczone"), numbered so that every row has its own.
    std::string Address(int i, const std::string& directory = "kat") const
    {
        // Joins the directory kind and the number with a dash: Address(3) names kat-3, Address(3,
        // "nie") names nie-3. The code that writes address lists adds the closing slash itself.
        return m_process.Address(QByteArray::fromStdString(directory) + "-" + QByteArray::number(i)).toStdString();
    }

private:
    // Kept so that RunCurl can tell whether it needs a cookie jar and EfficiencyAt can label its
    // rows.
    Farm m_farm;
    DirectoryServerProcess m_process;
};

// What one run cost. RunTrawlik fills every member, though the lateness ones stay 0 unless it
// watches the UI; RunCurl fills only seconds, ok, processCpu and serverCpu. With --skip-curl a
// default object takes curl's place, so the curl columns and ratios then hold no measurement.
struct RunFigures {
    double seconds = 0;
    int ok = 0; // rows with a 200 results page and a verdict
    int bodyTooLarge = 0; // rows whose answer body was refused for its size
    double uiCpu = 0; // UI thread CPU seconds over the run
    double processCpu = 0; // this process
    double serverCpu = 0;
    double maxLateMs = 0;
    double p99LateMs = 0;
    double maxStepMs = 0; // the longest single UI event
    double startMs = 0; // Start's handler, wall time
    double prepareMs = 0; // from typing the count until its threads were ready
};

// The median over repeated runs of one figure: a member or a function of
// the run's figures.
template <typename Figure> double medianOf(const std::vector<RunFigures>& runs, Figure figure)
{
    // std::invoke treats a pointer to member and a callable alike, so callers can ask for
    // &RunFigures::seconds or pass a lambda that derives a figure, such as rows per second, from
    // each run before the median is taken.
    std::vector<double> values;
    for (const RunFigures& run : runs)
        values.push_back(std::invoke(figure, run));
    return median(std::move(values));
}

// Times every event the UI thread handles, so that one long step shows.
class BenchApplication : public toolkit::TApplication {
public:
    using TApplication::TApplication;
    // Measures CPU time, not wall time, so a handler that merely waits or loses the processor does
    // not look long. An event delivered from within another handler passes through here as well,
    // and its time is also part of the outer one's.
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!recording)
            return TApplication::notify(receiver, event);
        const double start = threadCpuSeconds();
        const bool handled = TApplication::notify(receiver, event);
        longestStep = std::max(longestStep, threadCpuSeconds() - start);
        return handled;
    }
    // Switched on just before Start is clicked and off when the run has ended, with longestStep
    // set to 0 first. Loading the list and showing the form therefore never count as the longest
    // step of a run.
    bool recording = false;
    double longestStep = 0;
};

// The unchecked cast holds because main creates a BenchApplication as the only application object;
// it must exist before the first run.
BenchApplication* benchApp() { return static_cast<BenchApplication*>(QCoreApplication::instance()); }

// Runs the cases and collects their figures. A case typically writes a list file, sets m_picked,
// lets a real form load it, and adds one Row and one Machine entry per result; PrintTable shows
// them at the end. The constructor needs the application object, and its file chooser captures
// this, so a Bench has to outlive every form that opens a file.
class Bench {
public:
    explicit Bench(int repeat) : m_repeat(repeat)
    {
        // Both sinks write to stderr, so that a message raised during a run shows next to the
        // progress lines and stays out of stdout, which carries the table and the figures the
        // parent process parses.
        toolkit::SetMessageSink(
            [](const toolkit::MessageRecord& r) { std::fprintf(stderr, "message box: %s\n", qPrintable(r.text)); });
        toolkit::TApplication::Instance()->SetErrorSink([](const QString&, const QString& message) {
            std::fprintf(stderr, "error box: %s\n", qPrintable(message));
        });
        // The load handlers of the form get their file from here. Each case must therefore set
        // m_picked before it calls Wgrajadresy1Click or ImportzOrbisk1Click, or the form would
        // load the file of the case before.
        toolkit::TOpenDialog::SetChooser([this] { return m_picked; });
    }

    // An existing file of that name is overwritten, so repeated runs can use one name. A write
    // that comes up short ends the program, because a truncated list would quietly make a run look
    // faster.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Writes one address a line, each closed with a slash: rows = 2 gives the lines for kat-0 and
    // kat-1. Every row has its own directory, so no two workers ask for the same one.
    QString PlainList(const DirectoryServer& server, int rows, const QString& name,
                      const std::string& directory = "kat")
    {
        QByteArray bytes;
        for (int i = 0; i < rows; ++i)
            bytes += QByteArray::fromStdString(server.Address(i, directory)) + "/\n";
        return WriteFile(name, bytes);
    }

    // One complete run through the window: load the list, type domain and worker count, wait for
    // the prepared threads, click Start, and handle events until no worker is active. watchUi adds
    // a 10 ms timer that measures lateness; the timer costs UI time itself, so the zero-latency
    // runs go without it.
    RunFigures RunTrawlik(const DirectoryServer& server, int workers, int rows, bool watchUi,
                          const std::string& directory = "kat")
    {
        // Has to come before Wgrajadresy1Click, which receives the path through the chooser.
        m_picked = PlainList(server, rows, QStringLiteral("run.txt"), directory);
        TForm1 form;
        form.show();
        form.Wgrajadresy1Click();
        form.LabeledEdit1->SetText(QString::fromLatin1(kDomain));
        const auto typed = Clock::now();
        form.LabeledEdit2->SetText(QString::number(workers));
        // Lets the form act on the typed count before the wait below begins, as that wait only
        // sleeps and handles no events.
        QCoreApplication::processEvents();
        // A user takes far longer than this to go from the count to Start.
        const int ready = std::min(workers, toolkit::SystemThreads::MaxReady);
        // Waits for as many idle threads as the pool keeps ready, at most MaxReady, so a larger
        // worker count does not wait for threads that will not come. After 2 s the run starts
        // regardless, and prepareMs then reads about 2000.
        while (toolkit::SystemThreads::CountOf(toolkit::TThreadPriority::Lower).waiting < ready
               && secondsSince(typed) < 2.0)
            QThread::msleep(1);
        const double prepareMs = secondsSince(typed) * 1000;

        std::vector<double> lateness;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        Clock::time_point last;
        Clock::time_point start;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            // A tick is due 10 ms after the one before: if 35 ms have passed, it is 25 ms late. A
            // tick that comes early counts as 0. As last moves on with every tick, one long stall
            // is counted once and not carried into the following ticks.
            const double late = std::chrono::duration<double, std::milli>(now - last).count() - 10.0;
            lateness.push_back(std::max(0.0, late));
            if (late > 20 && qEnvironmentVariableIsSet("TRAWLIK_BENCH_DEBUG"))
                std::fprintf(stderr, "late %.1f ms at %.3f s, %d workers\n", late, secondsSince(start),
                             form.ActiveWorkerCount);
            last = now;
        });

        RunFigures figures;
        figures.prepareMs = prepareMs;
        // The base readings come after loading and thread preparation, so the differences taken at
        // the end cover the run alone.
        const double ui0 = threadCpuSeconds();
        const double proc0 = processCpuSeconds(RUSAGE_SELF);
        const double server0 = cpuSecondsOf(server.Pid());
        benchApp()->longestStep = 0;
        benchApp()->recording = true;
        start = Clock::now();
        if (watchUi) {
            // Without this the first tick would be measured from an unset time; this way it also
            // shows how long the Start handler held up the event loop.
            last = start;
            ticker.start();
        }
        // click() runs the handler before it returns, so the time up to the next line is what a
        // user would feel as a frozen window. The loop below ends at once if no worker is active
        // by then.
        form.Button1->click();
        figures.startMs = secondsSince(start) * 1000;
        if (qEnvironmentVariableIsSet("TRAWLIK_BENCH_DEBUG"))
            std::fprintf(stderr, "threads ready after %.1f ms; Start took %.1f ms (%.1f ms UI CPU)\n", prepareMs,
                         figures.startMs, (threadCpuSeconds() - ui0) * 1000);
        // WaitForMoreEvents sleeps between events instead of spinning, which would charge the idle
        // UI thread with CPU time. The 600 s limit is looked at whenever a batch of events has
        // been handled.
        while (form.ActiveWorkerCount > 0 && secondsSince(start) < 600)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The time is taken first, before the timer is stopped and /proc is read, so that this
        // bookkeeping does not count as part of the run.
        figures.seconds = secondsSince(start);
        ticker.stop();
        benchApp()->recording = false;
        figures.uiCpu = threadCpuSeconds() - ui0;
        figures.processCpu = processCpuSeconds(RUSAGE_SELF) - proc0;
        figures.serverCpu = cpuSecondsOf(server.Pid()) - server0;
        figures.maxStepMs = benchApp()->longestStep * 1000;
        if (!lateness.empty()) {
            std::sort(lateness.begin(), lateness.end());
            figures.maxLateMs = lateness.back();
            // The position is 99% of the count, rounded down and kept inside the vector: of 200
            // sorted samples it takes index 198, of a single sample index 0.
            figures.p99LateMs = lateness[std::min(lateness.size() - 1, size_t(double(lateness.size()) * 0.99))];
        }
        // Read from the visible list, as a user would see it. A row counts as ok only with both
        // the 200 status and a verdict; "---" is the mark of a column not yet filled. Rows refused
        // for the size of their body are recognised by the start of their status.
        for (int row = 0; row < form.ListView1->RowCount(); ++row) {
            const std::string& status = form.ListView1->SubItem(row, core::kStatusColumn);
            if (status == "HTTP/1.1 200 OK" && form.ListView1->SubItem(row, core::kVerdictColumn) != "---")
                ++figures.ok;
            if (status.starts_with(net::kBodyTooLargePrefix))
                ++figures.bodyTooLarge;
        }
        return figures;
    }

    // Lets one curl process post the same search to the same directories, with as many transfers
    // at a time as Trawlik has workers. Its figures fill the same struct, so both sides go through
    // the same medians.
    RunFigures RunCurl(const DirectoryServer& server, int parallel, int rows)
    {
        QByteArray config;
        // Each url is paired with an output line of its own. Without it the page bodies would land
        // on stdout among the --write-out lines that are counted below.
        for (int i = 0; i < rows; ++i)
            config += "url = \"" + QByteArray::fromStdString(server.Address(i)) + "\"\noutput = \"/dev/null\"\n";
        const QString configPath = WriteFile(QStringLiteral("curl.cfg"), config);
        QProcess curl;
        dieWithParent(curl);
        curl.setProcessChannelMode(QProcess::SeparateChannels);
        // --location follows the redirect after the search and --post302 keeps the request a POST
        // when it does. --parallel-immediate makes curl open new connections at once instead of
        // waiting to share one. The doubled backslash leaves the \n for curl to interpret.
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
        // Only the farm with sessions asks for the cookie back, so the open farms run without a
        // jar and its cost stays out of their figures.
        if (server.Kind() == Farm::Sessions)
            arguments << "-b"
                      << ""
                      << "-c" << m_dir.filePath(QStringLiteral("curl-cookies.txt"));
        RunFigures figures;
        // Children that ended earlier are already in this total; taking the difference leaves only
        // the curl run measured here.
        const double children0 = processCpuSeconds(RUSAGE_CHILDREN);
        const double server0 = cpuSecondsOf(server.Pid());
        const auto start = Clock::now();
        curl.start(QStringLiteral("curl"), arguments);
        if (!curl.waitForStarted(5000))
            qFatal("cannot start curl");
        QByteArray out;
        // Collects output in slices of at most 100 ms, so that the pipe is emptied while curl runs
        // and the 600 s limit is still checked when curl prints nothing.
        while (curl.state() != QProcess::NotRunning && secondsSince(start) < 600) {
            curl.waitForReadyRead(100);
            out += curl.readAllStandardOutput();
        }
        curl.waitForFinished(1000);
        figures.seconds = secondsSince(start);
        // Picks up what arrived between the last read in the loop and the end of the process;
        // without it the last rows could be missing from ok.
        out += curl.readAllStandardOutput();
        figures.processCpu = processCpuSeconds(RUSAGE_CHILDREN) - children0;
        figures.serverCpu = cpuSecondsOf(server.Pid()) - server0;
        // A line such as "200 20480" counts, "200 512" does not, since 512 is below 10000. The
        // empty piece after the last newline has one part only and falls out by itself.
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            // A results page of the padded size, not the short "session
            // expired" page that a missing cookie brings.
            if (parts.size() == 2 && parts[0] == "200" && parts[1].toInt() >= kPageBytes / 2)
                ++figures.ok;
        }
        return figures;
    }

    // One server per farm serves all worker counts and goes away with the loop body, before the
    // next farm starts. The 100 ms latency given here is the one EfficiencyAt builds its ideal
    // time on, so the two have to change together.
    void Efficiency(const std::vector<int>& workerCounts, const std::vector<Farm>& farms)
    {
        for (const Farm farm : farms) {
            DirectoryServer server(100, farm);
            for (int workers : workerCounts)
                EfficiencyAt(server, workers);
        }
    }

    void EfficiencyAt(const DirectoryServer& server, int workers)
    {
        const std::string farm = farmName(server.Kind());
        const int rows = 20 * workers;
        // The time if nothing but the server's latency cost anything: each worker handles 20 rows
        // one after another, and a row takes three answers of 0.1 s. That gives 20 * 3 * 0.1 = 6 s
        // for every worker count, so the figures for different N can be compared directly.
        const double ideal = std::ceil(double(rows) / workers) * 3 * 0.100;
        std::vector<RunFigures> trawlik, curl;
        // Trawlik and curl take turns within each round, so a slow change in the machine's load
        // touches both sides and not only the one measured last.
        for (int r = 0; r < m_repeat; ++r) {
            trawlik.push_back(RunTrawlik(server, workers, rows, true));
            curl.push_back(skipCurl ? RunFigures {} : RunCurl(server, workers, rows));
        }
        // The printed efficiency is ideal / measured: 7.5 s against the ideal 6 s gives 0.800. The
        // Trawlik/curl ratio is one of times, so below 1 means Trawlik was faster.
        const double t = medianOf(trawlik, &RunFigures::seconds), c = medianOf(curl, &RunFigures::seconds);
        Row("efficiency " + farm + " N=" + std::to_string(workers),
            Fmt("ideal %.2f s, Trawlik %.2f s (eff %.3f, %.2f CPU-s), curl %.2f s (eff %.3f, %.2f CPU-s), "
                "Trawlik/curl %.3f",
                ideal, t, ideal / t, medianOf(trawlik, &RunFigures::processCpu), c, ideal / c,
                medianOf(curl, &RunFigures::processCpu), t / c));
        // The two ok counts come from the last run only, while the times and CPU figures are
        // medians. An ok below R warns that rows failed and that the time does not describe a full
        // run.
        Machine("efficiency", {{"farm", farm},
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
                               {"runs", std::to_string(m_repeat)}});
        const double late = medianOf(trawlik, &RunFigures::maxLateMs);
        const double p99 = medianOf(trawlik, &RunFigures::p99LateMs);
        // The worst lateness of all repeats, next to late, which is the median of each run's
        // maximum. The iterator is valid because main keeps the repeat count at 1 or more.
        const double worst = std::max_element(trawlik.begin(), trawlik.end(), [](const auto& a, const auto& b) {
                                 return a.maxLateMs < b.maxLateMs;
                             })->maxLateMs;
        // Microseconds of UI CPU per row: 0.4 s over 2000 rows is 200 us.
        const double uiPerRow = medianOf(trawlik, [rows](const RunFigures& run) { return run.uiCpu / rows * 1e6; });
        const double step = medianOf(trawlik, &RunFigures::maxStepMs);
        const double startMs = medianOf(trawlik, &RunFigures::startMs);
        const double prepareMs = medianOf(trawlik, &RunFigures::prepareMs);
        Row("ui " + farm + " N=" + std::to_string(workers),
            Fmt("max late %.1f ms, p99 late %.1f ms, UI CPU %.1f us/row, longest UI step %.2f ms, "
                "Start %.1f ms (threads ready %.0f ms after the count was typed)",
                late, p99, uiPerRow, step, startMs, prepareMs));
        Machine("ui_responsiveness", {{"farm", farm},
                                      {"N", std::to_string(workers)},
                                      {"max_late_ms", Fmt("%.1f", late)},
                                      {"p99_late_ms", Fmt("%.1f", p99)},
                                      {"worst_max_late_ms", Fmt("%.1f", worst)},
                                      {"ui_cpu_us_per_row", Fmt("%.1f", uiPerRow)},
                                      {"longest_ui_step_ms", Fmt("%.2f", step)},
                                      {"start_ms", Fmt("%.1f", startMs)},
                                      {"threads_ready_ms", Fmt("%.1f", prepareMs)}});
    }

    // Rows a second when the farm answers at once: the processor is the
    // limit, so CPU per row is the figure that tells.
    void ZeroLatency(const std::vector<Farm>& farms)
    {
        for (const Farm farm : farms) {
            DirectoryServer server(0, farm);
            // The open farm takes the load of the throughput runs; the one
            // with sessions keeps curl's jar small enough to finish.
            const int workers = farm == Farm::Sessions ? 10 : 100;
            // The farms run different row counts, so only rates and costs per row are comparable
            // between them, not total times.
            const int rows = farm == Farm::Sessions ? 5000 : 30000;
            std::vector<RunFigures> trawlik, curl;
            for (int r = 0; r < m_repeat; ++r) {
                trawlik.push_back(RunTrawlik(server, workers, rows, false));
                curl.push_back(skipCurl ? RunFigures {} : RunCurl(server, workers, rows));
            }
            // The rates are worked out per run and the median taken afterwards. 5000 rows in 2.5 s
            // are 2000 rows/s; here a higher ratio to curl is better, the reverse of the time
            // ratio in EfficiencyAt.
            const auto rowsPerSecond = [rows](const RunFigures& run) { return rows / run.seconds; };
            const auto cpuPerRow = [rows](const RunFigures& run) { return run.processCpu / rows * 1e6; };
            const auto uiPerRow = [rows](const RunFigures& run) { return run.uiCpu / rows * 1e6; };
            const double t = medianOf(trawlik, rowsPerSecond), c = medianOf(curl, rowsPerSecond);
            const double tCpu = medianOf(trawlik, cpuPerRow), cCpu = medianOf(curl, cpuPerRow);
            Row(std::string("zero latency ") + farmName(farm) + " N=" + std::to_string(workers),
                Fmt("Trawlik %.0f rows/s (%.0f us CPU/row, UI %.0f), curl %.0f rows/s (%.0f us CPU/row), "
                    "ratio %.3f, CPU ratio %.2f",
                    t, tCpu, medianOf(trawlik, uiPerRow), c, cCpu, t / c, tCpu / cCpu));
            Machine("zero_latency", {{"farm", farmName(farm)},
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

    // Loads lists of 10000 and 100000 lines in both formats. The ratio of the two times is the
    // figure to watch: about 10 means that the time grows in step with the lines, and a much
    // larger one that some step costs more the longer the list already is.
    void ListLoad()
    {
        std::map<std::string, double> times;
        std::map<std::string, int> rowsLoaded;
        int lastRows = 0;
        for (const bool orbisk : {false, true}) {
            for (const int lines : {10000, 100000}) {
                QByteArray bytes;
                for (int i = 0; i < lines; ++i) {
                    if (orbisk)
                        bytes += "127.0.0.1:8080/kat-" + QByteArray::number(i)
                                 + (i % 10 == 9 ? "\tphpLD\n" : "\tSEOKatalog\n");
                    else
                        bytes += "http://127.0.0.1:8080/kat-" + QByteArray::number(i) + "/\n";
                }
                m_picked = WriteFile(QStringLiteral("load-%1-%2.txt").arg(orbisk).arg(lines), bytes);
                std::vector<double> runs;
                // At least three rounds even with --repeat 1, as a single load is short enough for
                // noise to dominate. Each round gets a new form, so every load starts from an
                // empty list.
                for (int r = 0; r < std::max(3, m_repeat); ++r) {
                    TForm1 form;
                    form.show();
                    QCoreApplication::processEvents();
                    const auto start = Clock::now();
                    if (orbisk)
                        form.ImportzOrbisk1Click();
                    else
                        form.Wgrajadresy1Click();
                    // The view lays out the new rows once control is back in
                    // the event loop: that belongs to the load.
                    QCoreApplication::processEvents();
                    runs.push_back(secondsSince(start) * 1000);
                    lastRows = form.ListView1->RowCount();
                }
                const std::string kind = orbisk ? "orbisk" : "plain";
                // The key joins kind and line count, as in "plain10000"; the lookups after the
                // inner loop build the same strings.
                times[kind + std::to_string(lines)] = median(runs);
                rowsLoaded[kind + std::to_string(lines)] = lastRows;
            }
            const std::string kind = orbisk ? "orbisk" : "plain";
            const double small = times[kind + "10000"], large = times[kind + "100000"];
            Row("list load " + kind,
                Fmt("10 000 lines %.1f ms, 100 000 lines %.1f ms, ratio %.2f", small, large, large / small));
            Machine("list_load", {{"kind", kind},
                                  {"rows_10000", std::to_string(rowsLoaded[kind + "10000"])},
                                  {"rows_100000", std::to_string(rowsLoaded[kind + "100000"])},
                                  {"ms_10000", Fmt("%.1f", small)},
                                  {"ms_100000", Fmt("%.1f", large)},
                                  {"ratio", Fmt("%.2f", large / small)}});
        }
    }

    struct OneRowCost {
        double uiMs = 0; // the UI thread's CPU for the whole run
        double longestStepMs = 0; // its longest single event
    };

    // Runs the one-row list in m_picked on form with one worker and measures
    // the UI thread's share, repaint of the reported row included.
    OneRowCost RunOneRow(TForm1& form, double limitSeconds)
    {
        form.show();
        form.Wgrajadresy1Click();
        form.LabeledEdit1->SetText(QString::fromLatin1(kDomain));
        form.LabeledEdit2->SetText(QStringLiteral("1"));
        // Finishes the layout and painting caused by loading before the measurement begins, so
        // that only the run itself is charged.
        QCoreApplication::processEvents();
        benchApp()->longestStep = 0;
        benchApp()->recording = true;
        const double ui0 = threadCpuSeconds();
        const auto start = Clock::now();
        form.Button1->click();
        while (form.ActiveWorkerCount > 0 && secondsSince(start) < limitSeconds)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The report of the row may still have a repaint waiting when the last worker has ended.
        // It is handled here, before the CPU time is read and recording is switched off.
        QCoreApplication::processEvents();
        OneRowCost cost {(threadCpuSeconds() - ui0) * 1000, 0};
        benchApp()->recording = false;
        cost.longestStepMs = benchApp()->longestStep * 1000;
        return cost;
    }

    // Compares a row from the blad-wzorzec directory with one from nie-zwykly, which serves as the
    // baseline for showing, running and repainting any single row. Both are measured in each
    // round, so the difference between the medians is the cost of the page itself.
    void Pathological()
    {
        DirectoryServer server(0);
        std::vector<double> whole, step, base;
        for (int r = 0; r < std::max(3, m_repeat); ++r) {
            for (const char* name : {"blad-wzorzec", "nie-zwykly"}) {
                m_picked = PlainList(server, 1, QStringLiteral("one.txt"), name);
                TForm1 form;
                const OneRowCost cost = RunOneRow(form, 60);
                if (std::string(name) == "blad-wzorzec") {
                    whole.push_back(cost.uiMs);
                    step.push_back(cost.longestStepMs);
                } else {
                    base.push_back(cost.uiMs);
                }
            }
        }
        Row("pathological page", Fmt("UI thread %.2f ms for the whole one-row run (%.2f ms for an ordinary row), "
                                     "longest UI step %.2f ms",
                                     median(whole), median(base), median(step)));
        Machine("pathological_page", {{"ui_ms_run", Fmt("%.2f", median(whole))},
                                      {"ui_ms_ordinary_row_run", Fmt("%.2f", median(base))},
                                      {"longest_ui_step_ms", Fmt("%.2f", median(step))}});
    }

    // Decoding speed in MB (10^6 bytes) of body per second, on the calling
    // thread: by the wall clock, and by the thread's own CPU time, which
    // other programs on a shared machine do not change.
    void Decoding()
    {
        struct Rate {
            double wall = 0;
            double cpu = 0;
            std::size_t out = 0;
        };
        // Decodes the same body m_repeat times and returns the medians of both speeds. A 64 MiB
        // body is 67.1 MB, so decoding it in 0.5 s gives 134 MB/s. The output size is kept from
        // the last round and shows whether a change altered the result along with the speed.
        const auto rate = [this](const std::string& body, std::string_view contentType) {
            std::vector<double> wall, cpu;
            Rate result;
            for (int r = 0; r < m_repeat; ++r) {
                const double cpu0 = threadCpuSeconds();
                const auto start = Clock::now();
                result.out = core::DecodePage(body, contentType).size();
                wall.push_back(double(body.size()) / 1e6 / secondsSince(start));
                cpu.push_back(double(body.size()) / 1e6 / (threadCpuSeconds() - cpu0));
            }
            result.wall = median(wall);
            result.cpu = median(cpu);
            return result;
        };
        const auto report = [this](const std::string& page, std::size_t bodyBytes, const Rate& r) {
            // Two units meet here: speeds are in MB of 10^6 bytes, while the body size is shifted
            // by 20 bits into whole MiB, rounded down.
            Row("decoding " + page, Fmt("%.1f MB/s (%.1f MB/s of CPU time) over %zu MiB, %zu bytes out", r.wall, r.cpu,
                                        bodyBytes >> 20, r.out));
            Machine("decoding", {{"page", page},
                                 {"body_mib", std::to_string(bodyBytes >> 20)},
                                 {"mb_s", Fmt("%.1f", r.wall)},
                                 {"cpu_mb_s", Fmt("%.1f", r.cpu)}});
        };

        // U+0101 (a with macron) is two bytes of UTF-8 and not in Windows-1250.
        std::string lacking;
        lacking.reserve(kLackingLetterPageBytes);
        // Each step adds two bytes and the target is even, so the page ends exactly on the target
        // size and never in the middle of a character.
        while (lacking.size() < kLackingLetterPageBytes)
            lacking += "\xC4\x81";
        report("utf8-u0101", lacking.size(), rate(lacking, "text/html"));

        // Each page is text of that charset's own script, made with iconv.
        // A page in a 7-bit charset (UTF-7, ISO-2022-JP) is well-formed
        // UTF-8 as well and is read as that; the others go through iconv.
        const std::vector<std::pair<const char*, std::string>> charsets {
            {"UTF-16", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E abc "},
            {"TSCII", "\xE0\xAE\xA4\xE0\xAE\xAE\xE0\xAE\xBF\xE0\xAE\xB4\xE0\xAF\x8D "}, // Tamil
            {"UTF-7", "\xC4\x81\xC4\x93 abc "},
            {"IBM037", "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB5\xC3\xBC abc "},
            {"ISO-2022-JP", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E abc "},
        };
        // The charset name is used twice: for making the body and in the Content-Type handed to
        // the decoder. The two must agree, or the decoder would be timed on text that its charset
        // does not describe.
        for (const auto& [charset, sample] : charsets) {
            const std::string body = InCharset(sample, charset, kCharsetPageBytes);
            report(charset, body.size(), rate(body, std::string("text/html; charset=") + charset));
        }
    }

    // `sample` (UTF-8) repeated to about `bytes` bytes in `charset`.
    static std::string InCharset(const std::string& sample, const char* charset, std::size_t bytes)
    {
        // iconv_open takes the target charset first and the source second.
        const iconv_t cd = iconv_open(charset, "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1))
            qFatal("iconv does not know %s", charset);
        std::string out;
        out.reserve(bytes + 4096);
        std::string piece;
        // Whole samples are joined until there are at least 4096 bytes, so a piece never ends
        // inside a character and iconv is not called for every few bytes.
        while (piece.size() < 4096)
            piece += sample;
        char buffer[65536];
        // One descriptor serves all pieces, so the shift state of a charset such as ISO-2022-JP
        // carries on from piece to piece. The pointers and counts are set anew each time because
        // iconv moves them. A converted piece has to fit into the buffer; if it did not, iconv
        // would fail and end the program.
        while (out.size() < bytes) {
            char* in = piece.data();
            std::size_t inLeft = piece.size();
            char* o = buffer;
            std::size_t oLeft = sizeof buffer;
            if (iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<std::size_t>(-1))
                qFatal("cannot write the sample in %s", charset);
            out.append(buffer, o);
        }
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        // A call without input writes whatever returns the text to its initial shift state.
        // Without it a stateful charset could end in the middle of a shifted run.
        iconv(cd, nullptr, nullptr, &o, &oLeft);
        out.append(buffer, o);
        iconv_close(cd);
        return out;
    }

    // The UI thread's share of one row whose results page carries the
    // longest entry link that a body can hold.
    void LongLink()
    {
        const std::string head = "<p>Wyniki wyszukiwania</p><h2><a href=\"http://katalog.pl/";
        const std::string tail = "\" title=\"x\">x</a></h2>";
        std::string page = head;
        // The link is padded by exactly what head and tail leave over, so the page is kBodyLimit
        // bytes long to the byte: the largest a client would still hand on.
        page.append(kBodyLimit - head.size() - tail.size(), 'a');
        page += tail;
        m_picked = WriteFile(QStringLiteral("one.txt"), "http://127.0.0.1:9/katalog/\n");
        std::vector<double> whole, step;
        std::size_t shown = 0;
        for (int r = 0; r < std::max(3, m_repeat); ++r) {
            TForm1 form;
            // The form's search is replaced by one that answers from memory, so the figure holds
            // no network or server time, and the address in the list is only there to make a row.
            // The page is captured by reference and copied at each call, so it has to outlive the
            // forms.
            form.Search = [&page](const std::string&, const std::string&) {
                ExchangeResult result;
                result.PageText = page;
                result.StatusText = "HTTP/1.1 200 OK";
                return result;
            };
            const OneRowCost cost = RunOneRow(form, 600);
            whole.push_back(cost.uiMs);
            step.push_back(cost.longestStepMs);
            shown = static_cast<std::size_t>(form.Memo2->toPlainText().size());
            // Only a warning, but an important one: without the verdict "Jest" the long link never
            // reached the found-entries box and the times describe a cheaper path.
            if (form.ListView1->SubItem(0, core::kVerdictColumn) != "Jest")
                std::fprintf(stderr, "long link: the row was not judged \"Jest\"\n");
        }
        Row("long link", Fmt("UI thread %.2f ms for the whole one-row run with a %zu MiB page, longest UI step "
                             "%.2f ms; the found-entries box holds %zu characters",
                             median(whole), kBodyLimit >> 20, median(step), shown));
        Machine("long_link", {{"body_mib", std::to_string(kBodyLimit >> 20)},
                              {"ui_ms_run", Fmt("%.2f", median(whole))},
                              {"longest_ui_step_ms", Fmt("%.2f", median(step))},
                              {"memo_chars", std::to_string(shown)}});
    }

    // Run in a process of its own, so that nothing of the other cases counts.
    // Every directory of the endless kind streams a results page that never
    // ends, one row per worker.
    static void MemoryChild(int workers, bool endless)
    {
        // The ordinary farm waits 100 ms before each answer, so that many workers are busy at the
        // same time; the endless one needs no latency, as its answers keep coming until the client
        // gives up.
        DirectoryServer server(endless ? 0 : 100);
        Bench bench(1);
        // Endless: 100 workers with one row each, all reading at once. Ordinary: three rows per
        // worker, 3000 for 1000 workers, so memory kept from one row to the next shows as well.
        const RunFigures t = endless ? bench.RunTrawlik(server, workers, workers, false, "blad-nieskonczone")
                                     : bench.RunTrawlik(server, workers, 3 * workers, false);
        // The parent finds these figures by their names, so a key renamed here must be renamed in
        // Memory too. The peak covers the life of this process; the directory server is a separate
        // process and does not count.
        std::printf("MEMORY vmhwm_kib=%ld seconds=%.2f ok=%d body_too_large=%d\n", vmHwmKiB(), t.seconds, t.ok,
                    t.bodyTooLarge);
    }

    // The median peak RSS of child runs, and the figure named key of the last.
    std::pair<double, double> MemoryRuns(const QString& self, const QString& childCase, const QByteArray& key)
    {
        std::vector<double> rss;
        double figure = NAN;
        // Takes the text after "name=" up to the next space: from "ok=3000 body_too_large=0" the
        // name ok gives 3000. The trim removes the newline behind the last figure. A name that is
        // absent gives NAN.
        const auto valueOf = [](const QByteArray& out, const QByteArray& name) {
            const int at = out.indexOf(name + "=");
            return at < 0 ? NAN : out.mid(at + name.size() + 1).split(' ').front().trimmed().toDouble();
        };
        // At most two child runs whatever --repeat says, as each one starts a whole new program
        // with its own server and window.
        for (int r = 0; r < std::max(1, std::min(m_repeat, 2)); ++r) {
            QProcess child;
            dieWithParent(child);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(self, {"--case", childCase});
            child.waitForFinished(300000);
            const QByteArray out = child.readAllStandardOutput();
            const double kib = valueOf(out, "vmhwm_kib");
            // A child that crashed or ran out of time has no peak to report: its output goes to
            // stderr and it is left out of the median. If all of them fail, the median is NAN.
            if (std::isnan(kib))
                std::fprintf(stderr, "memory child said: %s\n", out.constData());
            else
                rss.push_back(kib / 1024);
            figure = valueOf(out, key);
        }
        return {median(rss), figure};
    }

    // The case names must be ones that main answers with a child run. The second figure of the
    // pair is the body_too_large count of the last endless run, out of its 100 rows.
    void Memory(const QString& self)
    {
        const double rss = MemoryRuns(self, "memory-child", "ok").first;
        Row("memory N=1000", Fmt("peak RSS %.1f MiB", rss));
        Machine("memory", {{"N", "1000"}, {"peak_rss_mib", Fmt("%.1f", rss)}});
        const auto [endlessRss, refused] = MemoryRuns(self, "memory-endless-child", "body_too_large");
        Row("memory endless N=100",
            Fmt("peak RSS %.1f MiB, %.0f of 100 rows with a body-size failure", endlessRss, refused));
        Machine("memory_endless",
                {{"N", "100"}, {"peak_rss_mib", Fmt("%.1f", endlessRss)}, {"body_size_rows", Fmt("%.0f", refused)}});
    }

    // Runs `list` on form with `workers` workers until every worker has
    // ended or limitSeconds have passed; onTick sees the form every 100 ms
    // with the seconds since Start. The seconds the run took.
    double RunList(TForm1& form, const QByteArray& list, int workers, double limitSeconds,
                   const std::function<void(TForm1&, double)>& onTick = {})
    {
        m_picked = WriteFile(QStringLiteral("list.txt"), list);
        form.show();
        form.Wgrajadresy1Click();
        form.LabeledEdit1->SetText(QString::fromLatin1(kDomain));
        form.LabeledEdit2->SetText(QString::number(workers));
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        QTimer ticker;
        ticker.setInterval(100);
        // The callback runs on the UI thread between other events, so it may read the form and
        // click its buttons. The lambda refers to locals of this function, which is sound because
        // the timer is a local too and ends with it.
        if (onTick)
            QObject::connect(&ticker, &QTimer::timeout, [&] { onTick(form, secondsSince(start)); });
        ticker.start();
        form.Button1->click();
        // Events are handled in turns of up to 100 ms, after which the limit is checked again.
        // When the limit is reached, the function returns with workers still active, and the
        // seconds returned are then at or above limitSeconds.
        while (form.ActiveWorkerCount > 0 && secondsSince(start) < limitSeconds)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        ticker.stop();
        // Lets the form show reports still waiting in the queue, as callers read its rows right
        // after this returns.
        QCoreApplication::processEvents();
        return secondsSince(start);
    }

    // Counts rows in the half-open range from..to; a negative to means up to the end of the list.
    // WaitingChild asks for 0 to 50 to count only its page rows. Each comparison adds 1 when it is
    // true.
    static int rowsWithVerdict(const TForm1& form, int from = 0, int to = -1)
    {
        int count = 0;
        for (int row = from; row < (to < 0 ? form.ListView1->RowCount() : to); ++row)
            count += form.ListView1->SubItem(row, core::kVerdictColumn) != "---";
        return count;
    }

    static int rowsStartingWith(const TForm1& form, std::string_view prefix)
    {
        int count = 0;
        for (int row = 0; row < form.ListView1->RowCount(); ++row)
            count += form.ListView1->SubItem(row, core::kStatusColumn).starts_with(prefix);
        return count;
    }

    // A row is open while its status is "---", not yet begun, or "Start...", under way. Any other
    // text counts as reported, failures included, so a failed row cannot hold up the sampling in
    // WaitingChild.
    static bool reported(const TForm1& form, int row)
    {
        const std::string& status = form.ListView1->SubItem(row, core::kStatusColumn);
        return status != "---" && status != "Start...";
    }

    // 100 rows whose results pages carry one entry with a link that fills
    // the page to just under the body limit, over 20 workers; then the
    // results file's bytes.
    static void LongLinksChild()
    {
        DirectoryServer server(0);
        Bench bench(1);
        QByteArray list;
        for (int i = 0; i < 100; ++i)
            list += QByteArray::fromStdString(server.Address(i, "blad-link-8mib")) + "/\n";
        TForm1 form;
        const double seconds = bench.RunList(form, list, 20, 300);
        // Builds the whole results file in memory, before the peak is read in the next statement,
        // so the cost of saving such a run is part of the figure.
        const std::size_t csvBytes = core::ResultsCsv(ResultRowsOf(*form.ListView1)).size();
        std::printf("MEMORY vmhwm_kib=%ld seconds=%.2f ok=%d csv_bytes=%zu\n", vmHwmKiB(), seconds,
                    rowsWithVerdict(form), csvBytes);
    }

    // 50 workers each judge a results page of 8 MiB, then wait on a
    // directory that stays silent for longer than the read limit: the
    // resident memory while they wait, from the last page's report until
    // the last silent directory's row is reported.
    static void WaitingChild()
    {
        constexpr int kWorkers = 50;
        // Two farms: this one answers at once with pages 4096 bytes short of 8 MiB, that is
        // 8384512 bytes, and the next one holds its faulty directories silent for 30 s.
        DirectoryServer pages(0, Farm::Sessions, (8u << 20) - 4096);
        DirectoryServer slow(0, Farm::Sessions, kPageBytes, {"--fault-read-ms", "30000"});
        Bench bench(1);
        QByteArray list;
        // The order matters: rows 0 to 49 are the pages and rows 50 to 99 the silent directories.
        // The sampling below and the ok count both rely on these positions.
        for (int i = 0; i < kWorkers; ++i)
            list += QByteArray::fromStdString(pages.Address(i, "nie")) + "/\n";
        for (int i = 0; i < kWorkers; ++i)
            list += QByteArray::fromStdString(slow.Address(i, "blad-stall")) + "/\n";
        std::vector<double> waiting;
        TForm1 form;
        const double seconds = bench.RunList(form, list, kWorkers, 120, [&](TForm1& f, double t) {
            if (qEnvironmentVariableIsSet("TRAWLIK_BENCH_DEBUG")) {
                int pagesDone = 0, slowDone = 0;
                for (int row = 0; row < 2 * kWorkers; ++row)
                    (row < kWorkers ? pagesDone : slowDone) += reported(f, row);
                std::fprintf(stderr, "%.1f s: RSS %ld KiB, %d pages and %d slow rows reported\n", t, vmRssKiB(),
                             pagesDone, slowDone);
            }
            // No sample is taken until every page row is reported, as memory used for pages still
            // being read or judged is not what this case asks about.
            for (int row = 0; row < kWorkers; ++row)
                if (!reported(f, row))
                    return;
            // One open silent row is enough for one sample per tick. Once all of them are
            // reported, the loop runs through without adding anything, so the end of the run does
            // not lower the median.
            for (int row = kWorkers; row < 2 * kWorkers; ++row)
                if (!reported(f, row)) {
                    waiting.push_back(double(vmRssKiB()));
                    return;
                }
        });
        // Names each page row that got no verdict: its worker may never have held a page, and the
        // waiting figure would then look better than it is.
        for (int row = 0; row < kWorkers; ++row)
            if (form.ListView1->SubItem(row, core::kVerdictColumn) == "---")
                std::fprintf(stderr, "page row %d: %s\n", row,
                             form.ListView1->SubItem(row, core::kStatusColumn).c_str());
        // No samples at all, for example because the pages took longer than the silence, give NAN,
        // which the parent can tell from a small value.
        const double max = waiting.empty() ? NAN : *std::max_element(waiting.begin(), waiting.end());
        std::printf("MEMORY vmhwm_kib=%ld wait_rss_max_kib=%.0f wait_rss_median_kib=%.0f samples=%zu seconds=%.2f "
                    "ok=%d\n",
                    vmHwmKiB(), max, median(waiting), waiting.size(), seconds, rowsWithVerdict(form, 0, kWorkers));
    }

    // 50 workers at once fetch results pages of 7.99 MiB, within the body
    // limit each, and together beyond the shared budget for bodies.
    static void BudgetChild()
    {
        constexpr int kWorkers = 50;
        // 7.99 * 1048576 cut to whole bytes is 8378122. Fifty such pages together are about 399.5
        // MiB, the load that the shared budget has to deal with.
        DirectoryServer server(0, Farm::Sessions, std::size_t(7.99 * (1 << 20)));
        Bench bench(1);
        QByteArray list;
        for (int i = 0; i < kWorkers; ++i)
            list += QByteArray::fromStdString(server.Address(i)) + "/\n";
        TForm1 form;
        const double seconds = bench.RunList(form, list, kWorkers, 300);
        // Both counts are needed: a row refused for size is the budget at work, while a row in
        // neither count failed for some other reason.
        std::printf("MEMORY vmhwm_kib=%ld seconds=%.2f ok=%d body_size_rows=%d\n", vmHwmKiB(), seconds,
                    rowsWithVerdict(form), rowsStartingWith(form, net::kBodyTooLargePrefix));
    }

    // The peak RSS and the figures of one child run, as name=value pairs.
    std::map<std::string, double> ChildFigures(const QString& self, const QString& childCase)
    {
        QProcess child;
        dieWithParent(child);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(self, {"--case", childCase});
        child.waitForFinished(600000);
        const QByteArray out = child.readAllStandardOutput();
        std::map<std::string, double> figures;
        // Only the text after the marker is parsed, so anything printed before it does no harm.
        // Without the marker the child's output goes to stderr and the map stays empty.
        const int at = out.indexOf("MEMORY ");
        if (at < 0) {
            std::fprintf(stderr, "%s said: %s\n", qPrintable(childCase), out.constData());
            return figures;
        }
        // Splits "ok=100 seconds=12.50" at the spaces and then at the equals sign; a word that
        // does not come apart into exactly two parts is passed over.
        for (const QByteArray& pair : out.mid(at + 7).trimmed().split(' ')) {
            const QList<QByteArray> parts = pair.split('=');
            if (parts.size() == 2)
                figures[parts[0].toStdString()] = parts[1].toDouble();
        }
        return figures;
    }

    void LongLinks(const QString& self)
    {
        // Not const, because operator[] inserts a missing key with 0. After a failed child all
        // figures here read 0, and the reason is on stderr. Peaks arrive in KiB and are divided by
        // 1024, file sizes in bytes by 1048576.
        auto f = ChildFigures(self, "long-links-child");
        Row("long links N=20 R=100", Fmt("peak RSS %.1f MiB, %.0f rows judged in %.1f s, results file %.1f MiB",
                                         f["vmhwm_kib"] / 1024, f["ok"], f["seconds"], f["csv_bytes"] / 1048576));
        Machine("long_links", {{"N", "20"},
                               {"R", "100"},
                               {"peak_rss_mib", Fmt("%.1f", f["vmhwm_kib"] / 1024)},
                               {"rows_judged", Fmt("%.0f", f["ok"])},
                               {"csv_mib", Fmt("%.2f", f["csv_bytes"] / 1048576)},
                               {"seconds", Fmt("%.1f", f["seconds"])}});
    }

    void Waiting(const QString& self)
    {
        // ok counts verdicts among the 50 page rows only, hence pages_judged. The figure to read
        // is the memory while waiting; the peak beside it also includes the time when the pages
        // were being read.
        auto f = ChildFigures(self, "waiting-child");
        Row("waiting after 8 MiB N=50",
            Fmt("RSS while waiting max %.1f MiB (median %.1f, %.0f samples), peak RSS "
                "%.1f MiB",
                f["wait_rss_max_kib"] / 1024, f["wait_rss_median_kib"] / 1024, f["samples"], f["vmhwm_kib"] / 1024));
        Machine("waiting_after_pages", {{"N", "50"},
                                        {"wait_rss_max_mib", Fmt("%.1f", f["wait_rss_max_kib"] / 1024)},
                                        {"wait_rss_median_mib", Fmt("%.1f", f["wait_rss_median_kib"] / 1024)},
                                        {"samples", Fmt("%.0f", f["samples"])},
                                        {"pages_judged", Fmt("%.0f", f["ok"])},
                                        {"peak_rss_mib", Fmt("%.1f", f["vmhwm_kib"] / 1024)}});
    }

    void Budget(const QString& self)
    {
        // Judged and refused rows come from separate counts and need not add up to 50: rows that
        // failed otherwise are in neither.
        auto f = ChildFigures(self, "budget-child");
        Row("budget N=50 7.99 MiB", Fmt("%.0f of 50 rows judged, %.0f with a body-size failure, peak RSS %.1f MiB, "
                                        "%.1f s",
                                        f["ok"], f["body_size_rows"], f["vmhwm_kib"] / 1024, f["seconds"]));
        Machine("budget", {{"N", "50"},
                           {"page_mib", "7.99"},
                           {"rows_judged", Fmt("%.0f", f["ok"])},
                           {"body_size_rows", Fmt("%.0f", f["body_size_rows"])},
                           {"peak_rss_mib", Fmt("%.1f", f["vmhwm_kib"] / 1024)},
                           {"seconds", Fmt("%.1f", f["seconds"])}});
    }

    // 5 directories that trickle every answer of the search for about 57 s
    // (each within the read limit and alone within a minute); Stop 3 s after
    // Start: how long until the last worker has ended.
    void StopBound()
    {
        DirectoryServer server(0, Farm::Sessions, kPageBytes, {"--fault-read-ms", "170000"});
        QByteArray list;
        // As many rows as workers, so every row is in the middle of its slow answers when Stop
        // comes and none is left waiting to begin.
        for (int i = 0; i < 5; ++i)
            list += QByteArray::fromStdString(server.Address(i, "blad-saczenie")) + "/\n";
        TForm1 form;
        double stoppedAt = -1;
        const double seconds = RunList(form, list, 5, 400, [&](TForm1& f, double t) {
            // The negative start value makes Stop click once only. Ticks come every 100 ms, so the
            // click falls on the first one at or after 3.0 s, and its real time is kept for the
            // subtraction below.
            if (stoppedAt < 0 && t >= 3.0) {
                f.Button2->click();
                stoppedAt = t;
            }
        });
        const std::string status = form.ListView1->SubItem(0, core::kStatusColumn);
        Row("stop bound", Fmt("the run ended %.1f s after Stop (Stop 3 s after Start); row 0: %s", seconds - stoppedAt,
                              status.c_str()));
        Machine("stop_bound", {{"rows", "5"},
                               {"stop_after_s", Fmt("%.1f", stoppedAt)},
                               {"end_after_stop_s", Fmt("%.1f", seconds - stoppedAt)}});
    }

    void PrintTable() const
    {
        // Asked at the end: the accessibility bridge comes up once it has
        // found its bus, after the first window is shown.
        std::printf("\nplatform: %s, accessibility bridge %s\n", qPrintable(QGuiApplication::platformName()),
                    QAccessible::isActive() ? "active" : "off");
        std::printf("\n%-22s | %s\n", "case", "figures");
        std::printf("%s\n", std::string(100, '-').c_str());
        // Rows appear in the order the cases ran. A name longer than 22 characters is not cut; it
        // only pushes its own bar to the right.
        for (const auto& [name, text] : m_rows)
            std::printf("%-22s | %s\n", name.c_str(), text.c_str());
        std::printf("\n");
        // The BENCH lines follow the table as a block of their own on stdout, while progress went
        // to stderr, so a script can pick them out by their first word.
        for (const auto& line : m_machine)
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

private:
    // Formats into a fixed buffer, so text beyond 511 characters is cut off. The arguments go to
    // snprintf as they are: a std::string has to be passed as c_str(), and each type must match
    // its place in the format.
    template <typename... Args> static std::string Fmt(const char* format, Args... args)
    {
        char text[512];
        std::snprintf(text, sizeof text, format, args...);
        return text;
    }

    void Row(std::string name, std::string text)
    {
        // Printed at once so that a long run shows its progress; it has to come before the next
        // line, which moves both strings away.
        std::fprintf(stderr, "%s: %s\n", name.c_str(), text.c_str());
        m_rows.emplace_back(std::move(name), std::move(text));
    }

    void Machine(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values)
    {
        // Builds a line such as "BENCH name=memory N=1000 peak_rss_mib=..." in the order given.
        // Nothing is quoted, so names and values must not contain spaces, or a reader splitting at
        // spaces would lose its place.
        std::string line = "BENCH name=" + name;
        for (const auto& [key, value] : values)
            line += " " + key + "=" + value;
        m_machine.push_back(line);
    }

public:
    // For profiling Trawlik alone.
    bool skipCurl = false;

private:
    // At least 1: main raises smaller values and the child runs pass 1. The last-run figures read
    // with back() depend on it.
    int m_repeat;
    // Holds the lists and the curl files, and removes them when the Bench goes.
    QTemporaryDir m_dir;
    // What the file chooser returns next. It stays set after use, so a second load without a new
    // value would read the same file again.
    std::optional<QString> m_picked;
    std::vector<std::pair<std::string, std::string>> m_rows;
    std::vector<std::string> m_machine;
};

} // namespace

int main(int argc, char** argv)
{
    // bench/run chooses the display; run by hand, offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every run is recorded, as in use, but never in the user's history.
    QTemporaryDir dataHome;
    // Has to be set before the first window opens its history. A child run inherits the variable
    // but makes a folder of its own here, so its runs do not add to the parent's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    std::string only = "all";
    std::vector<Farm> farms {Farm::Open, Farm::Sessions};
    int repeat = 3;
    std::vector<int> workerCounts {10, 100, 300};
    bool skipCurl = false;
    // Options come in pairs of name and value, hence the step of 2.
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--skip-curl") {
            skipCurl = true;
            // The flag has no value, so the step is shortened to one: at i = 1 it becomes 0 and
            // the loop goes on at 2. Being checked first, the flag may also stand last on the
            // line.
            --i;
        } else if (i + 1 >= argc) {
            // This test comes before all branches that read argv[i + 1], so they can rely on its
            // being there.
            std::fprintf(stderr, "%s needs a value\n", argv[i]);
            return 2;
        } else if (arg == "--case")
            only = argv[i + 1];
        else if (const auto named = arg == "--farm" ? farmsNamed(argv[i + 1]) : std::nullopt)
            farms = *named;
        else if (arg == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--workers") {
            // The list replaces the default counts and does not add to them: "10,100" leaves
            // exactly 10 and 100, run in that order.
            workerCounts.clear();
            std::istringstream list(argv[i + 1]);
            for (std::string n; std::getline(list, n, ',');)
                workerCounts.push_back(std::atoi(n.c_str()));
        } else {
            std::fprintf(
                stderr,
                "usage: trawlik-bench [--case all|efficiency|zero|list|pathological|long-link|decoding|memory|"
                "long-links|waiting|budget|stop] "
                "[--repeat K] [--workers 10,100,300] [--farm open|open-keep-alive|sessions|both] [--skip-curl]\n");
            return 2;
        }
    }
    // Writing to a connection that the server has closed would otherwise end the whole program by
    // signal; ignored, it comes back to the writer as an error.
    std::signal(SIGPIPE, SIG_IGN);
    // Done while main is still the only one at work, before a form can start workers that use
    // libcurl.
    net::GlobalInit();
    BenchApplication app(argc, argv);
    // The child runs return before the Bench below is made: each builds its own, and prints a
    // MEMORY line for its parent in place of the table.
    if (only == "long-links-child") {
        Bench::LongLinksChild();
        return 0;
    }
    if (only == "waiting-child") {
        Bench::WaitingChild();
        return 0;
    }
    if (only == "budget-child") {
        Bench::BudgetChild();
        return 0;
    }
    if (only == "memory-child" || only == "memory-endless-child") {
        // The worker counts, 1000 and 100, are the N that Memory writes into its table and BENCH
        // lines, so they have to be changed in both places.
        Bench::MemoryChild(only == "memory-child" ? 1000 : 100, only == "memory-endless-child");
        return 0;
    }
    // Made after the application object, which its constructor reaches through
    // TApplication::Instance().
    Bench bench(repeat);
    bench.skipCurl = skipCurl;
    // An exact match, so a misspelt case name is not refused: no case runs and the table comes out
    // empty.
    const auto wants = [&](const char* name) { return only == "all" || only == name; };
    if (wants("list"))
        bench.ListLoad();
    if (wants("pathological"))
        bench.Pathological();
    if (wants("long-link"))
        bench.LongLink();
    if (wants("decoding"))
        bench.Decoding();
    // The memory cases start this same program again with a child case name, so they need the path
    // of the running executable, not argv[0], which may be relative or a bare name.
    if (wants("memory"))
        bench.Memory(QCoreApplication::applicationFilePath());
    if (wants("long-links"))
        bench.LongLinks(QCoreApplication::applicationFilePath());
    if (wants("waiting"))
        bench.Waiting(QCoreApplication::applicationFilePath());
    if (wants("budget"))
        bench.Budget(QCoreApplication::applicationFilePath());
    if (wants("stop"))
        bench.StopBound();
    if (wants("zero"))
        bench.ZeroLatency(farms);
    if (wants("efficiency"))
        bench.Efficiency(workerCounts, farms);
    // All figures appear only here, so a run that is broken off leaves just the progress lines on
    // stderr.
    bench.PrintTable();
    return 0;
}
