// The entry search replaced an unanchored regex search with plain substring
// searches plus an anchored regex; both must agree with the leftmost match of
//   <h2><a href="(.*?)" title=(.*?)</h2>
// on every page, and the verdict must follow from that match alone.

#include "FuzzCheck.h"

#include "core/EntrySearch.h"
#include "core/Verdict.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kOpening = "<h2><a href=\"";
constexpr std::string_view kClosing = "\" title=";
constexpr std::string_view kHeadingEnd = "</h2>";

constexpr std::array<std::string_view, 7> kStatusLines = {
    "HTTP/1.1 200 OK",        "HTTP/1.0 200 OK",
    "HTTP/1.1 404 Not Found", "",
    "Read Timeout",           "Socket Error # 111\r\nConnection refused.",
    "HTTP/1.1 302 Found",
};

// The leftmost match, found the slow and obvious way: the lazy first group
// ends at the first closing after the first opening, and the match exists
// when a heading end follows that closing. A later opening cannot do better,
// since all that follows it also follows the first.
std::optional<std::string> referenceLink(std::string_view page)
{
    std::size_t end = 0;
    while (end < page.size() && page[end] != '\0')
        ++end;
    const auto startsAt = [&](std::size_t pos, std::string_view part) {
        if (pos + part.size() > end)
            return false;
        for (std::size_t k = 0; k < part.size(); ++k)
            if (page[pos + k] != part[k])
                return false;
        return true;
    };
    const auto firstFrom = [&](std::size_t pos, std::string_view part) -> std::optional<std::size_t> {
        for (; pos + part.size() <= end; ++pos)
            if (startsAt(pos, part))
                return pos;
        return std::nullopt;
    };

    const auto opening = firstFrom(0, kOpening);
    if (!opening)
        return std::nullopt;
    const std::size_t linkStart = *opening + kOpening.size();
    const auto closing = firstFrom(linkStart, kClosing);
    if (!closing)
        return std::nullopt;
    if (!firstFrom(*closing + kClosing.size(), kHeadingEnd))
        return std::nullopt;
    return std::string(page.substr(linkStart, *closing - linkStart));
}

bool referenceAccepts(std::string_view link)
{
    bool lineFeed = false;
    for (const char c : link)
        lineFeed = lineFeed || c == '\n';
    return link.size() > 10 && (!lineFeed || link.size() < 150);
}

std::string verdictName(core::Verdict verdict)
{
    switch (verdict) {
    case core::Verdict::None:
        return "None";
    case core::Verdict::Missing:
        return "Missing";
    case core::Verdict::Found:
        return "Found";
    }
    return "?";
}

void checkEvaluation(std::string_view page, std::string_view status, const std::optional<std::string>& link)
{
    const core::PageEvaluation evaluation = core::EvaluatePage(page, status);
    const std::string verdict = verdictName(evaluation.verdict);
    // The markers are looked for in the whole page, past a NUL too.
    const bool resultsPage = fuzzcheck::Contains(page, "Wyniki wyszukiwania") && fuzzcheck::Contains(status, "200");
    FUZZ_CHECK(evaluation.isResultsPage == resultsPage, FUZZ_SHOW(page), FUZZ_SHOW(status));

    core::Verdict expected = core::Verdict::None;
    std::string expectedLink;
    if (resultsPage) {
        if (fuzzcheck::Contains(page, "brak danych")) {
            expected = core::Verdict::Missing;
        } else if (link && referenceAccepts(*link)) {
            expected = core::Verdict::Found;
            expectedLink = *link;
        }
    }
    FUZZ_CHECK(evaluation.verdict == expected, FUZZ_SHOW(page), FUZZ_SHOW(status), FUZZ_SHOW(verdict),
               {"expected", verdictName(expected)});
    FUZZ_CHECK(evaluation.link == expectedLink, FUZZ_SHOW(page), FUZZ_SHOW(status), FUZZ_SHOW(evaluation.link),
               FUZZ_SHOW(expectedLink));

    const std::string_view text = core::VerdictText(evaluation.verdict);
    FUZZ_CHECK(text
                   == (expected == core::Verdict::Missing ? "Nie"
                       : expected == core::Verdict::Found ? "Jest"
                                                          : ""),
               FUZZ_SHOW(verdict), FUZZ_SHOW(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the status line; an odd one takes it from the
    // page's first line instead, so that the fuzzer can write its own.
    std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string status;
    if ((data[0] & 1) != 0) {
        const std::size_t lineEnd = page.find('\n');
        status = page.substr(0, lineEnd);
        page = lineEnd == std::string_view::npos ? std::string_view() : page.substr(lineEnd + 1);
    } else {
        status = kStatusLines[(data[0] >> 1) % kStatusLines.size()];
    }

    const std::optional<std::string> link = core::FindFirstEntryLink(page);
    const std::optional<std::string> expected = referenceLink(page);
    FUZZ_CHECK(link == expected, FUZZ_SHOW(page), FUZZ_SHOW(link), FUZZ_SHOW(expected));
    if (link)
        FUZZ_CHECK(core::IsAcceptedLink(*link) == referenceAccepts(*link), FUZZ_SHOW(link));
    FUZZ_CHECK(core::IsAcceptedLink(page) == referenceAccepts(page), FUZZ_SHOW(page));

    checkEvaluation(page, status, expected);
    return 0;
}
