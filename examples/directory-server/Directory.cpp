/*
 * Plays any number of web directories from the request alone. routeOf splits the path into a
 * directory name and a step, and normalAnswer turns that step into a page or a redirect. A search
 * passes through three requests: the first POST issues a session cookie, szukaj.php checks it and
 * redirects to wyniki.php, which checks it again and prints the results. Which entries appear, and
 * their numbers, come from a hash of directory name and keyword, so repeated requests agree
 * without stored listings. The exception is a zmienny- directory, whose search counter in Context
 * is advanced by the first POST and read by the results page.
 */
#include "Directory.h"

#include "FaultCatalogue.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace dirserver {
namespace {

constexpr std::uint64_t fnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t fnvPrime = 1099511628211ULL;

std::uint64_t fnvAppend(std::uint64_t hash, std::string_view bytes)
{
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= fnvPrime;
    }
    return hash;
}

// The finalizer known from SplitMix64. Xor-shifts and odd multipliers are each reversible, so
// distinct inputs keep distinct outputs, while a change in one input bit spreads over the whole
// word.
std::uint64_t mixed(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// Zero-padded to exactly 16 lower-case digits, plus the terminator in text. Sessions relies on the
// fixed width: two of these make up a cookie of 32 characters, split again at position 16.
std::string hex16(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Works on bytes and ignores the locale, so the bytes of multi-byte UTF-8 characters stay as they
// are.
std::string asciiLowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Opening of every page of a directory, down to the search form.
std::string pageTop(std::string_view dir, std::string_view title, std::string_view keyword, std::string_view head = {})
{
    // The directory name and the keyword come from the request and are escaped here, the keyword
    // after being made valid UTF-8. `title` and `head` are appended as markup, so a caller has to
    // escape whatever it puts into them.
    const std::string d = htmlEscape(dir);
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += head;
    page += "<title>";
    page += title;
    page += " – ";
    page += d;
    page += "</title>\n</head>\n<body>\n<div id=\"naglowek\"><a href=\"/";
    page += d;
    page += "/\">Katalog stron „";
    page += d;
    page += "”</a> · Dodaj stronę · Regulamin · Kontakt</div>\n";
    page += "<form method=\"post\" action=\"/";
    page += d;
    page += "\">\n<input type=\"text\" name=\"keyword\" value=\"";
    page += htmlEscape(utf8Sanitized(keyword));
    page += "\">\n<input type=\"submit\" name=\"search\" value=\"Szukaj\">\n</form>\n";
    return page;
}

const std::string_view bottom
    = "<div id=\"stopka\">Katalog działa na skrypcie SEOKatalog. Wszelkie prawa zastrzeżone.</div>\n"
      "</body>\n</html>\n";

// Fills the page with category links up to about pageBytes, counting the closing part that the
// caller appends afterwards. A page already that long, or a pageBytes of 0, gets nothing. The
// result can overshoot, because list items are added whole.
void pad(std::string& page, std::string_view dir, std::size_t pageBytes)
{
    if (page.size() + bottom.size() >= pageBytes)
        return;
    const std::string d = htmlEscape(dir);
    page += "<ul class=\"kategorie\">\n";
    // The 6 is the length of the closing "</ul>" with its line break, still to be written after
    // the loop.
    for (unsigned i = 1; page.size() + bottom.size() + 6 < pageBytes; ++i) {
        page += "<li><a href=\"/";
        page += d;
        page += "/kategoria/";
        page += std::to_string(i);
        page += ".html\">Kategoria ";
        page += std::to_string(i);
        page += " – usługi, handel, zdrowie i uroda</a></li>\n";
    }
    page += "</ul>\n";
}

std::string homePage(const Route& route)
{
    std::string page = pageTop(route.dir, "Katalog stron", {});
    page += "<h1>Katalog stron „" + htmlEscape(route.dir) + "”</h1>\n";
    page += "<p>Wpisz adres strony i naciśnij „Szukaj”, aby sprawdzić, czy jest w katalogu.</p>\n";
    page += bottom;
    return page;
}

std::string refineFormPage(const Route& route)
{
    // The form's action is relative. This page is served at /<dir>/szukaj.php, so the action
    // resolves to the same address.
    std::string page = pageTop(route.dir, "Wyszukiwarka", {});
    // A browser turns the POST into a GET on a 302 and so arrives here without
    // the keyword; the form repeats the search at this address.
    page += "<h1>Wyszukiwarka</h1>\n<form method=\"post\" action=\"szukaj.php\">\n";
    page += "<input type=\"text\" name=\"keyword\">\n<input type=\"submit\" name=\"search\" "
            "value=\"Szukaj\">\n</form>\n";
    page += bottom;
    return page;
}

// Heading and text go into the page as markup, unescaped: pass fixed text only. The heading also
// serves as the page title.
std::string messagePage(const Route& route, std::string_view heading, std::string_view text)
{
    std::string page = pageTop(route.dir, heading, {});
    page += "<h1>";
    page += heading;
    page += "</h1>\n<p>";
    page += text;
    page += "</p>\n";
    page += bottom;
    return page;
}

// The two lists are generated from the catalogue tables, so a row added there shows up here
// without a change. Names go into the links as they stand, descriptions are escaped.
std::string overviewPage(const Settings& settings)
{
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Trawlik directory server</title>\n</head>\n<body>\n"
                       "<h1>Trawlik directory server</h1>\n"
                       "<p>Every first path segment is a directory: http://127.0.0.1:";
    page += std::to_string(settings.port);
    page += "/&lt;name&gt;.</p>\n<ul>\n"
            "<li><code>jest-…</code> lists every domain</li>\n"
            "<li><code>nie-…</code> lists no domain</li>\n"
            "<li><code>wpis-…</code> lists every domain; its entry page is of one kind (below)</li>\n"
            "<li><code>zmienny-…</code> answers in turn: lists every domain, lists none, 503, lists none</li>\n"
            "<li>any other name lists about half of all domains, by a stable hash</li>\n"
            "</ul>\n<p>Directories that misbehave:</p>\n<ul>\n";
    for (const FaultDirectory& fault : kFaultDirectories) {
        page += "<li><a href=\"/";
        page += fault.name;
        page += "\"><code>";
        page += fault.name;
        page += "</code></a> ";
        page += fault.step == FaultStep::Search    ? "first POST: "
                : fault.step == FaultStep::Results ? "results page: "
                                                   : "";
        page += htmlEscape(fault.what);
        page += "</li>\n";
    }
    page += "</ul>\n<p>Directories that list every domain, whose entry page (or whose link on the "
            "results page) is of one kind, and what Trawlik shows under \"Link na stronie wpisu\":</p>\n<ul>\n";
    for (const EntryPageDirectory& entry : kEntryPageDirectories) {
        page += "<li><a href=\"/";
        page += entry.name;
        page += "\"><code>";
        page += entry.name;
        page += "</code></a> ";
        page += entry.at == EntryPageAt::ResultsPage ? "entry link: " : "entry page: ";
        page += htmlEscape(entry.what);
        page += " → ";
        page += htmlEscape(entry.outcome);
        page += "</li>\n";
    }
    page += "</ul>\n</body>\n</html>\n";
    return page;
}

bool isDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// wpis/<n>.html, or wpis/<n>,<keyword>.html
bool isEntryPath(std::string_view rest)
{
    // Prefix and suffix take 5 characters each, so a size of at least 10 keeps the subtraction
    // below from wrapping. For "wpis/120,abc.pl.html" the name is "120,abc.pl" and the part tested
    // for digits is "120". An empty number fails in isDigits, and without a comma the whole name
    // must be digits.
    if (!rest.starts_with("wpis/") || !rest.ends_with(".html") || rest.size() < 10)
        return false;
    const std::string_view name = rest.substr(5, rest.size() - 10);
    return name.find('/') == std::string_view::npos && isDigits(name.substr(0, name.find(',')));
}

} // namespace

Sessions::Sessions()
{
    std::random_device device;
    // random_device yields 32 bits a call, so two calls make up each 64-bit value. The secret is
    // drawn anew for each object, so cookies issued before a restart are no longer accepted after
    // it.
    m_secret = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    m_random.seed((static_cast<std::uint64_t>(device()) << 32) ^ device());
}

// Ties a nonce to one directory and to this object's secret. The directory name enters the result,
// so a cookie issued for one directory does not fit another.
std::uint64_t Sessions::tag(std::string_view dir, std::uint64_t nonce) const
{
    return mixed(fnvAppend(fnvOffset, dir) ^ mixed(nonce ^ m_secret));
}

// The value is the nonce followed by its tag, 16 hex digits each. That is all valid() needs to
// check it later, so nothing is stored. Drawing the nonce advances m_random, hence no const.
std::string Sessions::issue(std::string_view dir)
{
    const std::uint64_t nonce = m_random();
    return hex16(nonce) + hex16(tag(dir, nonce));
}

// Reads the nonce back from the first half, computes its tag again and compares it with the second
// half. Other lengths and upper-case digits are refused, since issue() writes neither. Sixteen
// digits of 4 bits fill the 64-bit nonce exactly, so it cannot overflow.
bool Sessions::valid(std::string_view dir, std::string_view value) const
{
    if (value.size() != 32)
        return false;
    std::uint64_t nonce = 0;
    for (const char c : value.substr(0, 16)) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'a' && c <= 'f'))
            return false;
        nonce = nonce * 16 + static_cast<std::uint64_t>(digit ? c - '0' : c - 'a' + 10);
    }
    return value.substr(16) == hex16(tag(dir, nonce));
}

