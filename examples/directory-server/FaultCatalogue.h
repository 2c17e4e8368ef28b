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
// tests use a closed port for it.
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
};

} // namespace dirserver
