// One SEOKatalog-style web directory as Trawlik meets it, played for every
// directory name at once: the first path segment of a request names the
// directory, so http://127.0.0.1:PORT/<dir> is a directory's address.
//
// The search flow of every directory:
//   POST /<dir>                  (form keyword=<k>&search=Szukaj)
//       -> 302, Location: /<dir>/szukaj.php, Set-Cookie: sesja=<random>; path=/<dir>
//   POST /<dir>/szukaj.php       (the same form, with the cookie)
//       -> 302, Location: wyniki.php?q=<k, percent-encoded>
//          (403 without a valid session cookie)
//   GET  /<dir>/wyniki.php?q=<k> (with the cookie)
//       -> 200, a UTF-8 results page carrying "Wyniki wyszukiwania" and either
//          "brak danych" or entries
//          <h2><a href="http://127.0.0.1:PORT/<dir>/wpis/<n>,<k, percent-encoded>.html" title="...">...</a></h2>
//          (without a valid cookie: a page that says the session expired and
//          carries no results marker)
// GET /<dir> shows the directory's home page with its search form (a field
// named keyword), GET /<dir>/wpis/<n>,<k>.html an entry whose page links to
// http://<k>/ (GET /<dir>/wpis/<n>.html one that links nowhere),
// GET /<dir>/out.php?url=<k> the directory's redirect script (302 to
// http://<k>/), GET / an overview. The entry link carries the keyword because
// the server keeps no state: the entry page must know which site it links to.
// szukaj.php and wyniki.php answer GET and POST alike, so that a client that
// keeps POSTing after a 302 gets the same pages.
//
// Which directories list a keyword (deterministic, no state):
//   jest-<anything>  lists every keyword;
//   nie-<anything>   lists none;
//   blad-<anything>  lists every keyword, for the fault directories (Faults.h)
//                    that get as far as a results page;
//   wpis-<anything>  lists every keyword, for the directories whose entry
//                    page is of one kind (EntryPages.h);
//   zmienny-<anything> answers differently from one search to the next, in a
//                    cycle of four kept by the server per directory name:
//                    lists every keyword, lists none, answers the search
//                    with 503, lists none; so that runs one after another
//                    see every kind of change;
//   any other name   lists keyword k when the FNV-1a 64-bit hash (offset basis
//                    14695981039346656037, prime 1099511628211) of the bytes
//                    "<dir>/<k with A-Z lowered>" has its top bit clear.
// A listing directory shows 1 to 3 entries, numbered from the same hash h:
// count 1 + (h >> 40) % 3, first number 100 + (h >> 20) % 900, then consecutive.
// The keyword is the decoded form value ('+' and %20 are blanks); matching is
// by exact bytes after lowering A-Z.
#pragma once

#include "Http.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dirserver {

struct Settings {
    unsigned short port = 0; // the port entry links name
    std::size_t pageBytes = 0; // pad results pages to about this size
    std::chrono::milliseconds faultHold {30000}; // how long a stalling directory stays silent
    // Off, a farm a client without a cookie jar can search as well: the
    // cookie is still set, and nothing asks for it back.
    bool sessionRequired = true;
    // On, every answer ends its connection, as many real directories do:
    // a client then connects once a request.
    bool closeConnections = false;
};

// Session cookies carry their own proof, so that the server keeps no table that
// a long benchmark could grow without bound.
class Sessions {
public:
    Sessions();
    std::string issue(std::string_view dir);
    bool valid(std::string_view dir, std::string_view value) const;

private:
    std::uint64_t tag(std::string_view dir, std::uint64_t nonce) const;
    std::uint64_t m_secret;
    std::mt19937_64 m_random;
};

struct Context {
    Settings settings;
    Sessions sessions;
    // Searches so far of each zmienny- directory.
    std::unordered_map<std::string, unsigned> changingSearches;
    // When blad-tempo last answered a search, by directory name.
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> lastSearches;
    // The request under way at each blad-jedno-polaczenie directory: its
    // reply holds the lease, so the entry expires once the answer is out.
    std::unordered_map<std::string, std::weak_ptr<void>> busyDirectories;
};

// Where a zmienny- directory stands in its cycle for the search in hand.
enum class ChangingAnswer { Lists, ListsNone, Unavailable };
ChangingAnswer changingAnswer(unsigned searches);

enum class Step {
    Overview, // GET /
    Home, // GET /<dir>
    Search, // POST /<dir>
    Refine, // /<dir>/szukaj.php
    Results, // /<dir>/wyniki.php
    Entry, // /<dir>/wpis/<n>.html
    Out, // /<dir>/out.php
    Unknown,
};

struct Route {
    std::string dir; // the first path segment, as sent
    Step step = Step::Unknown;
};

Route routeOf(const Request& request);

std::uint64_t listingHash(std::string_view dir, std::string_view keyword);
bool listsKeyword(std::string_view dir, std::string_view keyword);
std::vector<unsigned> entryNumbers(std::string_view dir, std::string_view keyword);

// The keyword that a search request carries: the form field keyword (body
// first, then query) for the search steps, the query field q for the results.
std::string keywordOf(const Request& request, Step step);

// Building blocks of the flow, shared with the fault directories.
Reply htmlReply(int status, std::string body);
Reply redirectReply(std::string location);
Reply searchRedirect(const Route& route, Context& context);
Reply refineRedirect(std::string_view keyword);
// Without a keyword the entry page links nowhere.
std::string entryLink(const Settings& settings, std::string_view dir, unsigned number, std::string_view keyword = {});
// The entry page's own keyword, from its address.
std::string entryKeywordOf(const Request& request);
// The <n> of /<dir>/wpis/<n>,<k>.html.
std::string_view entryNumberOf(const Request& request);
// The entry page of a well-behaved directory: `link` is the markup of the
// link to the keyword's site (empty: none), `head` goes into <head>.
std::string entryPage(const Route& route, std::string_view number, std::string_view link, std::string_view head = {});
// A host name of letters, digits, hyphens and dots only: what may go into
// a Location field from a request's text.
bool isPlainHost(std::string_view text);
// <a href="http://<keyword>/">keyword</a>, escaped; `attributes` go after the href.
std::string domainLink(std::string_view keyword, std::string_view attributes = {});
// A results page; `padded` applies --page-bytes.
std::string resultsPage(const Route& route, std::string_view keyword, bool lists, const Settings& settings,
                        bool padded = true);
// The closing part with which every page of a directory ends.
std::string_view pageBottom();

// The whole well-behaved directory.
Reply normalAnswer(const Request& request, const Route& route, Context& context);

} // namespace dirserver