// Splits the path at the first slash after its leading ones: the part before is the directory
// name, the rest selects the step. The method matters only for the directory's own address, where
// POST is a search and anything else shows the home page. A rest that matches nothing keeps
// Step::Unknown, which normalAnswer answers with 404.
Route routeOf(const Request& request)
{
    std::string_view path = request.path();
    if (path.starts_with("http://")) { // absolute-form request target
        path.remove_prefix(7);
        const auto slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view {"/"} : path.substr(slash);
    }
    while (path.starts_with('/'))
        path.remove_prefix(1);
    Route route;
    if (path.empty()) {
        route.step = Step::Overview;
        return route;
    }
    const auto slash = path.find('/');
    route.dir = std::string(path.substr(0, slash));
    // "/abc" and "/abc/" both give an empty rest and so mean the same page.
    const std::string_view rest = slash == std::string_view::npos ? std::string_view {} : path.substr(slash + 1);
    const bool post = request.method == "POST";
    if (rest.empty() || rest == "index.php")
        route.step = post ? Step::Search : Step::Home;
    else if (rest == "szukaj.php")
        route.step = Step::Refine;
    else if (rest == "wyniki.php")
        route.step = Step::Results;
    else if (rest == "out.php")
        route.step = Step::Out;
    else if (isEntryPath(rest))
        route.step = Step::Entry;
    return route;
}

