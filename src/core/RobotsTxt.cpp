/*
 * Reduces a robots.txt to the rules for one crawler and tells whether a path may be fetched. Parse
 * cuts the text into lines and feeds them in file order to GroupReader, whose state says which
 * group a rule belongs to; TakeRules then hands over one list, which Parse sorts so that the
 * deciding rule comes first. Allows returns the answer of the first pattern that matches. Patterns
 * and paths both go through NormaliseRobotsPath, so matches can compare them byte by byte.
 * RobotsPathOf cuts a full address down to what Allows takes.
 */
#include "core/RobotsTxt.h"

#include "text/Text.h"

#include <algorithm>
#include <utility>

namespace core {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t";
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

// Unreserved and reserved characters stand in an address as they are.
bool standsAsIs(unsigned char c)
{
    // '%' is not in the set, so a stray one becomes %25; '*' and '$' are in it, so the wildcards
    // of a pattern survive normalising.
    return isUnreserved(c)
           || std::string_view(":/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

void appendEncoded(std::string& out, unsigned char c)
{
    out += '%';
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0xF];
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The product token of a User-agent value: its leading letters, "_" and "-"
// ("Googlebot/2.1" names Googlebot, "Googlebot-News" does not).
std::string_view productTokenOf(std::string_view value)
{
    std::size_t end = 0;
    while (end < value.size()) {
        const char c = value[end];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-'))
            break;
        ++end;
    }
    return value.substr(0, end);
}

// Knuth-Morris-Pratt, so that no pattern of stars costs more than one pass
// over the path per rule, however the pieces repeat.
std::size_t findFrom(std::string_view text, std::size_t from, std::string_view needle)
{
    if (needle.empty())
        return from;
    // border[i] is the length of the longest proper prefix of the needle that also ends at i:
    // "abab" gives 0, 0, 1, 2. After a mismatch the search falls back to that length and does not
    // step back in the text.
    std::vector<std::size_t> border(needle.size(), 0);
    for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k])
            k = border[k - 1];
        if (needle[i] == needle[k])
            ++k;
        border[i] = k;
    }
    for (std::size_t i = from, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != needle[k])
            k = border[k - 1];
        if (text[i] == needle[k])
            ++k;
        if (k == needle.size())
            return i + 1 - k;
    }
    return std::string_view::npos;
}

// Leftmost placement of each piece between the stars is enough: a later
// piece never fits better after an earlier piece placed further on.
bool matches(std::string_view pattern, std::string_view path)
{
    const bool anchored = !pattern.empty() && pattern.back() == '$';
    if (anchored)
        pattern.remove_suffix(1);
    std::size_t star = pattern.find('*');
    std::string_view piece = pattern.substr(0, star);
    if (star == std::string_view::npos)
        return anchored ? path == piece : path.starts_with(piece);
    if (!path.starts_with(piece))
        return false;
    std::size_t position = piece.size();
    for (;;) {
        pattern.remove_prefix(star + 1);
        star = pattern.find('*');
        piece = pattern.substr(0, star);
        if (star == std::string_view::npos)
            break;
        position = findFrom(path, position, piece);
        if (position == std::string_view::npos)
            return false;
        position += piece.size();
    }
    // The last piece must not overlap what earlier pieces used: "/ab*b$" against "/ab" leaves
    // position at 3, and 3 >= 3 + 1 fails, though the path does end in "b".
    if (anchored)
        return path.size() >= position + piece.size() && path.ends_with(piece);
    return findFrom(path, position, piece) != std::string_view::npos;
}

// The lines of the file as RFC 9309 groups them: a run of User-agent lines
// opens a group, the rules after it are its own, and every group that names
// the same crawler counts as one.
class GroupReader {
public:
    explicit GroupReader(std::string_view productToken) : m_productToken(productToken) { }

    void TakeLine(std::string_view line)
    {
        // The comment goes before the colon is sought, so "# Allow: /x" is no rule. Lines with
        // other keys change no state, so they do not end a run of User-agent lines.
        line = line.substr(0, line.find('#'));
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string_view key = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (equalsIgnoringCase(key, "user-agent"))
            takeAgent(value);
        else if (equalsIgnoringCase(key, "allow"))
            takeRule(value, true);
        else if (equalsIgnoringCase(key, "disallow"))
            takeRule(value, false);
    }

