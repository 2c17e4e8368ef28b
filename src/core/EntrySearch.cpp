#include "EntrySearch.h"

#include <boost/regex.hpp>

namespace core {
namespace {

constexpr std::string_view kOpening = "<h2><a href=\"";
constexpr std::string_view kClosing = "\" title=";
constexpr std::string_view kHeadingEnd = "</h2>";

const boost::regex& entryPattern()
{
    static const boost::regex pattern("<h2><a href=\"(.*?)\" title=(.*?)</h2>");
    return pattern;
}

} // namespace

std::optional<std::string> FindFirstEntryLink(std::string_view page)
{
    page = page.substr(0, page.find('\0'));

    // An unanchored regex search retries from every opening and scans to the
    // end of the page from each, which is quadratic and makes Boost give up
    // with "complexity exceeded" on pages full of unterminated entries. The
    // leftmost match needs only these three forward searches: if the first
    // opening cannot be completed, no later one can either, since everything
    // that follows a later opening also follows the first.
    const size_t opening = page.find(kOpening);
    if (opening == std::string_view::npos)
        return std::nullopt;
    const size_t closing = page.find(kClosing, opening + kOpening.size());
    if (closing == std::string_view::npos)
        return std::nullopt;
    const size_t headingEnd = page.find(kHeadingEnd, closing + kClosing.size());
    if (headingEnd == std::string_view::npos)
        return std::nullopt;

    std::string link(page.substr(opening + kOpening.size(), closing - opening - kOpening.size()));

    // The regex still has the last word on the capture, anchored at the
    // opening and bounded by the heading end, where each lazy group makes a
    // single forward pass. Should Boost refuse anyway, the searches above
    // have already found the same text.
    try {
        boost::cmatch match;
        const char* first = page.data() + opening;
        const char* last = page.data() + headingEnd + kHeadingEnd.size();
        if (boost::regex_search(first, last, match, entryPattern(), boost::match_continuous))
            link.assign(match[1].first, match[1].second);
    } catch (const std::exception&) { }
    return link;
}

} // namespace core