// The slash keeps the two parts apart: without it "ab" with "c" would hash like "a" with "bc".
// Only the keyword is lowered, so the case of the directory name matters.
std::uint64_t listingHash(std::string_view dir, std::string_view keyword)
{
    std::uint64_t hash = fnvAppend(fnvOffset, dir);
    hash = fnvAppend(hash, "/");
    return fnvAppend(hash, asciiLowered(keyword));
}

// The prefixes decide first, the top bit of the hash only for other names. A zmienny- directory
// has no case here, because normalAnswer decides it from the search counter instead.
bool listsKeyword(std::string_view dir, std::string_view keyword)
{
    if (dir.starts_with("jest-") || dir.starts_with("blad-") || dir.starts_with("wpis-"))
        return true;
    if (dir.starts_with("nie-"))
        return false;
    return (listingHash(dir, keyword) >> 63) == 0;
}

// With a hash of 5 << 40, the count is 1 + 5 % 3 = 3 and the first number 100 + 5242880 % 900 =
// 480, giving 480, 481 and 482. First numbers lie between 100 and 999, so the last can reach 1001.
std::vector<unsigned> entryNumbers(std::string_view dir, std::string_view keyword)
{
    const std::uint64_t hash = listingHash(dir, keyword);
    const unsigned count = 1 + static_cast<unsigned>((hash >> 40) % 3);
    const unsigned first = 100 + static_cast<unsigned>((hash >> 20) % 900);
    std::vector<unsigned> numbers;
    for (unsigned i = 0; i < count; ++i)
        numbers.push_back(first + i);
    return numbers;
}

// A missing field and an empty one both come back as an empty string; a caller that has to tell
// them apart must ask formValue itself. A field present in the body wins over the query even when
// it is empty.
std::string keywordOf(const Request& request, Step step)
{
    if (step == Step::Results)
        return formValue(request.query(), "q").value_or(std::string {});
    if (auto value = formValue(request.body, "keyword"))
        return *value;
    return formValue(request.query(), "keyword").value_or(std::string {});
}

