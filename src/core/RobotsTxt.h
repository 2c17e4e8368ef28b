#pragma once
// A directory's robots.txt, read as RFC 9309 has search engines read it: the
// group for Googlebot (else the one for every crawler), the longest matching
// rule, Allow on a tie, "*" and a closing "$". What it says of the entry page
// tells the user whether a search engine may read the page with their link.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Crawlers need read no more of a robots.txt than this; what follows is
// neither kept nor parsed.
inline constexpr std::size_t kMostRobotsTxtBytes = std::size_t {512} << 10;

// The product token whose group counts, compared in any letter case.
inline constexpr std::string_view kRobotsProductToken = "Googlebot";

class RobotsRules {
public:
    // No rules: everything allowed, as an empty file or a 4xx answer says.
    RobotsRules() = default;

    // text is the file's bytes. Only its first kMostRobotsTxtBytes are read;
    // when it is longer, or `cut` says the fetch stopped inside it, the line
    // that the cut runs through is dropped, so that "Disallow: /private" cut
    // to "Disallow: /" blocks nothing it did not block. The groups that
    // count are productToken's.
    static RobotsRules Parse(std::string_view text, bool cut = false,
                             std::string_view productToken = kRobotsProductToken);

    // pathAndQuery: the path of an address with its query, as requested
    // ("/" when the address has no path). Time linear in the rules' length
    // plus, for each rule, the path's.
    bool Allows(std::string_view pathAndQuery) const;

    std::size_t RuleCount() const { return m_rules.size(); }

private:
    struct Rule {
        std::string pattern; // normalised as paths are
        bool allow = false;
    };
    std::vector<Rule> m_rules; // longest first, Allow before Disallow
};

// The octets that compare: characters outside ASCII, controls, blanks and
// those not allowed in an address percent-encoded; percent-encoded
// unreserved characters decoded; the hex digits of the rest upper case.
std::string NormaliseRobotsPath(std::string_view path);

// The path and query of an absolute address ("/" for none), without its
// fragment; empty when it is no absolute address.
std::string RobotsPathOf(std::string_view address);

} // namespace core