    std::vector<std::pair<std::string, bool>> TakeRules()
    {
        // Rules of the star groups count only when no group named the crawler. An own group
        // without rules still wins, and then everything is allowed. The list is moved out, so call
        // this once, after the last line.
        return m_sawOwnGroup ? std::move(m_ownRules) : std::move(m_everyRules);
    }

private:
    void takeAgent(std::string_view value)
    {
        // The first User-agent line after a rule starts a new group; further ones in the run add
        // to the flags, so one group can name several crawlers.
        if (!m_inAgentLines) {
            m_groupIsOwn = false;
            m_groupIsEvery = false;
        }
        m_inAgentLines = true;
        if (value.starts_with('*')) {
            m_groupIsEvery = true;
        } else if (equalsIgnoringCase(productTokenOf(value), m_productToken)) {
            m_groupIsOwn = true;
            m_sawOwnGroup = true;
        }
    }

    void takeRule(std::string_view value, bool allow)
    {
        // Cleared before the checks below: a rule that is empty or meant for another crawler still
        // ends the run, or the next User-agent line would join the finished group.
        m_inAgentLines = false;
        // An empty pattern matches nothing: "Disallow:" allows everything.
        if (value.empty() || !(m_groupIsOwn || m_groupIsEvery))
            return;
        std::string pattern = NormaliseRobotsPath(value);
        if (m_groupIsOwn && m_groupIsEvery)
            m_everyRules.emplace_back(pattern, allow);
        (m_groupIsOwn ? m_ownRules : m_everyRules).emplace_back(std::move(pattern), allow);
    }

    std::string_view m_productToken;
    bool m_inAgentLines = false;
    bool m_groupIsOwn = false;
    bool m_groupIsEvery = false;
    bool m_sawOwnGroup = false;
    std::vector<std::pair<std::string, bool>> m_ownRules;
    std::vector<std::pair<std::string, bool>> m_everyRules;
};

} // namespace

std::string NormaliseRobotsPath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // Octets are brought to one spelling: "/a%2fb%7Ec" becomes "/a%2Fb~c". An encoded slash
        // stays encoded and so distinct from a plain one. A '%' without two hex digits after it
        // falls through to the last branch.
        if (c == '%' && i + 2 < path.size() && text::HexDigitValue(path[i + 1]) >= 0
            && text::HexDigitValue(path[i + 2]) >= 0) {
            const auto octet
                = static_cast<unsigned char>(text::HexDigitValue(path[i + 1]) * 16 + text::HexDigitValue(path[i + 2]));
            if (isUnreserved(octet))
                out += static_cast<char>(octet);
            else
                appendEncoded(out, octet);
            i += 2;
        } else if (standsAsIs(c)) {
            out += static_cast<char>(c);
        } else {
            appendEncoded(out, c);
        }
    }
    return out;
}

std::string RobotsPathOf(std::string_view address)
{
    const std::size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos)
        return {};
    address.remove_prefix(schemeEnd + 3);
    // Dropped before the path is sought, or the slash of a fragment such as "#/x" right after the
    // host would be taken for the path's start.
    address = address.substr(0, address.find('#'));
    const std::size_t pathStart = address.find_first_of("/?");
    if (pathStart == std::string_view::npos)
        return "/";
    std::string path(address.substr(pathStart));
    if (path.front() == '?')
        path.insert(0, 1, '/');
    return path;
}

RobotsRules RobotsRules::Parse(std::string_view text, bool cut, std::string_view productToken)
{
    if (text.size() > kMostRobotsTxtBytes) {
        text = text.substr(0, kMostRobotsTxtBytes);
        cut = true;
    }
    if (cut) {
        // A rule cut short could reach further than the one written: "Disallow: /private" broken
        // off as "Disallow: /" bars the whole site. So the unfinished last line goes, and a cut
        // text without a line end leaves no rules.
        const std::size_t lastEnd = text.find_last_of("\r\n");
        text = lastEnd == std::string_view::npos ? std::string_view() : text.substr(0, lastEnd);
    }
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    GroupReader reader(productToken);
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        reader.TakeLine(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    RobotsRules rules;
    for (auto& [pattern, allow] : reader.TakeRules())
        rules.m_rules.push_back({std::move(pattern), allow});
    // The most octets win, and Allow a tie: sorted so, the first rule that
    // matches decides.
    std::ranges::stable_sort(rules.m_rules, [](const Rule& a, const Rule& b) {
        // Lengths are those of the normalised patterns, stars included. With "Allow: /p/x" (4)
        // sorted ahead of "Disallow: /p/" (3), /p/x1 is allowed and /p/y is not.
        if (a.pattern.size() != b.pattern.size())
            return a.pattern.size() > b.pattern.size();
        return a.allow && !b.allow;
    });
    return rules;
}

bool RobotsRules::Allows(std::string_view pathAndQuery) const
{
    const std::string path = NormaliseRobotsPath(pathAndQuery.empty() ? std::string_view("/") : pathAndQuery);
    for (const Rule& rule : m_rules) {
        if (matches(rule.pattern, path))
            return rule.allow;
    }
    // No rule matched, which is also the outcome when the file held no rules for this crawler.
    return true;
}

} // namespace core