Reply htmlReply(int status, std::string body)
{
    Reply reply;
    reply.status = status;
    reply.fields.emplace_back("Content-Type", "text/html; charset=utf-8");
    reply.body = std::move(body);
    return reply;
}

Reply redirectReply(std::string location)
{
    // The body needs its escaped copy before the next statement moves `location` away. The header
    // field takes the text unescaped.
    Reply reply = htmlReply(302, "<html><body><a href=\"" + htmlEscape(location) + "\">Dalej</a></body></html>\n");
    reply.fields.emplace_back("Location", std::move(location));
    return reply;
}

Reply searchRedirect(const Route& route, Context& context)
{
    // The address is given from the root, because the search was posted to /<dir> without a
    // trailing slash, where a relative "szukaj.php" would resolve to /szukaj.php. The keyword is
    // not passed on: the client has to send it again.
    Reply reply = redirectReply("/" + route.dir + "/szukaj.php");
    reply.fields.emplace_back("Set-Cookie", "sesja=" + context.sessions.issue(route.dir) + "; path=/" + route.dir);
    return reply;
}

// Relative to /<dir>/szukaj.php, so it leads to the wyniki.php of the same directory.
Reply refineRedirect(std::string_view keyword) { return redirectReply("wyniki.php?q=" + percentEncode(keyword)); }

// The directory name is used as given; callers that put the link into markup escape it beforehand.
std::string entryLink(const Settings& settings, std::string_view dir, unsigned number, std::string_view keyword)
{
    std::string link = "http://127.0.0.1:" + std::to_string(settings.port) + "/" + std::string(dir) + "/wpis/"
                       + std::to_string(number) + ".html";
    if (!keyword.empty())
        link.insert(link.size() - 5, "," + percentEncode(keyword));
    return link;
}

// Expects a path that isEntryPath has accepted. The 6 stands for the slash and ".html": in
// "/abc/wpis/120,xy.html" the last slash is at 9 of 21 characters, which leaves the 6 of "120,xy"
// and the keyword "xy". The first comma divides, so later ones belong to the keyword.
std::string entryKeywordOf(const Request& request)
{
    const std::string_view path = request.path();
    const auto slash = path.rfind('/');
    const std::string_view name = path.substr(slash + 1, path.size() - slash - 6);
    const auto comma = name.find(',');
    return comma == std::string_view::npos ? std::string() : percentDecode(name.substr(comma + 1), false);
}

// Cuts the name out as entryKeywordOf does and has the same precondition. The result is a view
// into the request's path, so the request must outlive it.
std::string_view entryNumberOf(const Request& request)
{
    const std::string_view path = request.path();
    const auto slash = path.rfind('/');
    const std::string_view name = path.substr(slash + 1, path.size() - slash - 6);
    return name.substr(0, name.find(','));
}

std::string entryPage(const Route& route, std::string_view number, std::string_view link, std::string_view head)
{
    std::string page = pageTop(route.dir, "Wpis", {}, head);
    page += "<h1>Wpis nr " + htmlEscape(number) + "</h1>\n";
    page += "<p>Opis strony: usługi dla firm i klientów indywidualnych. Kategoria: Różne.</p>\n";
    if (!link.empty())
        page += "<p>Adres strony: " + std::string(link) + "</p>\n";
    page += bottom;
    return page;
}

