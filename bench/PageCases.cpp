// What the largest pages cost: one row whose entry link fills the body
// limit, and decoding pages of every charset a server may name.

#include "Cases.h"
#include "Measure.h"
#include "core/PageDecoding.h"
#include "core/ResultColumns.h"
#include "net/ClientSettings.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"
#include "worker/SearchStep.h"

#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The most a page's body can hold once the client has read it; the longest
// entry link a page can carry follows from it.
const std::size_t kBodyLimit = net::ClientSettings {}.maxBodyBytes;
// Pages for the decoding case: one of letters the code page lacks, and one
// for each charset a server may name.
constexpr std::size_t kLackingLetterPageBytes = 64u << 20;
constexpr std::size_t kCharsetPageBytes = 16u << 20;

// `sample` (UTF-8) repeated to about `bytes` bytes in `charset`.
std::string inCharset(const std::string& sample, const char* charset, std::size_t bytes)
{
    const iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("iconv does not know %s", charset);
    std::string out;
    out.reserve(bytes + 4096);
    std::string piece;
    while (piece.size() < 4096)
        piece += sample;
    char buffer[65536];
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
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, o);
    iconv_close(cd);
    return out;
}

} // namespace

// The UI thread's share of one row whose results page carries the
// longest entry link that a body can hold.
void LongLink(BenchContext& context)
{
    const std::string head = "<p>Wyniki wyszukiwania</p><h2><a href=\"http://katalog.pl/";
    const std::string tail = "\" title=\"x\">x</a></h2>";
    std::string page = head;
    page.append(kBodyLimit - head.size() - tail.size(), 'a');
    page += tail;
    context.workbench.PickFile(QStringLiteral("one.txt"), "http://127.0.0.1:9/katalog/\n");
    std::vector<double> whole, step;
    std::size_t shown = 0;
    for (int r = 0; r < std::max(3, context.options.repeat); ++r) {
        TForm1 form;
        form.Search = [&page](const std::string&, const std::string&) {
            ExchangeResult result;
            result.PageText = page;
            result.StatusText = "HTTP/1.1 200 OK";
            return result;
        };
        const OneRowCost cost = context.workbench.RunOneRow(form, 600);
        whole.push_back(cost.uiMs);
        step.push_back(cost.longestStepMs);
        shown = static_cast<std::size_t>(form.Memo2->toPlainText().size());
        if (form.ListView1->SubItem(0, core::kVerdictColumn) != "Jest")
            std::fprintf(stderr, "long link: the row was not judged \"Jest\"\n");
    }
    context.report.Row("long link", Fmt("UI thread %.2f ms for the whole one-row run with a %zu MiB page, longest UI "
                                        "step %.2f ms; the found-entries box holds %zu characters",
                                        Median(whole), kBodyLimit >> 20, Median(step), shown));
    context.report.Machine("long_link", {{"body_mib", std::to_string(kBodyLimit >> 20)},
                                         {"ui_ms_run", Fmt("%.2f", Median(whole))},
                                         {"longest_ui_step_ms", Fmt("%.2f", Median(step))},
                                         {"memo_chars", std::to_string(shown)}});
}

// Decoding speed in MB (10^6 bytes) of body per second, on the calling
// thread: by the wall clock, and by the thread's own CPU time, which
// other programs on a shared machine do not change.
void Decoding(BenchContext& context)
{
    struct Rate {
        double wall = 0;
        double cpu = 0;
        std::size_t out = 0;
    };
    const auto rate = [&context](const std::string& body, std::string_view contentType) {
        std::vector<double> wall, cpu;
        Rate result;
        for (int r = 0; r < context.options.repeat; ++r) {
            const double cpu0 = ThreadCpuSeconds();
            const auto start = Clock::now();
            result.out = core::DecodePage(body, contentType).size();
            wall.push_back(double(body.size()) / 1e6 / SecondsSince(start));
            cpu.push_back(double(body.size()) / 1e6 / (ThreadCpuSeconds() - cpu0));
        }
        result.wall = Median(wall);
        result.cpu = Median(cpu);
        return result;
    };
    const auto report = [&context](const std::string& page, std::size_t bodyBytes, const Rate& r) {
        context.report.Row("decoding " + page, Fmt("%.1f MB/s (%.1f MB/s of CPU time) over %zu MiB, %zu bytes out",
                                                   r.wall, r.cpu, bodyBytes >> 20, r.out));
        context.report.Machine("decoding", {{"page", page},
                                            {"body_mib", std::to_string(bodyBytes >> 20)},
                                            {"mb_s", Fmt("%.1f", r.wall)},
                                            {"cpu_mb_s", Fmt("%.1f", r.cpu)}});
    };

    // U+0101 (a with macron) is two bytes of UTF-8 and not in Windows-1250.
    std::string lacking;
    lacking.reserve(kLackingLetterPageBytes);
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
    for (const auto& [charset, sample] : charsets) {
        const std::string body = inCharset(sample, charset, kCharsetPageBytes);
        report(charset, body.size(), rate(body, std::string("text/html; charset=") + charset));
    }
}
