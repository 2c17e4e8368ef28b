#pragma once
// A scripted HTTP server for tests, on raw POSIX sockets at 127.0.0.1.
//
// The server listens on an ephemeral port and runs in the test process: one
// thread accepts, and every accepted connection is served on a thread of its
// own, so a stalled answer never holds up another connection. Each complete
// request that arrives (on any connection, in arrival order) is recorded byte
// for byte and then answered with the next answer of the script; once the
// script is used up, the fallback answer is sent (by default a "599" answer
// that makes any client under test fail visibly).
//
// Answers are raw bytes, so a test can send anything: a broken status line, a
// chunked body, no status line at all. Timing and connection faults are
// options of the answer (a delay before it, bytes trickled with gaps, only a
// part of it sent, the connection held open, reset or kept for the next
// request).
//
// Typical use:
//
//     ScriptedHttpServer server({
//         {.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: /results"})},
//         {.bytes = HttpAnswer("HTTP/1.1 200 OK", {}, "<html>...</html>")},
//     });
//     RunTheClientAgainst(server.Url("/search"));
//     QCOMPARE(server.Requests().at(0).bytes, expectedBytes);
//
// Every waiting that the server does ends at once when the client closes the
// connection or when the server is destroyed; the destructor joins all threads.
//
// Given a TLS identity, the server speaks TLS on every connection: it records
// and answers the bytes inside the TLS layer exactly as a plain server does,
// and a connection whose handshake fails (the client refused the
// certificate, say) is counted but records no request.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/TestCertificates.h"

struct ssl_ctx_st;

namespace testsupport {

// What the server does with the connection once an answer has been sent.
enum class AfterAnswer {
    Close, // half-close, wait for the client to close (at most 1 s), close
    KeepAlive, // read the next request on the same connection
    Hold, // send nothing more and keep the connection open until the
          // client closes it or the server is destroyed
    Reset, // close with a TCP reset (SO_LINGER 0)
};

struct ScriptedAnswer {
    std::string bytes; // sent as they are
    std::size_t sendOnly = std::string::npos; // send only the first N bytes (0: none)
    std::chrono::milliseconds delay {0}; // wait this long before the first byte
    std::size_t trickleBytes = 0; // send in pieces of this many bytes (0: at once)
    std::chrono::milliseconds trickleGap {0}; // pause between two pieces
    AfterAnswer after = AfterAnswer::Close;
};

struct RecordedRequest {
    std::string bytes; // exactly as received: head, blank line and body
    std::string head; // up to and including the blank line
    std::string body; // the Content-Length bytes after the head
    bool complete = false; // false: the connection closed before the request was whole
    std::size_t connection = 0; // 1 for the first connection accepted, 2 for the next, ...
    // When the request was whole, and when its answer was sent (unset
    // while it is not).
    std::chrono::steady_clock::time_point arrived {};
    std::chrono::steady_clock::time_point answered {};

    std::string RequestLine() const; // first line, without CR LF
    std::string Header(std::string_view name) const; // first value of a header (name case-insensitive), trimmed
};

// Status line, header lines and body joined into an answer, with a
// Content-Length header appended to the given ones.
std::string HttpAnswer(std::string_view statusLine, const std::vector<std::string>& headerLines = {},
                       std::string_view body = {});

class ScriptedHttpServer {
public:
    explicit ScriptedHttpServer(std::vector<ScriptedAnswer> script = {});
    // Listening on another loopback address ("127.0.0.2", say): a host of
    // its own for a client.
    ScriptedHttpServer(std::vector<ScriptedAnswer> script, std::string loopbackIp);
    ScriptedHttpServer(std::vector<ScriptedAnswer> script, const TlsIdentity& tls);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // Adds an answer at the end of the script.
    void Append(ScriptedAnswer answer);
    // The answer for requests that arrive after the script is used up.
    void SetFallback(ScriptedAnswer answer);

    std::uint16_t Port() const { return m_port; }
    // "<ip>:<port>", as a client puts it in its Host header.
    std::string HostAndPort() const;
    // "http://<ip>:<port>" (https with TLS) followed by pathAndQuery.
    std::string Url(std::string_view pathAndQuery = "/") const;

    // Every request so far, in arrival order, incomplete ones included.
    std::vector<RecordedRequest> Requests() const;
    std::size_t ConnectionCount() const;
    // Waits until at least count requests have arrived; false when limit
    // passed first.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const;

private:
    void AcceptLoop();
    void Serve(int fd, std::size_t connection);
    ScriptedAnswer NextAnswer();
    std::size_t Record(RecordedRequest request);
    void NoteAnswered(std::size_t request);

    void Start();

    std::string m_ip = "127.0.0.1";
    ssl_ctx_st* m_tls = nullptr;
    int m_listenFd = -1;
    int m_stopPipe[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::thread m_acceptor;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_requestArrived;
    std::deque<ScriptedAnswer> m_script;
    ScriptedAnswer m_fallback;
    std::vector<RecordedRequest> m_requests;
    std::size_t m_connections = 0;
    std::vector<std::thread> m_servers;
};

// A loopback port that refuses connections: bound, never listening, and kept
// bound for the object's life so that no one else can take it meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t Port() const { return m_port; }
    std::string Url(std::string_view pathAndQuery = "/") const;

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// A loopback port on which a connection is never established: its listener
// has a full accept queue and accepts nothing, so the kernel drops every
// further connection attempt and a client waits until its connect limit.
class UnansweredPort {
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;
    std::uint16_t Port() const { return m_port; }
    std::string Url(std::string_view pathAndQuery = "/") const;

private:
    int m_listenFd = -1;
    int m_fillerFd = -1;
    std::uint16_t m_port = 0;
};

} // namespace testsupport
