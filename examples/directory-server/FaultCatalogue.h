// The directories of the directory server that fail in the ways a run over
// thousands of real directories meets, and what Trawlik shows for a row that
// points at one. The server plays them (Faults.cpp), its overview page lists
// them, and the fault tests expect these outcomes: this table is the only
// list of them.
//
// A name also matches with any suffix after a hyphen (blad-404-7 behaves as
// blad-404), so that a long list can hold many distinct rows of one kind.
// Steps that a fault does not touch follow the normal flow (Directory.h);
// fault answers ignore the session cookie, and the results pages that get
// through list every keyword. A refused connection cannot be a directory:
// tests use a closed port for it. Nor can a host name that does not
// resolve: the demo's second list points a row at a name under .invalid,
// which Trawlik shows as "Socket Error # 11001\r\nHost not found.".
//
// blad-tempo and blad-jedno-polaczenie answer as usual to a client that
// keeps one search at a time and the interval between them; the outcomes
// below are those of a run of one domain, which asks each directory once.
//
// kEntryPageDirectories below does the same for the page of a found entry.
//
// The outcomes hold for a client whose read limit is shorter than the
// server's --fault-read-ms, and whose limit on a whole exchange lies between
// two thirds of it and all of it.
#pragma once

#include <array>
#include <string_view>

