// What the check of found entries' pages costs: the same list with the
// check off and on, in turns, and the judgement of the largest page alone.

#include "Cases.h"
#include "Measure.h"
#include "core/EntryLink.h"

#include <sys/resource.h>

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

// The median time of judging `page`, in milliseconds.
double judgeMs(const std::string& page)
{
    std::vector<double> times;
    for (int r = 0; r < 5; ++r) {
        const auto start = Clock::now();
        const core::EntryLinkJudgement judgement
            = core::JudgeEntryPage(page, "http://katalog.pl/wpis/1.html", kDomain, {});
        times.push_back(SecondsSince(start) * 1000);
        if (judgement.kind != core::EntryLinkKind::Followed)
            std::fprintf(stderr, "the large page's link was not found\n");
    }
    return Median(std::move(times));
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