// Refuses the empty text as well, and with it anything holding a colon, slash or non-ASCII byte,
// so neither a port nor a path gets through.
bool isPlainHost(std::string_view text)
{
    // A decoded value could carry line breaks into the head.
    return !text.empty() && text.size() <= 253 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

// `attributes` is added as markup, while the keyword is escaped for both the address and the text.
std::string domainLink(std::string_view keyword, std::string_view attributes)
{
    const std::string k = htmlEscape(utf8Sanitized(keyword));
    std::string link = "<a href=\"http://" + k + "/\"";
    if (!attributes.empty())
        link += " " + std::string(attributes);
    return link + ">" + k + "</a>";
}

std::string resultsPage(const Route& route, std::string_view keyword, bool lists, const Settings& settings, bool padded)
{
    const std::string k = htmlEscape(utf8Sanitized(keyword));
    std::string page = pageTop(route.dir, "Wyniki wyszukiwania", keyword);
    page += "<h1>Wyniki wyszukiwania</h1>\n<p>Szukana fraza: <b>" + k + "</b></p>\n";
    if (!lists) {
        page += "<p class=\"komunikat\">brak danych</p>\n";
    } else {
        const auto numbers = entryNumbers(route.dir, keyword);
        page += "<p>Znalezione wpisy: " + std::to_string(numbers.size()) + "</p>\n";
        for (const unsigned n : numbers) {
            const std::string number = std::to_string(n);
            // The keyword goes to entryLink raw, since that function percent-encodes it; the title
            // and the link text take the escaped form.
            page += "<h2><a href=\"" + entryLink(settings, htmlEscape(route.dir), n, keyword) + "\" title=\"" + k
                    + " – wpis nr " + number + "\">" + k + " – strona główna</a></h2>\n";
            page += "<p class=\"opis\">Wpis nr " + number + " w kategorii Różne, dodany przez właściciela.</p>\n";
        }
    }
    // Padding has to come before the closing part, whose size pad() already counts.
    if (padded)
        pad(page, route.dir, settings.pageBytes);
    page += bottom;
    return page;
}

std::string_view pageBottom() { return bottom; }

ChangingAnswer changingAnswer(unsigned searches)
{
    constexpr std::array cycle {ChangingAnswer::Lists, ChangingAnswer::ListsNone, ChangingAnswer::Unavailable,
                                ChangingAnswer::ListsNone};
    // The count starts at 1 for the first search: 1 lists, 2 lists none, 3 is unavailable, 4 lists
    // none, and 5 lists again. A count of 0, a results page asked for before any search, is
    // treated like 1.
    return cycle[(searches == 0 ? 0 : searches - 1) % cycle.size()];
}

Reply normalAnswer(const Request& request, const Route& route, Context& context)
{
    const bool changing = route.dir.starts_with("zmienny-");
    // Worked out for all steps, but only Refine and Results ask for it. The other pages open
    // without a cookie.
    const bool session
        = !context.settings.sessionRequired || context.sessions.valid(route.dir, request.cookie("sesja"));
    switch (route.step) {
    case Step::Overview:
        return htmlReply(200, overviewPage(context.settings));
    case Step::Home:
        return htmlReply(200, homePage(route));
    case Step::Search:
        // The only place here that advances the counter, and it does so even when the answer is
        // 503. The results page reads the same count, so it matches the search that led to it.
        if (changing && changingAnswer(++context.changingSearches[route.dir]) == ChangingAnswer::Unavailable)
            return htmlReply(503, messagePage(route, "Przerwa techniczna", "Katalog wróci wkrótce."));
        return searchRedirect(route, context);
    case Step::Refine: {
        if (!session)
            return htmlReply(403, messagePage(route, "Brak sesji", "Sesja nie istnieje. Zacznij od strony głównej."));
        const std::string keyword = keywordOf(request, Step::Refine);
        // Tells a search for an empty keyword, which is redirected, from a request without the
        // field, which gets the form.
        const bool asked = formValue(request.body, "keyword") || formValue(request.query(), "keyword");
        return asked ? refineRedirect(keyword) : htmlReply(200, refineFormPage(route));
    }
    case Step::Results: {
        if (!session)
            return htmlReply(200, messagePage(route, "Sesja wygasła", "Wyszukaj ponownie ze strony głównej."));
        const std::string keyword = keywordOf(request, Step::Results);
        // Reads the counter without advancing it, so reloading the results page gives the same
        // answer until the next search.
        const bool lists = changing ? changingAnswer(context.changingSearches[route.dir]) == ChangingAnswer::Lists
                                    : listsKeyword(route.dir, keyword);
        return htmlReply(200, resultsPage(route, keyword, lists, context.settings));
    }
    case Step::Entry: {
        // The number is not compared with those entryNumbers would give: any digits get a page.
        const std::string keyword = entryKeywordOf(request);
        return htmlReply(
            200, entryPage(route, entryNumberOf(request), keyword.empty() ? std::string() : domainLink(keyword)));
    }
    case Step::Out: {
        // Only a plain host name goes into the redirect; a missing or other value falls out of the
        // switch to the 404 below.
        const std::string url = formValue(request.query(), "url").value_or(std::string {});
        if (isPlainHost(url))
            return redirectReply("http://" + url + "/");
        break;
    }
    case Step::Unknown:
        break;
    }
    return htmlReply(404, messagePage(route, "Nie znaleziono", "Nie ma takiej strony."));
}

} // namespace dirserver
