// trawlik-bench: the real main window (offscreen, or on the display that
// bench/run gives it) with real workers and real libcurl against the loopback
// directory server in its own process, next to curl's own parallel engine on
// the same farm. Prints one table and one "BENCH name=... key=value" line per
// case. Not a test: nothing is asserted.

#include "Cases.h"
#include "net/Global.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct BenchCase {
    const char* name;
    void (*run)(BenchContext&);
};

// In the order "all" runs them.
constexpr BenchCase kCases[] = {
    {"list", ListLoad},
    {"pathological", Pathological},
    {"long-link", LongLink},
    {"decoding", Decoding},
    {"memory", Memory},
    {"long-links", LongLinks},
    {"waiting", Waiting},
    {"budget", Budget},
    {"stop", StopBound},
    {"zero", ZeroLatency},
    {"efficiency", Efficiency},
    {"entry-links", EntryLinks},
    {"entry-page", EntryPageJudgement},
};

// The runs the memory cases start of this program, one figure each; never
// part of "all".
struct ChildCase {
    const char* name;
    void (*run)();
};

constexpr ChildCase kChildCases[] = {
    {"long-links-child", LongLinksChild},
    {"waiting-child", WaitingChild},
    {"budget-child", BudgetChild},
    {"memory-child", MemoryChild},
    {"memory-endless-child", MemoryEndlessChild},
};

// Names the cases in an order of its own, the comparisons with curl first,
// not in the order they run: a new case goes into kCases and here.
constexpr char kUsage[]
    = "usage: trawlik-bench [--case all|efficiency|zero|list|pathological|long-link|decoding|memory|"
      "long-links|waiting|budget|stop|entry-links|entry-page] "
      "[--repeat K] [--workers 10,100,300] [--farm open|open-keep-alive|sessions|both] [--skip-curl]\n";

} // namespace

int main(int argc, char** argv)
{
    // bench/run chooses the display; run by hand, offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every run is recorded, as in use, but never in the user's history.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    std::string only = "all";
    BenchOptions options;
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--skip-curl") {
            options.skipCurl = true;
            --i;
        } else if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", argv[i]);
            return 2;
        } else if (arg == "--case")
            only = argv[i + 1];
        else if (const auto named = arg == "--farm" ? FarmsNamed(argv[i + 1]) : std::nullopt)
            options.farms = *named;
        else if (arg == "--repeat")
            options.repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--workers") {
            options.workerCounts.clear();
            std::istringstream list(argv[i + 1]);
            for (std::string n; std::getline(list, n, ',');)
                options.workerCounts.push_back(std::atoi(n.c_str()));
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    net::GlobalInit();
    BenchApplication app(argc, argv);
    for (const ChildCase& child : kChildCases)
        if (only == child.name) {
            child.run();
            return 0;
        }
    BenchContext context(options);
    for (const BenchCase& benchCase : kCases)
        if (only == "all" || only == benchCase.name)
            benchCase.run(context);
    context.report.PrintTable();
    return 0;
}
