// Any bytes as a robots.txt and any path: no crash, time linear in the
// input, and what must hold whatever the file says. The first line is the
// path, the second a pattern that a one-rule file is judged by against a
// plain quadratic matcher, the rest the file.

#include "FuzzCheck.h"

#include "core/RobotsTxt.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The quadratic reference is kept to short inputs.
constexpr std::size_t kMostReferenceBytes = 256;

std::string_view takeLine(std::string_view& rest)
{
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

// Whether the pattern, "*" any run of octets and a final "$" the path's end,
// matches a prefix of the path (all of it with "$"), tried every way.
bool referenceMatches(std::string_view pattern, std::string_view path)
{
    const bool anchored = !pattern.empty() && pattern.back() == '$';
    if (anchored)
        pattern.remove_suffix(1);
    // reach[j]: the pattern so far can end after j octets of the path.
    std::vector<char> reach(path.size() + 1, 0);
    reach[0] = 1;
    for (const char p : pattern) {
        std::vector<char> next(path.size() + 1, 0);
        for (std::size_t j = 0; j <= path.size(); ++j) {
            if (p == '*')
                next[j] = static_cast<char>(reach[j] || (j > 0 && next[j - 1]));
            else
                next[j] = static_cast<char>(j > 0 && reach[j - 1] && path[j - 1] == p);
        }
        reach.swap(next);
    }
    if (anchored)
        return reach[path.size()] != 0;
    for (const char r : reach)
        if (r != 0)
            return true;
    return false;
}

bool plainValue(std::string_view value)
{
    return !value.empty() && value.find_first_of("#\r\n") == std::string_view::npos && value.find_first_of(" \t") != 0
           && value.find_last_of(" \t") != value.size() - 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view path = takeLine(rest);
    const std::string_view pattern = takeLine(rest);
    const std::string_view file = rest;

    const bool allowed = core::RobotsRules::Parse(file).Allows(path);
    FUZZ_CHECK(core::RobotsRules::Parse({}).Allows(path), FUZZ_SHOW(path));
    const bool fromRoot = path.empty() || path.front() == '/';
    FUZZ_CHECK(core::RobotsRules::Parse("User-agent: *\nDisallow: /\n").Allows(path) != fromRoot, FUZZ_SHOW(path));

    // A byte order mark, and CR LF for LF, change nothing.
    if (!file.starts_with(kByteOrderMark) && file.size() + kByteOrderMark.size() <= core::kMostRobotsTxtBytes) {
        const std::string marked = std::string(kByteOrderMark) + std::string(file);
        FUZZ_CHECK(core::RobotsRules::Parse(marked).Allows(path) == allowed, FUZZ_SHOW(file), FUZZ_SHOW(path));
    }
    if (file.find('\r') == std::string_view::npos && 2 * file.size() <= core::kMostRobotsTxtBytes) {
        std::string crlf;
        for (const char c : file)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        FUZZ_CHECK(core::RobotsRules::Parse(crlf).Allows(path) == allowed, FUZZ_SHOW(file), FUZZ_SHOW(path));
    }

    if (plainValue(pattern) && pattern.size() <= kMostReferenceBytes && path.size() <= kMostReferenceBytes) {
        const std::string one = "User-agent: *\nDisallow: " + std::string(pattern) + "\n";
        const bool matched = referenceMatches(core::NormaliseRobotsPath(pattern),
                                              core::NormaliseRobotsPath(path.empty() ? std::string_view("/") : path));
        FUZZ_CHECK(core::RobotsRules::Parse(one).Allows(path) == !matched, FUZZ_SHOW(pattern), FUZZ_SHOW(path));
    }
    return 0;
}
