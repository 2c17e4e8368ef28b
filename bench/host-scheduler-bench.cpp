// What the order of a pass over many domains costs, and how near its end
// comes to its bound: passes of many shapes driven by virtual workers on a
// simulated clock, no network. For each: the processor time of the whole
// pass (building the pairs included) per pair, the memory it took, and the
// simulated end against the bound. Give a shape's number to run it alone,
// so that its memory is its own.
//   trawlik-host-scheduler-bench [shape]

#include "run/HostScheduler.h"
#include "text/Site.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = HostScheduler::Clock;
using std::chrono::milliseconds;

struct Shape {
    const char* name;
    int domains;
    int directories;
    int directoriesPerHost; // several directories of one host
    int workers;
    bool skewed; // most answers near the quick end
};

long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    }
    return 0;
}

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The answer time of each host, from 0.1 to 3 s.
std::vector<milliseconds> answerTimes(int hosts, bool skewed)
{
    std::mt19937 random(34);
    std::vector<milliseconds> times;
    for (int host = 0; host < hosts; ++host) {
        const double share = static_cast<double>(random()) / static_cast<double>(std::mt19937::max());
        times.emplace_back(100 + static_cast<int>((skewed ? share * share : share) * 2900));
    }
    return times;
}

struct Exchange {
    Clock::time_point end;
    HostScheduler::Pair pair;
    bool operator>(const Exchange& other) const { return end > other.end; }
};

// The simulated end of the pass.
Clock::duration drive(HostScheduler& scheduler, int workers, const std::vector<milliseconds>& times)
{
    std::vector<Exchange> inFlight;
    Clock::time_point now {};
    int free = workers;
    for (;;) {
        std::optional<Clock::time_point> wake;
        while (free > 0) {
            const HostScheduler::HandOut next = scheduler.Next(now);
            if (next.step != HostScheduler::Step::Ask) {
                if (next.step == HostScheduler::Step::WaitUntil)
                    wake = next.until;
                break;
            }
            --free;
            inFlight.push_back({now + times[next.pair.host], next.pair});
            std::ranges::push_heap(inFlight, std::greater<>());
        }
        if (inFlight.empty() && !wake)
            return now - Clock::time_point {};
        now = wake.value_or(Clock::time_point::max());
        if (!inFlight.empty())
            now = std::min(now, inFlight.front().end);
        while (!inFlight.empty() && inFlight.front().end <= now) {
            std::ranges::pop_heap(inFlight, std::greater<>());
            scheduler.Finish(inFlight.back().pair, now);
            inFlight.pop_back();
            ++free;
        }
    }
}

void run(const Shape& shape)
{
    const long memoryBefore = peakKiB();
    const double cpuBefore = cpuSeconds();
    const int hosts = (shape.directories + shape.directoriesPerHost - 1) / shape.directoriesPerHost;
    const std::vector<milliseconds> times = answerTimes(hosts, shape.skewed);
    HostScheduler scheduler;
    // The list's order: each domain walks the directories as the list has them.
    for (int domain = 0; domain < shape.domains; ++domain) {
        for (int directory = 0; directory < shape.directories; ++directory) {
            const int host = directory / shape.directoriesPerHost;
            const std::string address = "http://Katalog-" + std::to_string(host) + ".example/szukaj";
            const std::size_t number = scheduler.HostOf(text::HostKeyOf(address).value_or(address));
            scheduler.AddPair(domain, directory, number);
        }
    }
    for (std::size_t host = 0; host < scheduler.HostCount(); ++host)
        scheduler.SetAnswerTime(host, times[host]);
    const auto took = drive(scheduler, shape.workers, times);
    const double cpu = cpuSeconds() - cpuBefore;
    const double bound
        = std::chrono::duration<double>(scheduler.Bound(static_cast<std::size_t>(shape.workers))).count();
    const double end = std::chrono::duration<double>(took).count();
    std::printf("| %s | %zu | %zu | %d | %.0f | %.0f | %.3f | %.2f | %.2f | %ld |\n", shape.name, scheduler.PairCount(),
                scheduler.HostCount(), shape.workers, end, bound, end / bound, cpu,
                cpu * 1e9 / static_cast<double>(scheduler.PairCount()) / 1000.0, (peakKiB() - memoryBefore) / 1024);
}

} // namespace

int main(int argc, char* argv[])
{
    const Shape shapes[] = {
        {"20 x 500", 20, 500, 1, 100, false},
        {"20 x 500, mostly quick", 20, 500, 1, 100, true},
        {"20 x 500, 10 directories a host", 20, 500, 10, 100, false},
        {"20 x 500, 10 directories a host, N 26", 20, 500, 10, 26, false},
        {"20 x 500, 10 directories a host, N 20", 20, 500, 10, 20, false},
        {"one directory 1 000 times, 20 domains", 20, 1000, 1000, 100, false},
        {"1 x 100 000", 1, 100000, 1, 100, false},
        {"10 x 100 000", 10, 100000, 1, 100, false},
        {"10 000 x 100", 10000, 100, 1, 100, false},
        {"10 000 x 100, N 1000", 10000, 100, 1, 1000, false},
    };
    const std::size_t only = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : std::size(shapes);
    if (only < std::size(shapes)) {
        run(shapes[only]);
        return 0;
    }
    std::printf("| Pass | Pairs | Hosts | N | End (s) | Bound (s) | End / bound | CPU (s) | CPU per pair (µs) | "
                "Peak memory added (MiB) |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Shape& shape : shapes)
        run(shape);
}
