// The judgement of an entry page takes whatever a directory serves: it must
// finish on every page with one of the known outcomes, and the anchor text
// it keeps must be short, plain and trimmed. Each rule it applies needs its
// trace in the page or the headers: a hidden link an element that hides,
// a page-wide nofollow a robots rule, another canonical a canonical.

#include "FuzzCheck.h"

#include "core/EntryLink.h"
#include "core/EntryLinkOutcome.h"
#include "core/Verdict.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// "moja-firma.pl", "żółw.pl" in Windows-1250 and in Punycode, one typed
// with www and as an address.
constexpr std::array<std::string_view, 5> kDomains = {
    "moja-firma.pl", "\xBF\xF3\xB3w.pl", "xn--w-uga1v8h.pl", "www.moja-firma.pl", "https://MOJA-FIRMA.pl/",
};
constexpr std::array<std::string_view, 3> kAddresses = {
    "http://katalog.pl/wpis/1",
    "https://www.katalog.pl/firma/moja-firma.pl",
    "",
};
constexpr std::array<std::string_view, 4> kContentTypes = {
    "",
    "text/html; charset=utf-8",
    "text/html; charset=ISO-8859-2",
    "text/html; charset=utf-16le",
};

bool containsIgnoringAsciiCase(std::string_view text, std::string_view part)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size() && lower(text[i + k]) == part[k])
            ++k;
        if (k == part.size())
            return true;
    }
    return false;
}

} // namespace

// The next line of the page, taken off it.
std::string_view takeLine(std::string_view& page)
{
    const std::size_t lineEnd = page.find('\n');
    const std::string_view line = page.substr(0, lineEnd);
    page = lineEnd == std::string_view::npos ? std::string_view() : page.substr(lineEnd + 1);
    return line;
}

bool anyContains(std::string_view page, const std::vector<std::string>& headers, std::string_view part)
{
    bool found = containsIgnoringAsciiCase(page, part);
    for (const std::string& header : headers)
        found = found || containsIgnoringAsciiCase(header, part);
    return found;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the domain, the address and the Content-Type;
    // with its top bit set the page's first line is an X-Robots-Tag value,
    // with the next bit the line after it a Link value.
    const std::string_view domain = kDomains[data[0] % kDomains.size()];
    const std::string_view address = kAddresses[(data[0] >> 3) % kAddresses.size()];
    const std::string_view contentType = kContentTypes[(data[0] >> 5) % kContentTypes.size()];
    std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> robotsTags;
    std::vector<std::string> links;
    if ((data[0] & 0x80) != 0)
        robotsTags.emplace_back(takeLine(page));
    if ((data[0] & 0x40) != 0)
        links.emplace_back(takeLine(page));
    std::vector<std::string> headers = robotsTags;
    headers.insert(headers.end(), links.begin(), links.end());

    const core::EntryLinkJudgement judgement
        = core::JudgeEntryPage(page, contentType, address, domain, robotsTags, links);
    const std::string outcome = core::EntryLinkOutcomeText(core::OutcomeOfJudgement(judgement));
    const std::string& anchor = judgement.anchorText;
    const std::string& href = judgement.href;

    FUZZ_CHECK(outcome.rfind("Link ", 0) == 0 || outcome.rfind("Brak linku", 0) == 0, FUZZ_SHOW(page),
               FUZZ_SHOW(outcome));
    FUZZ_CHECK(anchor.size() <= core::kLongestAnchorText, FUZZ_SHOW(page), FUZZ_SHOW(anchor));
    for (const char c : anchor)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, FUZZ_SHOW(page), FUZZ_SHOW(anchor));
    FUZZ_CHECK(anchor.empty() || (anchor.front() != ' ' && anchor.back() != ' '), FUZZ_SHOW(page), FUZZ_SHOW(anchor));
    FUZZ_CHECK(href.size() <= core::kLongestKeptLink + 4, FUZZ_SHOW(page), FUZZ_SHOW(href));

    const bool noLink = judgement.kind == core::EntryLinkKind::NoLink;
    FUZZ_CHECK(!noLink || (anchor.empty() && href.empty()), FUZZ_SHOW(page), FUZZ_SHOW(anchor), FUZZ_SHOW(href));
    FUZZ_CHECK((judgement.kind == core::EntryLinkKind::NotFollowed)
                   == (judgement.notFollowedBy != core::NotFollowedBy::None),
               FUZZ_SHOW(page), FUZZ_SHOW(outcome));
    // A link needs an href attribute, and a noindex a robots meta element
    // or a header. The page may be UTF-16, where no ASCII word is found
    // as it is; these checks hold for the others.
    if (contentType.find("16") != std::string_view::npos || (page.size() >= 2 && page[0] == '\xFF' && page[1] == '\xFE')
        || (page.size() >= 2 && page[0] == '\xFE' && page[1] == '\xFF'))
        return 0;
    FUZZ_CHECK(noLink || containsIgnoringAsciiCase(page, "href"), FUZZ_SHOW(page), FUZZ_SHOW(outcome));
    FUZZ_CHECK(!judgement.noindex || !robotsTags.empty() || containsIgnoringAsciiCase(page, "robots")
                   || containsIgnoringAsciiCase(page, "googlebot"),
               FUZZ_SHOW(page), FUZZ_SHOW(outcome));
    // A hidden link needs an element that hides it; another canonical a
    // canonical, which references may spell.
    FUZZ_CHECK(judgement.kind != core::EntryLinkKind::Hidden || containsIgnoringAsciiCase(page, "noscript")
                   || containsIgnoringAsciiCase(page, "hidden") || containsIgnoringAsciiCase(page, "style"),
               FUZZ_SHOW(page), FUZZ_SHOW(outcome));
    FUZZ_CHECK(!judgement.otherCanonical || anyContains(page, headers, "canonical") || anyContains(page, headers, "&"),
               FUZZ_SHOW(page), FUZZ_SHOW(outcome));
    return 0;
}
