#pragma once
// Judging a directory's entry page: does it link to the user's site, and may
// a search engine follow that link and index the page?

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class EntryLinkKind {
    Followed, // a direct link that search engines may follow
    NotFollowed, // a direct link whose rel forbids following it
    ThroughRedirect, // a link to the directory's own script that names the domain
    Hidden, // a link only inside <noscript> or an element hidden from view
    NoLink,
};

// The first of the rel tokens that made a direct link NotFollowed.
enum class NotFollowedBy { None, NoFollow, Ugc, Sponsored };

struct EntryLinkJudgement {
    EntryLinkKind kind = EntryLinkKind::NoLink;
    NotFollowedBy notFollowedBy = NotFollowedBy::None; // for NotFollowed only
    bool noindex = false; // the page asks not to be indexed
    bool otherCanonical = false; // the page names another address as its canonical one
    // The visible text of the link that counted (or its image's alt text),
    // whitespace collapsed, in Windows-1250, at most kLongestAnchorText bytes.
    // A hidden link's text is what it would show.
    std::string anchorText;
    // That link's href as the page wrote it, in Windows-1250; one longer than
    // kLongestKeptLink is cut to it, with text::kCutMark after it.
    std::string href;
};

inline constexpr std::size_t kLongestAnchorText = 200;
// The client takes no larger body, so a longer text is judged on its start:
// the parse of a page costs time and memory in proportion to its size.
inline constexpr std::size_t kLongestJudgedPage = std::size_t {8} << 20;

// body: the entry page's bytes as they came, contentType its Content-Type:
// the page is decoded by its own charset (core::DecodePageToUtf8) and read
// as a browser reads it (core::ReadHtmlTree).
// pageAddress: the address it was fetched from; relative links resolve
// against it, or against its <base href>, and its host is the directory's.
// domain: the user's domain as typed, Unicode (in Windows-1250) or Punycode.
// robotsHeaders: the values of the answer's X-Robots-Tag headers;
// linkHeaders: those of its Link headers (a canonical may be named there).
// Time and memory linear in the page: besides the body, at most a copy of
// it in UTF-8 (three times its size for a single-byte charset, none for
// UTF-8) and a bounded stack of open elements. Touches nothing shared, so it
// belongs on a worker thread.
EntryLinkJudgement JudgeEntryPage(std::string_view body, std::string_view contentType, std::string_view pageAddress,
                                  std::string_view domain, const std::vector<std::string>& robotsHeaders,
                                  const std::vector<std::string>& linkHeaders);

// Whether `address` (absolute, Windows-1250) leads to the domain's own site:
// http or https, its host the domain or a subdomain of it, the domain typed
// in Unicode or Punycode matching either form. A redirect from the entry
// page there is the directory's way of linking.
bool LeadsToDomain(std::string_view address, std::string_view domain);

} // namespace core