namespace dirserver {

enum class Fault {
    Error500Post,
    Reset,
    Stall,
    NotHttp,
    NotModified,
    Https,
    File,
    Gopher,
    CookieFlood,
    Userinfo,
    HugeHeader,
    NotFound,
    Half,
    Trickle,
    Drip,
    Huge,
    Endless,
    BadUtf8,
    Ebcdic,
    Gzip,
    Pattern,
    LongLink,
    MarkupStatus,
    Interim,
    Loop,
    HugeSearchAnswer,
    NearLimitLink,
    ResultsRedirect,
    SlowFlow,
    // Directories that still work but want a polite client.
    TooSoon,
    OneAtATime,
    // Directories that stopped working, one of each reason a list rots by.
    Silent,
    BadGateway,
    Unavailable,
    Unauthorized,
    Forbidden,
    TooManyRequests,
    Challenge,
    Moved,
    Parked,
};

// The answer of the search flow that misbehaves.
enum class FaultStep {
    Search, // the first POST, /<dir>
    Results, // the results page, /<dir>/wyniki.php
    Every, // every answer
};

// How the row's "Kod HTTP" cell is judged.
enum class StatusCheck {
    Exact, // it holds `status` exactly
    AnyText, // it holds some outcome; which one depends on timing or on the system
};

// What one exchange with the directory costs a client: a long run gives the
// costly kinds fewer rows.
enum class Cost {
    Light,
    Slow, // seconds of waiting, or a page that takes long to search
    Heavy, // tens of MiB, or a body that only the client's size limit ends
    Unending, // data keeps coming: only a total time limit of the client ends it
};

struct FaultDirectory {
    std::string_view name;
    Fault fault;
    FaultStep step;
    std::string_view what;
    StatusCheck statusCheck;
    std::string_view status;
    std::string_view verdict; // "Jest", "Nie", or "---" for a row that gets none
    Cost cost;
};

// The status line of blad-znaczniki, which Trawlik shows as it stands.
inline constexpr std::string_view kMarkupStatusLine = "HTTP/1.1 200 <b>x</b><img src=\"/dev/zero\">";

// blad-tempo's own interval between two searches, and what it asks a client
// that comes sooner to wait.
inline constexpr int kSearchIntervalSeconds = 2;
// How long blad-jedno-polaczenie holds the answer to a search, so that a
// second client's exchange overlaps it.
inline constexpr int kOneAtATimeHoldMs = 300;

inline constexpr std::array kFaultDirectories {
    FaultDirectory {"blad-500-post", Fault::Error500Post, FaultStep::Search, "answers with 500", StatusCheck::Exact,
                    "HTTP/1.1 500 Internal Server Error", "---", Cost::Light},
    FaultDirectory {"blad-reset", Fault::Reset, FaultStep::Search, "resets the connection (RST) before a status line",
                    StatusCheck::AnyText, "", "---", Cost::Light},
    FaultDirectory {"blad-stall", Fault::Stall, FaultStep::Search,
                    "stays silent for --fault-read-ms, then answers as usual", StatusCheck::Exact, "Read Timeout",
                    "---", Cost::Slow},
    FaultDirectory {"blad-nie-http", Fault::NotHttp, FaultStep::Search,
                    "answers with the status line HELLO WORLD, then closes", StatusCheck::AnyText, "", "---",
                    Cost::Light},
    FaultDirectory {"blad-304", Fault::NotModified, FaultStep::Search, "answers with 304", StatusCheck::Exact,
                    "HTTP/1.1 304 Not Modified", "---", Cost::Light},
    FaultDirectory {"blad-https", Fault::Https, FaultStep::Search,
                    "redirects to https://127.0.0.1:PORT/<dir>/szukaj.php", StatusCheck::Exact,
                    "IOHandler value is not valid", "---", Cost::Light},
    FaultDirectory {"blad-file", Fault::File, FaultStep::Search, "redirects to file:///etc/passwd",
                    StatusCheck::AnyText, "", "---", Cost::Light},
    FaultDirectory {"blad-gopher", Fault::Gopher, FaultStep::Search, "redirects to gopher://127.0.0.1/",
                    StatusCheck::AnyText, "", "---", Cost::Light},
    FaultDirectory {"blad-ciastka", Fault::CookieFlood, FaultStep::Search,
                    "the usual 302 with 1 000 Set-Cookie fields (sesja first)", StatusCheck::Exact, "HTTP/1.1 200 OK",
                    "Jest", Cost::Light},
    FaultDirectory {"blad-haslo", Fault::Userinfo, FaultStep::Search,
                    "the usual 302, to http://uzytkownik:haslo@127.0.0.1:PORT/<dir>/szukaj.php", StatusCheck::Exact,
                    "HTTP/1.1 200 OK", "Jest", Cost::Light},
    FaultDirectory {"blad-duza-odpowiedz", Fault::HugeSearchAnswer, FaultStep::Search,
                    "the usual 302 with a 9 MiB body", StatusCheck::Exact, "HTTP/1.1 200 OK", "Jest", Cost::Heavy},
    FaultDirectory {"blad-naglowek", Fault::HugeHeader, FaultStep::Search,
                    "the usual 302 with one header line of 120 KiB", StatusCheck::Exact, "Header line too long.", "---",
                    Cost::Light},
    FaultDirectory {"blad-404", Fault::NotFound, FaultStep::Results, "answers with 404", StatusCheck::Exact,
                    "HTTP/1.1 404 Not Found", "---", Cost::Light},
    FaultDirectory {"blad-polowa", Fault::Half, FaultStep::Results,
                    "declares the whole page's Content-Length, sends half of it, closes", StatusCheck::Exact,
                    "Connection Closed Gracefully.", "---", Cost::Light},
    FaultDirectory {"blad-trickle", Fault::Trickle, FaultStep::Results, "a short page, one body byte every 5 ms",
                    StatusCheck::Exact, "HTTP/1.1 200 OK", "Jest", Cost::Slow},
    FaultDirectory {"blad-kroplowka", Fault::Drip, FaultStep::Results,
                    "a chunked page, one byte every second, for ever", StatusCheck::Exact, "Exchange Timeout", "---",
                    Cost::Unending},
    FaultDirectory {"blad-duze", Fault::Huge, FaultStep::Results, "a 50 MiB page (marker and entry first, then filler)",
                    StatusCheck::Exact, "Answer body larger than 8388608 bytes.", "---", Cost::Heavy},
    FaultDirectory {"blad-nieskonczone", Fault::Endless, FaultStep::Results, "a chunked page that never ends",
                    StatusCheck::AnyText, "", "---", Cost::Heavy},
    FaultDirectory {"blad-utf8", Fault::BadUtf8, FaultStep::Results,
                    "an ISO-8859-2 page with \"brak danych\", Polish letters as single bytes, no charset",
                    StatusCheck::Exact, "HTTP/1.1 200 OK", "Nie", Cost::Light},
    FaultDirectory {"blad-ebcdic", Fault::Ebcdic, FaultStep::Results,
                    "the page in EBCDIC, named by Content-Type: text/html; charset=IBM037", StatusCheck::Exact,
                    "HTTP/1.1 200 OK", "Jest", Cost::Light},
    FaultDirectory {"blad-gzip", Fault::Gzip, FaultStep::Results, "the page gzip-encoded (Content-Encoding) unasked",
                    StatusCheck::Exact, "HTTP/1.1 200 OK", "---", Cost::Light},
    FaultDirectory {"blad-wzorzec", Fault::Pattern, FaultStep::Results,
                    "100 000 unterminated <h2><a href=\" openings, then one complete entry", StatusCheck::Exact,
                    "HTTP/1.1 200 OK", "---", Cost::Slow},
    FaultDirectory {"blad-dlugi-link", Fault::LongLink, FaultStep::Results, "one entry whose link is 4 MiB long",
                    StatusCheck::Exact, "HTTP/1.1 200 OK", "Jest", Cost::Heavy},
    FaultDirectory {"blad-link-8mib", Fault::NearLimitLink, FaultStep::Results,
                    "one entry whose link fills the page to 1 KiB below 8 MiB", StatusCheck::Exact, "HTTP/1.1 200 OK",
                    "Jest", Cost::Heavy},
    FaultDirectory {"blad-przekierowanie-wynikow", Fault::ResultsRedirect, FaultStep::Results,
                    "a 302 to the results page itself, whose body is a results page with an entry", StatusCheck::Exact,
                    "HTTP/1.1 302 Found", "---", Cost::Light},
    FaultDirectory {"blad-znaczniki", Fault::MarkupStatus, FaultStep::Results,
                    "the page under a status line holding markup", StatusCheck::Exact, kMarkupStatusLine, "Jest",
                    Cost::Light},
    FaultDirectory {"blad-100", Fault::Interim, FaultStep::Every, "two interim 100 Continue answers first",
                    StatusCheck::Exact, "HTTP/1.1 200 OK", "Jest", Cost::Light},
    FaultDirectory {"blad-petla", Fault::Loop, FaultStep::Every, "a 302 to the request's own target, for ever",
                    StatusCheck::Exact, "HTTP/1.1 302 Found", "---", Cost::Light},
    FaultDirectory {"blad-saczenie", Fault::SlowFlow, FaultStep::Every,
                    "every answer of the flow trickled over a third of --fault-read-ms", StatusCheck::Exact,
                    "Exchange Timeout", "---", Cost::Unending},
    FaultDirectory {"blad-tempo", Fault::TooSoon, FaultStep::Search,
                    "answers 429 with Retry-After: 2 to a search less than 2 s after the last one it answered",
                    StatusCheck::Exact, "HTTP/1.1 200 OK", "Jest", Cost::Light},
    FaultDirectory {"blad-jedno-polaczenie", Fault::OneAtATime, FaultStep::Every,
                    "holds a search's answer 300 ms; answers 503 to any request while one is under way",
                    StatusCheck::Exact, "HTTP/1.1 200 OK", "Jest", Cost::Light},
    FaultDirectory {"blad-cisza", Fault::Silent, FaultStep::Every,
                    "accepts the connection, reads a request, never answers", StatusCheck::Exact, "Read Timeout", "---",
                    Cost::Slow},
    FaultDirectory {"blad-502", Fault::BadGateway, FaultStep::Every, "answers with 502", StatusCheck::Exact,
                    "HTTP/1.1 502 Bad Gateway", "---", Cost::Light},
    FaultDirectory {"blad-503", Fault::Unavailable, FaultStep::Every, "answers with 503, no Retry-After",
                    StatusCheck::Exact, "HTTP/1.1 503 Service Unavailable", "---", Cost::Light},
    FaultDirectory {"blad-401", Fault::Unauthorized, FaultStep::Every, "answers with 401 and a Basic challenge",
                    StatusCheck::Exact, "HTTP/1.1 401 Unauthorized", "---", Cost::Light},
    FaultDirectory {"blad-403", Fault::Forbidden, FaultStep::Every, "answers with 403", StatusCheck::Exact,
                    "HTTP/1.1 403 Forbidden", "---", Cost::Light},
    FaultDirectory {"blad-429", Fault::TooManyRequests, FaultStep::Every, "answers with 429, no Retry-After",
                    StatusCheck::Exact, "HTTP/1.1 429 Too Many Requests", "---", Cost::Light},
    FaultDirectory {"blad-wyzwanie", Fault::Challenge, FaultStep::Every,
                    "answers 403 with a \"checking your browser\" challenge page", StatusCheck::Exact,
                    "HTTP/1.1 403 Forbidden", "---", Cost::Light},
    FaultDirectory {"blad-przeniesiony", Fault::Moved, FaultStep::Every,
                    "answers 301 to the same address on 127.0.0.2, another host", StatusCheck::Exact,
                    "Socket Error # 111\r\nConnection refused.", "---", Cost::Light},
    FaultDirectory {"blad-parking", Fault::Parked, FaultStep::Every,
                    "a parked domain's page (\"this domain is for sale\"), 200", StatusCheck::Exact, "HTTP/1.1 200 OK",
                    "---", Cost::Light},
};

// The directories whose found entry has a page of one kind, and what Trawlik
// shows in "Link na stronie wpisu" when it checks that page for the row's
// domain. Every wpis- directory lists every domain; the search flow is the
// normal one, and only the first entry's link (EntryPageAt::ResultsPage, then
// the only entry but for wpis-wzmianka's) or the entry's page differs. The entry page of every other listing directory
// has a followed link to the domain, as wpis-dofollow's has.
//
// A name also matches with any suffix after a hyphen, as the fault
// directories' do.
enum class EntryPage {
    // Pages that real directories show.
    Followed,
    NoFollow,
    Ugc,
    Sponsored,
    ThroughScript,
    NoLink,
    MetaNoindex,
    HeaderNoindex,
    NotFound,
    MentionOnly,
    MetaNoFollow,
    HeaderNoFollow,
    BaseOntoSite,
    CommaRel,
    InNoscript,
    NotDisplayed,
    OtherCanonical,
    EscapedEntryLink,
    // Entry links that point off the directory: nothing may be sent there.
    OtherHost,
    OtherPort,
    OtherAddress,
    FileLink,
    JavascriptLink,
    DataLink,
    // Pages that cost a careless client its memory or its time.
    AtBodyLimit,
    OverBodyLimit,
    ManyLinks,
    DeepNesting,
    BrokenAttributes,
    NulBytes,
    UnknownCharset,
    Loop,
    RedirectToDomain,
    ManyAttributes,
    UnclosedAnchors,
    UnclosedFonts,
    // A page that the server's robots.txt forbids search engines.
    BlockedByRobots,
};

// Where a fault of an entry page lies.
enum class EntryPageAt {
    ResultsPage, // the entry's link on the results page
    EntryPage, // the entry's own page, /<dir>/wpis/<n>.html
};

struct EntryPageDirectory {
    std::string_view name;
    EntryPage page;
    EntryPageAt at;
    std::string_view what;
    std::string_view outcome; // "Link na stronie wpisu" for the domain moja-firma.pl
    Cost cost;
};

// An entry link to 127.0.0.2 reaches nothing of the server, which listens on
// 127.0.0.1 only: a test listens there on the server's port to see that no
// request arrives. Another port is the server's own plus one (minus one for
// 65535).
inline constexpr std::string_view kOtherAddress = "127.0.0.2";

inline constexpr std::array kEntryPageDirectories {
    EntryPageDirectory {"wpis-dofollow", EntryPage::Followed, EntryPageAt::EntryPage, "a plain link to the domain",
                        "Link dofollow", Cost::Light},
    EntryPageDirectory {"wpis-nofollow", EntryPage::NoFollow, EntryPageAt::EntryPage,
                        "the link to the domain carries rel=\"nofollow\"", "Link nofollow", Cost::Light},
    EntryPageDirectory {"wpis-ugc", EntryPage::Ugc, EntryPageAt::EntryPage,
                        "the link to the domain carries rel=\"ugc\"", "Link ugc", Cost::Light},
    EntryPageDirectory {"wpis-sponsored", EntryPage::Sponsored, EntryPageAt::EntryPage,
                        "the link to the domain carries rel=\"sponsored\"", "Link sponsored", Cost::Light},
    EntryPageDirectory {"wpis-out-php", EntryPage::ThroughScript, EntryPageAt::EntryPage,
                        "the link goes through the directory's /<dir>/out.php?url=<domain>",
                        "Link przez przekierowanie", Cost::Light},
    EntryPageDirectory {"wpis-bez-linku", EntryPage::NoLink, EntryPageAt::EntryPage,
                        "names the domain in its text, links nowhere", "Brak linku", Cost::Light},
    EntryPageDirectory {"wpis-noindex", EntryPage::MetaNoindex, EntryPageAt::EntryPage,
                        "a plain link, and <meta name=\"robots\" content=\"noindex\">", "Link dofollow, noindex",
                        Cost::Light},
    EntryPageDirectory {"wpis-noindex-naglowek", EntryPage::HeaderNoindex, EntryPageAt::EntryPage,
                        "a plain link, and the header X-Robots-Tag: noindex", "Link dofollow, noindex", Cost::Light},
    EntryPageDirectory {"wpis-404", EntryPage::NotFound, EntryPageAt::EntryPage, "the entry page answers with 404",
                        "Strona wpisu: HTTP/1.1 404 Not Found", Cost::Light},
    EntryPageDirectory {"wpis-wzmianka", EntryPage::MentionOnly, EntryPageAt::ResultsPage,
                        "the first entry is another site's, which names the domain in its description; its page "
                        "links to that other site",
                        "Brak linku", Cost::Light},
    EntryPageDirectory {"wpis-nofollow-meta", EntryPage::MetaNoFollow, EntryPageAt::EntryPage,
                        "a plain link, and <meta name=\"robots\" content=\"nofollow\">", "Link nofollow", Cost::Light},
    EntryPageDirectory {"wpis-nofollow-naglowek", EntryPage::HeaderNoFollow, EntryPageAt::EntryPage,
                        "a plain link, and the header X-Robots-Tag: nofollow", "Link nofollow", Cost::Light},
    EntryPageDirectory {"wpis-base", EntryPage::BaseOntoSite, EntryPageAt::EntryPage,
                        "<base href=\"http://<domain>/\">, and a relative link to oferta.html", "Link dofollow",
                        Cost::Light},
    EntryPageDirectory {"wpis-rel-przecinki", EntryPage::CommaRel, EntryPageAt::EntryPage,
                        "the link to the domain carries rel=\"nofollow,noopener\"", "Link nofollow", Cost::Light},
    EntryPageDirectory {"wpis-noscript", EntryPage::InNoscript, EntryPageAt::EntryPage,
                        "the only link to the domain lies inside <noscript>", "Link ukryty", Cost::Light},
    EntryPageDirectory {"wpis-ukryty", EntryPage::NotDisplayed, EntryPageAt::EntryPage,
                        "the only link to the domain lies inside an element with style=\"display:none\"", "Link ukryty",
                        Cost::Light},
    EntryPageDirectory {"wpis-kanoniczny", EntryPage::OtherCanonical, EntryPageAt::EntryPage,
                        "a plain link, and <link rel=\"canonical\"> naming the entry's address without its keyword",
                        "Link dofollow, inny adres kanoniczny", Cost::Light},
    EntryPageDirectory {"wpis-amp", EntryPage::EscapedEntryLink, EntryPageAt::ResultsPage,
                        "the entry link's query holds &amp;, and only its decoded form reaches the page (else 404)",
                        "Link dofollow", Cost::Light},
    EntryPageDirectory {"wpis-inny-host", EntryPage::OtherHost, EntryPageAt::ResultsPage,
                        "the entry link names the host localhost", "Strona wpisu poza katalogiem", Cost::Light},
    EntryPageDirectory {"wpis-inny-port", EntryPage::OtherPort, EntryPageAt::ResultsPage,
                        "the entry link names another port of 127.0.0.1", "Strona wpisu poza katalogiem", Cost::Light},
    EntryPageDirectory {"wpis-inny-adres", EntryPage::OtherAddress, EntryPageAt::ResultsPage,
                        "the entry link names 127.0.0.2 on the server's port", "Strona wpisu poza katalogiem",
                        Cost::Light},
    EntryPageDirectory {"wpis-file", EntryPage::FileLink, EntryPageAt::ResultsPage,
                        "the entry link is file:///etc/passwd", "Strona wpisu poza katalogiem", Cost::Light},
    EntryPageDirectory {"wpis-javascript", EntryPage::JavascriptLink, EntryPageAt::ResultsPage,
                        "the entry link is javascript:", "Strona wpisu poza katalogiem", Cost::Light},
    EntryPageDirectory {"wpis-data", EntryPage::DataLink, EntryPageAt::ResultsPage,
                        "the entry link is a data: address of a page linking to the domain",
                        "Strona wpisu poza katalogiem", Cost::Light},
    EntryPageDirectory {"wpis-8mib", EntryPage::AtBodyLimit, EntryPageAt::EntryPage,
                        "an entry page of exactly 8 MiB, the link to the domain last", "Link dofollow", Cost::Heavy},
    EntryPageDirectory {"wpis-za-duzy", EntryPage::OverBodyLimit, EntryPageAt::EntryPage,
                        "an entry page of 12 MiB, the link first",
                        "Strona wpisu: Answer body larger than 8388608 bytes.", Cost::Heavy},
    EntryPageDirectory {"wpis-100000-linkow", EntryPage::ManyLinks, EntryPageAt::EntryPage,
                        "100 000 links to other sites, then the one to the domain", "Link dofollow", Cost::Slow},
    EntryPageDirectory {"wpis-zagniezdzenie", EntryPage::DeepNesting, EntryPageAt::EntryPage,
                        "the link to the domain inside 100 000 nested <div> elements", "Link dofollow", Cost::Slow},
    EntryPageDirectory {"wpis-atrybuty", EntryPage::BrokenAttributes, EntryPageAt::EntryPage,
                        "attributes without values, quotes that never close, a followed link after them",
                        "Link dofollow", Cost::Light},
    EntryPageDirectory {"wpis-nul", EntryPage::NulBytes, EntryPageAt::EntryPage,
                        "NUL bytes in its text and its tags, before a followed link", "Link dofollow", Cost::Light},
    EntryPageDirectory {"wpis-kodowanie", EntryPage::UnknownCharset, EntryPageAt::EntryPage,
                        "Content-Type: text/html; charset=x-nieznane, a body that is not UTF-8, a followed link",
                        "Link dofollow", Cost::Light},
    EntryPageDirectory {"wpis-petla", EntryPage::Loop, EntryPageAt::EntryPage,
                        "the entry page redirects to itself, for ever", "Strona wpisu: HTTP/1.1 302 Found",
                        Cost::Light},
    EntryPageDirectory {"wpis-do-domeny", EntryPage::RedirectToDomain, EntryPageAt::EntryPage,
                        "the entry page redirects to http://<domain>/", "Link przez przekierowanie", Cost::Light},
    EntryPageDirectory {"wpis-1600000-atrybutow", EntryPage::ManyAttributes, EntryPageAt::EntryPage,
                        "the link to the domain carries 1 600 000 distinct attributes before its href", "Link dofollow",
                        Cost::Slow},
    EntryPageDirectory {"wpis-100000-a", EntryPage::UnclosedAnchors, EntryPageAt::EntryPage,
                        "100 000 <a> elements to other sites that never close, then the link to the domain",
                        "Link dofollow", Cost::Slow},
    EntryPageDirectory {"wpis-100000-font", EntryPage::UnclosedFonts, EntryPageAt::EntryPage,
                        "100 000 <font> elements that never close, each with a paragraph, then the link to the domain",
                        "Link dofollow", Cost::Slow},
    EntryPageDirectory {"wpis-robots-txt", EntryPage::BlockedByRobots, EntryPageAt::EntryPage,
                        "a plain link, on a page that the server's /robots.txt disallows for every crawler",
                        "Link dofollow, zablokowana w robots.txt", Cost::Light},
};

} // namespace dirserver
