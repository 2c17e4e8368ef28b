#pragma once
// The HTTP client of the directory search, over libcurl. Plain HTTP only, no
// Qt. Every text here is a byte string; form values are Windows-1250 bytes and
// go out byte for byte.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct ClientSettings {
    std::chrono::milliseconds connectTimeout{20000};
    // Limit on each single wait for data once the request is on its way; a
    // server that keeps sending, however slowly, is never cut off.
    std::chrono::milliseconds readTimeout{20000};
    // A larger answer body fails the call, so that a runaway server cannot
    // fill the memory of a worker.
    std::size_t maxBodyBytes = std::size_t{64} << 20;
};

// Every failure of a call; what() is the text shown to the user.
class HttpFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the socket layer, worded "Socket Error # N" CR LF and the
// system's description with a full stop.
class SocketFailure : public HttpFailure {
public:
    SocketFailure(int errorNumber, const std::string& description);
    int ErrorNumber() const noexcept { return errorNumber_; }

private:
    int errorNumber_;
};

// Texts of the failures that callers may want to recognise.
inline constexpr std::string_view kReadTimeoutText = "Read Timeout";
inline constexpr std::string_view kConnectTimeoutText = "Connect timed out.";
inline constexpr std::string_view kHttpsText = "IOHandler value is not valid";
inline constexpr std::string_view kClosedText = "Connection Closed Gracefully.";
inline constexpr std::string_view kAbortedText = "Operation aborted.";
// Name resolution has no errno of its own; Windows' socket layer numbers it
// 11001, and that is the number people who check directories know.
inline constexpr int kHostNotFoundError = 11001;

// Initialises libcurl; call once on the main thread before any client exists.
// Also lifts the soft limit on open files to the hard one, because every
// running exchange holds a few descriptors and hundreds of workers may run.
void GlobalInit();

// For program shutdown: every running call ends within milliseconds with
// kAbortedText, and every later call fails at once the same way. There is no
// way back.
void AbortAll();

// The form body: names go out as they are, non-empty values byte by byte with
// the blank, # % * < > [ ], bytes below 0x21 and bytes above 0x80 as %XX.
std::string EncodeFormBody(const std::vector<std::string>& lines);

// RFC 3986 resolution of a Location value against the address of the request
// that received it; nullopt when either cannot be parsed.
std::optional<std::string> ResolveReference(std::string_view base, std::string_view reference);

// The second blank-separated field of a status line as a decimal number, -1
// when it is not one.
int StatusCodeOf(std::string_view statusLine);

// The User-Agent sent with every request.
std::string_view UserAgent();

// One client per exchange: it holds the exchange's connection and cookies, and
// nothing of it passes to another client. A client is used by one thread at a
// time. Post and Get follow at most one redirect themselves (two requests per
// call); a redirect on the second request is the call's final answer.
class HttpClient {
public:
    explicit HttpClient(ClientSettings settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // POST as HTTP/1.0 with the encoded form; the final body is read and
    // dropped. Throws HttpFailure (or SocketFailure).
    void Post(const std::string& url, const std::vector<std::string>& formLines);
    // GET as HTTP/1.1; returns the final answer's body bytes. Throws as Post.
    std::string Get(const std::string& url);

    // Of the last call's final answer; empty when that call failed before one
    // arrived.
    const std::string& StatusLine() const;
    int StatusCode() const;
    // The Location value resolved to an absolute address (as received when it
    // cannot be resolved); empty when the answer had none.
    const std::string& Location() const;
    const std::string& ContentType() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace net
