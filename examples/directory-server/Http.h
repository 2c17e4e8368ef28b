// The HTTP vocabulary of the directory server: one parsed request, one planned
// reply, and the text codecs that both need. No sockets here, so that the
// directory logic stays testable and free of the event loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dirserver {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string target; // as sent: path and query
    std::string version; // "HTTP/1.0", "HTTP/1.1"
    Fields headers; // names lower-cased, in arrival order
    std::string body;

    // First value of a header, empty when absent.
    std::string_view header(std::string_view lowerName) const;
    bool wantsKeepAlive() const;
    std::string_view path() const;
    std::string_view query() const;
    // A cookie's value from every Cookie header together, empty when absent.
    std::string cookie(std::string_view name) const;
};

enum class HeadParse { Complete, Incomplete, Malformed };

// Looks for the end of a request head in `in`. On Complete, `request` holds the
// request line and the headers and `headLength` the bytes they took.
HeadParse parseHead(std::string_view in, Request& request, std::size_t& headLength);

// A body that is produced piece by piece while it is sent, for bodies too large
// or too long to build in memory.
class BodySource {
public:
    virtual ~BodySource() = default;
    // Replaces `piece` with the next bytes to send; false once nothing is left.
    virtual bool next(std::string& piece) = 0;
};

// What the connection should do with one request. The plain case is a status,
// some fields and a body; the other members exist for the misbehaving answers.
struct Reply {
    int status = 200;
    Fields fields; // without Content-Length and Connection, which the connection adds
    std::string body;

    std::string statusLine; // when set, sent in place of "HTTP/1.1 <status> <reason>"
    std::string raw; // when set, sent verbatim in place of a head and body
    std::string interim; // bytes sent before the head
    std::optional<std::size_t> declaredLength; // Content-Length when it is not body.size()
    bool chunked = false; // the body source frames its own chunks
    std::shared_ptr<BodySource> stream; // continues the body after `body`
    std::chrono::milliseconds hold {0}; // extra silence before anything is sent
    std::chrono::milliseconds byteGap {0}; // send the body, `stream` included, one byte per gap
    bool reset = false; // abort the connection instead of answering
    bool close = false; // never keep this connection alive afterwards
    bool silent = false; // never answer; hold the connection until the peer ends it
    std::shared_ptr<void> lease; // held while the connection works on this reply
};

const char* reasonPhrase(int status);

// The head for `reply`, status line through the empty line.
std::string composeHead(const Reply& reply, bool keepAlive);

// Form and URL codecs. Decoding treats '+' as a blank, as PHP does.
std::string percentDecode(std::string_view text, bool plusIsBlank);
std::string percentEncode(std::string_view text);
// The decoded value of `name` in an application/x-www-form-urlencoded text.
std::optional<std::string> formValue(std::string_view form, std::string_view name);

std::string htmlEscape(std::string_view text);
// The text with every byte that does not start or continue a well-formed UTF-8
// character replaced by '?', so that a keyword sent in a single-byte code page
// cannot spoil a page that promises UTF-8.
std::string utf8Sanitized(std::string_view text);

} // namespace dirserver
