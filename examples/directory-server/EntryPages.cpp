/*
 * Answers for the directories whose entry page, or the entry link on the results page, is of one
 * particular kind. entryPageAnswer looks up the directory's row in kEntryPageDirectories and hands
 * the request to atResults or atEntry; an empty result means that the request has no special
 * answer here. atEntry first offers the kind to ruledEntryPage and tangledEntryPage, then goes
 * through its own switch, which ends in an ordinary entry page. Nothing is remembered between
 * requests: keyword and entry number come from the address. The one robots.txt is built from the
 * same table.
 */
#include "EntryPages.h"

#include "FaultCatalogue.h"

#include <string>
#include <vector>

namespace dirserver {
namespace {

using namespace std::string_literals;

// Finds the row whose name equals the directory name or is followed in it by a hyphen; null when
// there is none. Of several matches the longest name wins, so a row whose name extends another's
// is found whatever the order of the table.
const EntryPageDirectory* kindOf(std::string_view dir)
{
    const EntryPageDirectory* found = nullptr;
    for (const EntryPageDirectory& kind : kEntryPageDirectories) {
        // The hyphen marks where a name ends: "wpis-amp-2" belongs to wpis-amp, "wpis-ampere" does
        // not. The size is compared first, so that the index stays inside the name.
        const bool matches
            = dir == kind.name
              || (dir.starts_with(kind.name) && dir.size() > kind.name.size() && dir[kind.name.size()] == '-');
        if (matches && (found == nullptr || kind.name.size() > found->name.size()))
            found = &kind;
    }
    return found;
}

constexpr std::size_t kBodyLimit = std::size_t {8} << 20;
constexpr std::size_t kOverLimitBytes = std::size_t {12} << 20;
constexpr unsigned kManyLinks = 100000;
constexpr unsigned kNestingDepth = 100000;
// As many distinct attributes as fit on one tag of a page within the body
// limit: names of four characters.
constexpr unsigned kManyAttributes = 1600000;
constexpr unsigned kUnclosedTags = 100000;
// The query of wpis-amp's entry link, which its results page escapes as
// markup: only a client that decodes the href reaches the page.
constexpr std::string_view kEscapedQuery = "strona=1&jezyk=pl";
// The entry of a wpis-wzmianka directory that belongs to another site.
constexpr std::string_view kOtherSite = "inna-firma.pl";

Reply closing(Reply reply)
{
    reply.close = true;
    return reply;
}

// One entry of a results page: an escaped href, then plain text.
struct Entry {
    std::string href;
    std::string title;
    std::string description;
};

// A results page with the given entries, first to last.
std::string resultsWith(std::string_view keyword, const std::vector<Entry>& entries)
{
    // The page leaves out the directory's own links and search form, so the entries' links are the
    // only ones on it.
    std::string page = "<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Wyniki wyszukiwania</title>\n</head>\n<body>\n<h1>Wyniki wyszukiwania</h1>\n"
                       "<p>Szukana fraza: <b>"
                       + htmlEscape(utf8Sanitized(keyword)) + "</b></p>\n";
    for (const Entry& entry : entries) {
        page += "<h2><a href=\"" + entry.href + "\" title=\"" + htmlEscape(utf8Sanitized(entry.title)) + "\">"
                + htmlEscape(utf8Sanitized(entry.title)) + "</a></h2>\n";
        page += "<p class=\"opis\">" + htmlEscape(utf8Sanitized(entry.description)) + "</p>\n";
    }
    page += std::string(pageBottom());
    return page;
}

// The entry's link elsewhere: the same path on another host, port or address.
std::string elsewhere(std::string_view hostAndPort, const Route& route, std::string_view keyword)
{
    return "http://" + std::string(hostAndPort) + "/" + htmlEscape(route.dir) + "/wpis/2," + percentEncode(keyword)
           + ".html";
}

// Returns the href of the keyword's entry, ready to stand in markup. Kinds without a special link,
// MentionOnly among them, get the ordinary entry link, also with the number 2.
std::string offDirectoryLink(EntryPage page, const Route& route, std::string_view keyword, const Settings& settings)
{
    const std::string port = std::to_string(settings.port);
    switch (page) {
    case EntryPage::OtherHost:
        return elsewhere("localhost:" + port, route, keyword);
    case EntryPage::OtherPort: {
        // The neighbouring port, 8081 for 8080. The highest port has none above it, so 65535 takes
        // 65534.
        const unsigned other = settings.port == 65535 ? 65534u : settings.port + 1u;
        return elsewhere("127.0.0.1:" + std::to_string(other), route, keyword);
    }
    case EntryPage::OtherAddress:
        return elsewhere(std::string(kOtherAddress) + ":" + port, route, keyword);
    case EntryPage::FileLink:
        return "file:///etc/passwd";
    case EntryPage::JavascriptLink:
        return "javascript:location='http://" + percentEncode(keyword) + "/'";
    case EntryPage::EscapedEntryLink:
        // Escaping turns the "&" of the query into a character reference. ruledEntryPage compares
        // the query with the unescaped text, so the href has to be decoded before it is requested.
        return entryLink(settings, htmlEscape(route.dir), 2, keyword) + "?" + htmlEscape(kEscapedQuery);
    case EntryPage::DataLink:
        // A page of its own, linking to the domain: whoever loads it judges
        // something the directory never served.
        return "data:text/html;charset=utf-8,%3Ca%20href%3D%27http://" + percentEncode(keyword) + "/%27%3E"
               + percentEncode(keyword) + "%3C/a%3E";
    default:
        return entryLink(settings, htmlEscape(route.dir), 2, keyword);
    }
}

Reply atResults(const EntryPageDirectory& kind, const Request& request, const Route& route, const Settings& settings)
{
    const std::string keyword = keywordOf(request, Step::Results);
    std::vector<Entry> entries;
    // This entry comes first and names the keyword only in its description, while its link and
    // title belong to the other site. Taking the first entry, or any that mentions the keyword,
    // therefore leads to the wrong page; the keyword's own entry follows as the second.
    if (kind.page == EntryPage::MentionOnly)
        entries.push_back({entryLink(settings, htmlEscape(route.dir), 1, kOtherSite), std::string(kOtherSite),
                           "Hurtownia, która współpracuje z " + keyword + " i poleca jej usługi."});
    entries.push_back({offDirectoryLink(kind.page, route, keyword, settings), keyword + " – strona główna",
                       "Wpis w kategorii Różne, dodany przez właściciela."});
    return closing(htmlReply(200, resultsWith(keyword, entries)));
}

// Brings the page to exactly `size` bytes with `tail` at the very end: whole lines as long as they
// fit, then blanks. With 100 bytes of page, a tail of 50 and a size of 300, one line of 78 bytes
// fits, and 72 blanks make up the rest. If page and tail are already longer than `size`, nothing
// is cut.
std::string filled(std::string page, std::size_t size, std::string_view tail)
{
    const std::string_view line = "<p>Opis wpisu, wypełnienie strony: 0123456789 abcdefghijklmnopqrstuvwxyz</p>\n";
    while (page.size() + line.size() + tail.size() <= size)
        page += line;
    if (page.size() + tail.size() < size)
        page.append(size - page.size() - tail.size(), ' ');
    page += tail;
    return page;
}

// The top of an entry page without the directory's own links, which a page
// of some kinds must not have: a <base> would carry them to the domain.
std::string bareTop(std::string_view charset, std::string_view head = {})
{
    return "<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"" + std::string(charset) + "\">\n"
           + std::string(head) + "<title>Wpis</title>\n</head>\n<body>\n<h1>Wpis nr 1</h1>\n";
}

// The entry pages whose link is judged by a rule of the whole page or of
// where the link lies; nothing for other kinds.
std::optional<Reply> ruledEntryPage(EntryPage page, const Request& request, const Route& route,
                                    const std::string& keyword, std::string_view number)
{
    // Needed only where the keyword is written without domainLink, which escapes it itself.
    const std::string k = htmlEscape(utf8Sanitized(keyword));
    switch (page) {
    case EntryPage::MetaNoFollow:
        return htmlReply(
            200, entryPage(route, number, domainLink(keyword), "<meta name=\"robots\" content=\"nofollow\">\n"));
    case EntryPage::HeaderNoFollow: {
        // The page is the same as an ordinary one. The rule stands only in the reply's header
        // field, so reading the markup alone does not reveal it.
        Reply reply = htmlReply(200, entryPage(route, number, domainLink(keyword)));
        reply.fields.emplace_back("X-Robots-Tag", "nofollow");
        return reply;
    }
    case EntryPage::BaseOntoSite:
        // The link is relative and gets its host from the <base>: it resolves to oferta.html on
        // the keyword's site, although its own href names no host.
        return htmlReply(200, bareTop("utf-8", "<base href=\"http://" + k + "/\">\n") + "<p><a href=\"oferta.html\">"
                                  + k + "</a></p>\n" + std::string(pageBottom()));
    case EntryPage::CommaRel:
        // HTML separates rel values by white space, so with a comma this is a single value,
        // "nofollow,noopener", and not the two it looks like.
        return htmlReply(200, entryPage(route, number, domainLink(keyword, "rel=\"nofollow,noopener\"")));
    case EntryPage::InNoscript:
        return htmlReply(200, entryPage(route, number, "<noscript>" + domainLink(keyword) + "</noscript>"));
    case EntryPage::NotDisplayed:
        return htmlReply(200,
                         entryPage(route, number, "<span style=\"display:none\">" + domainLink(keyword) + "</span>"));
    case EntryPage::OtherCanonical:
        // The canonical address leaves out the keyword: a request for wpis/120,xy.html names
        // wpis/120.html, an address other than the one served.
        return htmlReply(200, entryPage(route, number, domainLink(keyword),
                                        "<link rel=\"canonical\" href=\"/" + htmlEscape(route.dir) + "/wpis/"
                                            + htmlEscape(number) + ".html\">\n"));
    case EntryPage::EscapedEntryLink:
        // Compared as sent, without decoding. A client that copied the href from the markup
        // without decoding it sends "&amp;" and ends up here.
        if (request.query() != kEscapedQuery)
            return closing(htmlReply(404, "<html><body><h1>Nie znaleziono</h1></body></html>\n"));
        return htmlReply(200, entryPage(route, number, domainLink(keyword)));
    default:
        return std::nullopt;
    }
}

// The i-th of distinct attribute names, a space before each. Without an
// "e" none is href, name, size or face, whose values a link is read by.
std::string attributeName(unsigned i)
{
    // Writes i in base 39, the number of letters here, from the last character backwards; position
    // 0 keeps the blank. 0 gives "aaaa", 1 gives "aaab" and 39 gives "aaba". Four places hold 39^4
    // = 2313441 names, more than kManyAttributes, so none repeats. A shorter alphabet or a larger
    // count has to keep to that bound.
    static constexpr std::string_view kLetters = "abcdfghijklmnopqrstuvwxyz0123456789-_.:";
    std::string name = " ....";
    for (std::size_t at = name.size() - 1; at > 0; --at, i /= kLetters.size())
        name[at] = kLetters[i % kLetters.size()];
    return name;
}

// The entry pages that cost a tree builder dear: many attributes on one
// tag, elements that never close. Nothing for other kinds.
std::optional<Reply> tangledEntryPage(EntryPage page, const std::string& keyword)
{
    const std::string k = htmlEscape(utf8Sanitized(keyword));
    std::string body = bareTop("utf-8");
    switch (page) {
    case EntryPage::ManyAttributes:
        // Each attribute takes 5 bytes, a blank and four characters, so 1600000 of them make
        // 8000000 bytes, below the 8388608 of kBodyLimit. The 256 leave room for the link.
        body.reserve(body.size() + std::size_t {kManyAttributes} * 5 + 256);
        body += "<p><a";
        for (unsigned i = 0; i < kManyAttributes; ++i)
            body += attributeName(i);
        // The href comes after all the other attributes, so a reader has to get through the whole
        // tag to find it.
        body += " href=\"http://" + k + "/\">" + k + "</a></p>\n";
        break;
    case EntryPage::UnclosedAnchors:
        // None of these anchors is closed, and the keyword's link comes only after the last of
        // them.
        for (unsigned i = 1; i <= kUnclosedTags; ++i)
            body += "<a href=\"http://strona-" + std::to_string(i) + ".pl/\">Strona " + std::to_string(i) + "\n";
        body += "<p>" + domainLink(keyword) + "</p>\n";
        break;
    case EntryPage::UnclosedFonts:
        // Each <font> different, so that none stands for another.
        for (unsigned i = 1; i <= kUnclosedTags; ++i)
            body += "<font face=\"f" + std::to_string(i) + "\"><p>Akapit " + std::to_string(i) + "\n";
        body += "<p>" + domainLink(keyword) + "</p>\n";
        break;
    default:
        // For other kinds the page begun above is dropped, and atEntry goes on to its own switch.
        return std::nullopt;
    }
    return closing(htmlReply(200, std::move(body) + std::string(pageBottom())));
}

// The two helpers are asked first and answer only for their own kinds. What they leave is handled
// by the switch, whose default is the ordinary page with a plain link to the keyword's site; kinds
// that are special only on the results page end there too.
Reply atEntry(const EntryPageDirectory& kind, const Request& request, const Route& route, const Settings& settings)
{
    const std::string keyword = entryKeywordOf(request);
    const std::string_view number = entryNumberOf(request);
    const std::string bottom(pageBottom());
    if (std::optional<Reply> reply = ruledEntryPage(kind.page, request, route, keyword, number))
        return std::move(*reply);
    if (std::optional<Reply> reply = tangledEntryPage(kind.page, keyword))
        return std::move(*reply);
    switch (kind.page) {
    case EntryPage::NoFollow:
        return htmlReply(200, entryPage(route, number, domainLink(keyword, "rel=\"nofollow\"")));
    case EntryPage::Ugc:
        return htmlReply(200, entryPage(route, number, domainLink(keyword, "rel=\"ugc\"")));
    case EntryPage::Sponsored:
        return htmlReply(200, entryPage(route, number, domainLink(keyword, "rel=\"sponsored\"")));
    case EntryPage::ThroughScript: {
        const std::string k = htmlEscape(utf8Sanitized(keyword));
        // The link leads to the directory's own out.php, which normalAnswer redirects to the
        // keyword's site if the keyword is a plain host name. The site appears in the href only as
        // a query value.
        return htmlReply(200, entryPage(route, number,
                                        "<a href=\"http://127.0.0.1:" + std::to_string(settings.port) + "/"
                                            + htmlEscape(route.dir) + "/out.php?url=" + percentEncode(keyword) + "\">"
                                            + k + "</a>"));
    }
    case EntryPage::NoLink:
        return htmlReply(200, entryPage(route, number, htmlEscape(utf8Sanitized(keyword))));
    case EntryPage::MetaNoindex:
        return htmlReply(200,
                         entryPage(route, number, domainLink(keyword), "<meta name=\"robots\" content=\"noindex\">\n"));
    case EntryPage::HeaderNoindex: {
        Reply reply = htmlReply(200, entryPage(route, number, domainLink(keyword)));
        reply.fields.emplace_back("X-Robots-Tag", "noindex");
        return reply;
    }
    case EntryPage::NotFound:
        return closing(htmlReply(404, "<html><body><h1>Nie znaleziono</h1><p>Wpis usunięto.</p></body></html>\n"));
    case EntryPage::AtBodyLimit:
        // The link is part of the tail, so it ends up in the last bytes of a page of exactly
        // kBodyLimit: a reader that stops even slightly early misses it.
        return closing(
            htmlReply(200, filled(bareTop("utf-8"), kBodyLimit, "<p>" + domainLink(keyword) + "</p>\n" + bottom)));
    case EntryPage::OverBodyLimit:
        // Here the link stands at the top and the filling follows, so it has been sent long before
        // the page passes the limit.
        return closing(
            htmlReply(200, filled(bareTop("utf-8") + "<p>" + domainLink(keyword) + "</p>\n", kOverLimitBytes, bottom)));
    case EntryPage::ManyLinks: {
        std::string page = bareTop("utf-8") + "<ul>\n";
        // The keyword's link comes after all of these, so a reader that stops at some number of
        // links may not reach it.
        for (unsigned i = 1; i <= kManyLinks; ++i)
            page += "<li><a href=\"http://strona-" + std::to_string(i) + ".pl/\">Strona " + std::to_string(i)
                    + "</a></li>\n";
        page += "</ul>\n<p>" + domainLink(keyword) + "</p>\n" + bottom;
        return closing(htmlReply(200, std::move(page)));
    }
    case EntryPage::DeepNesting: {
        std::string page = bareTop("utf-8");
        // The 11 bytes a level are "<div>" with 5 and "</div>" with 6.
        page.reserve(page.size() + std::size_t {kNestingDepth} * 11 + 256);
        for (unsigned i = 0; i < kNestingDepth; ++i)
            page += "<div>";
        page += domainLink(keyword);
        for (unsigned i = 0; i < kNestingDepth; ++i)
            page += "</div>";
        page += "\n" + bottom;
        return closing(htmlReply(200, std::move(page)));
    }
    case EntryPage::BrokenAttributes: {
        std::string page = bareTop("utf-8");
        // The alt value is never closed, so it runs on to the next quotation mark, the one after
        // the following href=, and swallows the start of that anchor. The keyword's link comes
        // last, well formed and in a paragraph of its own.
        page += "<p><a href=>pusty adres</a> <a href rel>bez wartości</a> <a =\"\" href='\"'>znaki</a>\n"
                "<img src=\"x.png\" alt=\"niedomknięty cudzysłów>\n"
                "<a href=\"http://inna-firma.pl/\" rel=\"nofollow\" rel=\"ugc\" rel>powtórzone</a>\n"
                "<a\thref\n=\n'http://inna-firma.pl/'\nrel=ugc\n>rozstrzelone</a>\"</p>\n<p>"
                + domainLink(keyword) + "</p>\n" + bottom;
        return closing(htmlReply(200, std::move(page)));
    }
    case EntryPage::NulBytes: {
        std::string page = bareTop("utf-8");
        // The s suffix makes this a std::string that knows its length. As a plain literal it would
        // be cut at the first NUL byte when appended.
        page += "<p>Opis\0z\0zerami.</p>\n<a hr\0ef=\"http://inna-firma.pl/\" r\0el=\"x\">\0</a>\n"s;
        page += "<p>" + domainLink(keyword) + "</p>\n" + bottom;
        return closing(htmlReply(200, std::move(page)));
    }
    case EntryPage::UnknownCharset: {
        // ISO-8859-2 bytes: not UTF-8, and the named charset is none.
        std::string page = bareTop("x-nieznane");
        page += "<p>Us\xB3ugi dla firm, \xBF\xF3\xB3te strony.</p>\n<p>" + domainLink(keyword) + "</p>\n" + bottom;
        // Built by hand, because htmlReply would declare utf-8 in its Content-Type field, while
        // this page has to name the unknown charset there as well as in its <meta>.
        Reply reply;
        reply.fields.emplace_back("Content-Type", "text/html; charset=x-nieznane");
        reply.body = std::move(page);
        return closing(std::move(reply));
    }
    case EntryPage::Loop:
        // Redirects to the address just requested, so a client that follows comes back here each
        // time and has to stop by its own limit.
        return closing(redirectReply(request.target));
    case EntryPage::RedirectToDomain:
        // The keyword was decoded from the address and goes into a header field, so anything but a
        // plain host name gets a 404 instead.
        if (isPlainHost(keyword))
            return closing(redirectReply("http://" + keyword + "/"));
        return closing(htmlReply(404, "<html><body><h1>Nie znaleziono</h1></body></html>\n"));
    default:
        return htmlReply(200, entryPage(route, number, domainLink(keyword)));
    }
}

// The server's one robots.txt, for all its directories: it forbids every
// crawler the pages of the directories whose kind asks for it, and no other.
Reply robotsTxt()
{
    std::string rules = "User-agent: *\n";
    for (const EntryPageDirectory& kind : kEntryPageDirectories) {
        if (kind.page == EntryPage::BlockedByRobots)
            rules += "Disallow: /" + std::string(kind.name) + "/\nDisallow: /" + std::string(kind.name) + "-\n";
    }
    Reply reply;
    reply.fields.emplace_back("Content-Type", "text/plain; charset=utf-8");
    reply.body = std::move(rules);
    return reply;
}

} // namespace

std::optional<Reply> entryPageAnswer(const Request& request, const Route& route, Context& context)
{
    // routeOf takes the single segment of /robots.txt for a directory name, so the request arrives
    // as the home page of a directory called robots.txt. This has to be tested before the lookup,
    // which knows no such name.
    if (route.dir == "robots.txt" && route.step == Step::Home)
        return robotsTxt();
    const EntryPageDirectory* kind = kindOf(route.dir);
    if (kind == nullptr)
        return std::nullopt;
    // Kinds that differ only in their entry page have no special results page here. Home page and
    // search steps are left to the caller for all kinds.
    if (route.step == Step::Results && kind->at == EntryPageAt::ResultsPage)
        return atResults(*kind, request, route, context.settings);
    // Holds for kinds of the results page as well: the escaped entry link, for one, has its query
    // checked when the entry page is requested.
    if (route.step == Step::Entry)
        return atEntry(*kind, request, route, context.settings);
    return std::nullopt;
}

} // namespace dirserver
