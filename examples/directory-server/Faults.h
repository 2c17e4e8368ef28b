// Directories that fail in the ways a run over thousands of real directories
// meets, each selected by its name. A name also matches with any suffix after a
// hyphen (blad-404-7 behaves as blad-404), so that a long list can hold many
// distinct rows of one kind. Steps that a fault does not touch follow the
// normal flow (Directory.h); fault answers ignore the session cookie, and the
// results pages that get through list every keyword.
//
//   first POST (/<dir>):
//     blad-500-post      500 Internal Server Error
//     blad-reset         the connection is reset (RST) before a status line
//     blad-stall         silence for --fault-read-ms, then the normal answer
//     blad-nie-http      the status line "HELLO WORLD", then close
//     blad-304           304 Not Modified
//     blad-https         302 to https://127.0.0.1:PORT/<dir>/szukaj.php
//     blad-file          302 to file:///etc/passwd
//     blad-gopher        302 to gopher://127.0.0.1/
//     blad-ciastka       the normal 302 with 1 000 Set-Cookie fields (sesja first)
//   results page (GET /<dir>/wyniki.php):
//     blad-404           404 Not Found
//     blad-polowa        Content-Length of the whole page, half of it sent, then close
//     blad-trickle       a short page, one body byte every 5 ms
//     blad-duze          a 50 MiB page (marker and entry first, then filler)
//     blad-nieskonczone  a chunked page that never ends
//     blad-utf8          an ISO-8859-2 page with "Wyniki wyszukiwania" and
//                        "brak danych", Polish letters as single bytes, no charset
//     blad-gzip          the page gzip-encoded (Content-Encoding: gzip) unasked
//     blad-wzorzec       100 000 unterminated <h2><a href=" openings, then one
//                        complete entry at the end
//   every answer:
//     blad-100           two interim "HTTP/1.1 100 Continue" answers first
//     blad-petla         302 to the request's own target, for ever
// A refused connection cannot be a directory: tests use a closed port for it.
#pragma once

#include "Directory.h"
#include "Http.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace dirserver {

// Name and one-line description of every fault directory, for the overview page.
const std::vector<std::pair<std::string_view, std::string_view>>& faultDirectories();

// The fault directory's answer, or nothing when `route` names no fault directory.
std::optional<Reply> faultAnswer(const Request& request, const Route& route, Context& context);

}  // namespace dirserver
