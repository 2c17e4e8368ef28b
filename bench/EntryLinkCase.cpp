// What the check of found entries' pages costs: the same list with the
// check off and on, in turns, and the judgement of the largest page alone.

#include "Cases.h"
#include "Measure.h"
#include "core/EntryLink.h"

#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <utility>

#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000;
constexpr int kWorkers = 100;
constexpr int kFoundPercent = 30;

// Three of every ten directories list the domain, spread through the list
// as a real one's are (37 is prime to 100: every hundred rows holds 30).
QByteArray mixedList(const DirectoryServer& server)
{
    QByteArray list;
    for (int i = 0; i < kRows; ++i)
        list += QByteArray::fromStdString(server.Address(i, (i * 37) % 100 < kFoundPercent ? "jest" : "nie")) + "/\n";
    return list;
}

// An entry page of about 8 MiB with the user's link near the end: entries
// of other sites, each a linked heading and a description of
// `descriptionBytes`, as a directory's listing page has them.
std::string largePage(std::size_t descriptionBytes)
{
    std::string description;
    while (description.size() < descriptionBytes)
        description += "Opis strony, kilka zda\xF1 o tym, co oferuje firma. ";
    std::string page = "<html><head><title>Katalog</title></head><body>";
    for (int i = 0; page.size() < (std::size_t {8} << 20) - 4096; ++i)
        page += "<div class=\"wpis\"><h3><a href=\"http://strona-" + std::to_string(i) + ".pl/\">Strona</a></h3><p>"
                + description + "</p></div>\n";
    page += "<a href=\"http://www.moja-firma.pl/\">Moja Firma</a></body></html>";
    return page;
}

// The judging thread's own CPU time, in milliseconds: on a machine shared
// with other builds the wall clock measures the others too.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

core::EntryLinkJudgement judge(const std::string& page)
{
    return core::JudgeEntryPage(page, "text/html; charset=windows-1250", "http://katalog.pl/wpis/1.html", kDomain, {},
                                {});
}

// The median time of judging `page`, in milliseconds, on memory that the
// earlier judgements touched.
double judgeMs(const std::string& page)
{
    std::vector<double> times;
    for (int r = 0; r < 5; ++r) {
        const double start = threadCpuMs();
        const core::EntryLinkJudgement judgement = judge(page);
        times.push_back(threadCpuMs() - start);
        if (judgement.kind != core::EntryLinkKind::Followed)
            std::fprintf(stderr, "the large page's link was not found\n");
    }
    return Median(std::move(times));
}

// The same on fresh memory: each time a new copy of the page, and the
// judgement's own buffers taken anew, as a worker's first page has them.
double judgeFreshMs(const std::string& original)
{
    std::vector<double> times;
    for (int r = 0; r < 5; ++r) {
        std::vector<std::string> pushAside(4, std::string(original.size(), 'x'));
        const std::string page = original;
        const double start = threadCpuMs();
        judge(page);
        times.push_back(threadCpuMs() - start);
    }
    return Median(std::move(times));
}

// The hostile pages of about 8 MiB: what makes a parser slow.
std::vector<std::pair<std::string, std::string>> hostilePages()
{
    const std::string home = "<a href=\"http://moja-firma.pl/\">Moja</a>";
    const auto repeated = [](const std::string& part, std::size_t bytes) {
        std::string out;
        out.reserve(bytes + part.size());
        while (out.size() + part.size() < bytes)
            out += part;
        return out;
    };
    constexpr std::size_t kBytes = (std::size_t {8} << 20) - 4096;
    std::vector<std::pair<std::string, std::string>> pages;
    std::string attributes = "<a";
    for (int i = 0; attributes.size() < kBytes - 64; ++i)
        attributes += " " + std::string(1, static_cast<char>('0' + i % 10)) + std::to_string(i / 10);
    pages.emplace_back("distinct attributes", attributes + " href=\"http://moja-firma.pl/\">X</a>");
    pages.emplace_back("unclosed table/a/font", repeated("<table><a href=x><font>", kBytes) + home);
    pages.emplace_back("misnested a/b/div", repeated("<a href=x><b><div></a></b>", kBytes) + home);
    pages.emplace_back("bold then paragraphs", repeated("<b>", 2048) + repeated("<p></p>", kBytes) + home);
    pages.emplace_back("stray end tags", repeated("<div>", 1024) + repeated("</i>", kBytes) + home);
    pages.emplace_back("end tags an element blocks",
                       "<x><div>" + repeated("<span>", 3000) + repeated("</x>", kBytes) + home);
    pages.emplace_back("bases", repeated("<base href=\"http://inny.pl/\">", kBytes) + home);
    pages.emplace_back("meta robots", repeated("<meta name=robots content=index>", kBytes) + home);
    pages.emplace_back("canonicals", repeated("<link rel=canonical href=\"/inny\">", kBytes) + home);
    pages.emplace_back("canonical of 8 MiB", "<link rel=canonical href=\"/" + std::string(kBytes, 'q') + "\">" + home);
    pages.emplace_back("robots tokens", "<meta name=robots content=\"" + repeated("index, ", kBytes) + "\">" + home);
    pages.emplace_back("hidden nesting", repeated("<div hidden>", kBytes) + home);
    pages.emplace_back("references", home + repeated("&CounterClockwiseContourIntegral&#x1F600&amp", kBytes));
    pages.emplace_back("comments", repeated("<!-- - -- -", kBytes) + home);
    pages.emplace_back("script escapes", "<script>" + repeated("<!--<script>-->", kBytes) + "</script>" + home);
    pages.emplace_back("relative links before a late base",
                       repeated("<a href=out.php?u=x>.</a>", kBytes) + "<base href=\"http://moja-firma.pl/\">");
    return pages;
}

long vmRssKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    long kib = 0;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmRSS: %ld", &kib) == 1)
            break;
    if (status != nullptr)
        std::fclose(status);
    return kib;
}

// What judging the page takes beyond what the process held: its peak RSS
// (reset first through /proc/self/clear_refs) less its RSS before.
double judgePeakMiB(const std::string& page)
{
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    const long before = vmRssKiB();
    judge(page);
    return static_cast<double>(VmHwmKiB() - before) / 1024.0;
}

} // namespace

void EntryLinks(BenchContext& context)
{
    Report& report = context.report;
    DirectoryServer server(20, Farm::Open);
    const QByteArray list = mixedList(server);
    std::vector<RunFigures> off, on;
    for (int r = 0; r < context.options.repeat; ++r) {
        off.push_back(context.workbench.RunTrawlikList(server, kWorkers, list, false, false));
        on.push_back(context.workbench.RunTrawlikList(server, kWorkers, list, false, true));
    }
    std::vector<double> seconds[2], cpu[2];
    for (int r = 0; r < context.options.repeat; ++r) {
        seconds[0].push_back(off[r].seconds);
        seconds[1].push_back(on[r].seconds);
        cpu[0].push_back(off[r].processCpu);
        cpu[1].push_back(on[r].processCpu);
    }
    const double offSeconds = Median(seconds[0]), onSeconds = Median(seconds[1]);
    const int pages = on.back().entryPages;
    const double extraCpuMs = pages > 0 ? (Median(cpu[1]) - Median(cpu[0])) / pages * 1000 : 0;

    // A listing's page, a link every 1 KiB or so; and a page of links alone,
    // one every 100 bytes, the worst a directory serves.
    const double judgeListing = judgeMs(largePage(1000));
    const double judgeLinks = judgeMs(largePage(0));

    report.Row("entry links, 1 000 rows, 30 % found, N=100",
               Fmt("off %.2f s, on %.2f s, ratio %.3f; %d entry pages (%d followed), extra CPU %.2f ms a page; "
                   "8 MiB page judged in %.1f ms (a link a KiB), %.1f ms (links alone); peak RSS %.1f MiB",
                   offSeconds, onSeconds, onSeconds / offSeconds, pages, on.back().followedLinks, extraCpuMs,
                   judgeListing, judgeLinks, VmHwmKiB() / 1024.0));
    report.Machine("entry_links", {{"R", std::to_string(kRows)},
                                   {"N", std::to_string(kWorkers)},
                                   {"off_s", Fmt("%.2f", offSeconds)},
                                   {"on_s", Fmt("%.2f", onSeconds)},
                                   {"ratio", Fmt("%.3f", onSeconds / offSeconds)},
                                   {"entry_pages", std::to_string(pages)},
                                   {"followed", std::to_string(on.back().followedLinks)},
                                   {"verdicts_off", std::to_string(off.back().ok)},
                                   {"verdicts_on", std::to_string(on.back().ok)},
                                   {"extra_cpu_ms_page", Fmt("%.2f", extraCpuMs)},
                                   {"judge_8mib_ms", Fmt("%.1f", judgeListing)},
                                   {"judge_8mib_links_ms", Fmt("%.1f", judgeLinks)},
                                   {"peak_rss_mib", Fmt("%.1f", VmHwmKiB() / 1024.0)}});
}

void EntryPageJudgement(BenchContext& context)
{
    Report& report = context.report;
    const std::string listing = largePage(1000);
    const std::string links = largePage(0);
    const double peak = judgePeakMiB(listing);
    const double touched = judgeMs(listing), fresh = judgeFreshMs(listing);
    const double linksTouched = judgeMs(links), linksFresh = judgeFreshMs(links);
    std::string slowestName;
    double slowest = 0;
    for (const auto& [name, page] : hostilePages()) {
        const double start = threadCpuMs();
        judge(page);
        const double ms = threadCpuMs() - start;
        report.Row("entry page judgement, hostile: " + name, Fmt("%.1f ms, %.1f MiB", ms, page.size() / 1048576.0));
        if (ms > slowest) {
            slowest = ms;
            slowestName = name;
        }
    }
    report.Row("entry page judgement, 8 MiB",
               Fmt("a link a KiB: %.1f ms touched, %.1f ms fresh; links alone: %.1f ms touched, %.1f ms fresh; "
                   "slowest hostile page (%s) %.1f ms; peak memory of one judgement %.1f MiB",
                   touched, fresh, linksTouched, linksFresh, slowestName.c_str(), slowest, peak));
    report.Machine("entry_page_judgement", {{"touched_ms", Fmt("%.1f", touched)},
                                            {"fresh_ms", Fmt("%.1f", fresh)},
                                            {"links_touched_ms", Fmt("%.1f", linksTouched)},
                                            {"links_fresh_ms", Fmt("%.1f", linksFresh)},
                                            {"slowest_hostile_ms", Fmt("%.1f", slowest)},
                                            {"peak_mib", Fmt("%.1f", peak)}});
}
