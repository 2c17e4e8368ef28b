#include "support/ScriptedHttpServer.h"

#include "text/Text.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A loopback socket bound to an ephemeral port of `ip` (127.0.0.1 unless
// said).
int boundSocket(std::uint16_t& port, const std::string& ip = "127.0.0.1")
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1)
        fail("inet_pton");
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        fail("bind");
    }
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        fail("getsockname");
    }
    port = ntohs(address.sin_port);
    return fd;
}

std::string loopbackUrl(std::uint16_t port, std::string_view pathAndQuery, bool tls = false,
                        const std::string& ip = "127.0.0.1")
{
    return (tls ? "https" : "http") + std::string("://") + ip + ":" + std::to_string(port) + std::string(pathAndQuery);
}

SSL_CTX* newTlsContext(const TlsIdentity& identity)
{
    SSL_CTX* const context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr)
        throw std::runtime_error("SSL_CTX_new failed");
    BIO* const certificate
        = BIO_new_mem_buf(identity.certificatePem.data(), static_cast<int>(identity.certificatePem.size()));
    BIO* const key = BIO_new_mem_buf(identity.privateKeyPem.data(), static_cast<int>(identity.privateKeyPem.size()));
    X509* const x509 = certificate ? PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* const pkey = key ? PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr) : nullptr;
    const bool ready = x509 != nullptr && pkey != nullptr && SSL_CTX_use_certificate(context, x509) == 1
                       && SSL_CTX_use_PrivateKey(context, pkey) == 1;
    X509_free(x509);
    EVP_PKEY_free(pkey);
    BIO_free(certificate);
    BIO_free(key);
    if (!ready) {
        SSL_CTX_free(context);
        throw std::runtime_error("the test server's TLS identity is not usable");
    }
    // Scripted answers go out in pieces of any size on a non-blocking socket.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return context;
}

struct TlsFree {
    void operator()(SSL* tls) const { SSL_free(tls); }
};

// The Content-Length of a request head, 0 when it has none.
std::size_t contentLength(std::string_view head)
{
    RecordedRequest probe;
    probe.head = std::string(head);
    const std::string value = probe.Header("Content-Length");
    if (value.empty())
        return 0;
    try {
        return static_cast<std::size_t>(std::stoull(value));
    } catch (...) {
        return 0;
    }
}

// What one connection's thread waits for; everything it waits on also ends
// when the server stops.
class Connection {
public:
    // tls: null on a plain connection.
    Connection(int fd, int stopFd, SSL* tls) : m_fd(fd), m_stopFd(stopFd), m_tls(tls) { }

    enum class Wait { Ready, PeerGone, Stopped, TimedOut };

    // Waits for events on the socket, at most until deadline (if any).
    Wait WaitFor(short events, std::optional<Clock::time_point> deadline) const
    {
        for (;;) {
            pollfd fds[2] = {{m_fd, events, 0}, {m_stopFd, POLLIN, 0}};
            int timeout = -1;
            if (deadline) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
                timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            }
            const int ready = poll(fds, 2, timeout);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0 || fds[1].revents != 0)
                return Wait::Stopped;
            if (ready == 0)
                return Wait::TimedOut;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLRDHUP))
                return Wait::PeerGone;
            return Wait::Ready;
        }
    }

    // Sleeps for a while; false when the client went away or the server stops.
    bool Pause(std::chrono::milliseconds length) const
    {
        if (length <= std::chrono::milliseconds::zero())
            return true;
        // POLLRDHUP alone: data from the client must not end the pause.
        return WaitFor(POLLRDHUP, Clock::now() + length) == Wait::TimedOut;
    }

    // The server's side of the TLS handshake; true at once without TLS.
    bool Handshake() const
    {
        if (m_tls == nullptr)
            return true;
        for (;;) {
            ERR_clear_error();
            const int result = SSL_accept(m_tls);
            if (result == 1)
                return true;
            if (!WaitForTls(result, std::nullopt))
                return false;
        }
    }

    // Sends the TLS close alert, so that an answer delimited by the close
    // ends as cleanly as over plain TCP.
    void CloseTls() const
    {
        if (m_tls == nullptr)
            return;
        for (;;) {
            ERR_clear_error();
            const int result = SSL_shutdown(m_tls);
            if (result >= 0 || !WaitForTls(result, Clock::now() + std::chrono::seconds(1)))
                return;
        }
    }

    bool SendAll(std::string_view data) const
    {
        if (m_tls != nullptr)
            return SendAllTls(data);
        while (!data.empty()) {
            if (WaitFor(POLLOUT, std::nullopt) != Wait::Ready)
                return false;
            const ssize_t sent = send(m_fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Reads one request. False when the connection ended or the server
    // stops first; request then holds what did arrive.
    bool ReadRequest(std::string& pending, RecordedRequest& request) const
    {
        for (;;) {
            const auto headEnd = pending.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::size_t headLength = headEnd + 4;
                const std::size_t total = headLength + contentLength(std::string_view(pending).substr(0, headLength));
                if (pending.size() >= total) {
                    request.bytes = pending.substr(0, total);
                    request.head = pending.substr(0, headLength);
                    request.body = pending.substr(headLength, total - headLength);
                    request.complete = true;
                    pending.erase(0, total);
                    return true;
                }
            }
            if (!ReadSome(pending)) {
                request.bytes = pending;
                request.head = pending;
                pending.clear();
                return false;
            }
        }
    }

    // Reads and drops whatever comes until the client closes, the server
    // stops, or the deadline (if any) passes.
    void DrainUntilClosed(std::optional<Clock::time_point> deadline) const
    {
        std::string ignored;
        while (WaitFor(POLLIN, deadline) == Wait::Ready) {
            ignored.clear();
            if (!ReadSome(ignored, deadline))
                return;
        }
    }

private:
    // After a TLS call that could not complete, waits for what it needs;
    // false when it failed for good or the wait ended otherwise.
    bool WaitForTls(int result, std::optional<Clock::time_point> deadline) const
    {
        const int error = SSL_get_error(m_tls, result);
        const short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (events == 0)
            return false;
        const Wait wait = WaitFor(events, deadline);
        return wait == Wait::Ready || wait == Wait::PeerGone;
    }

    bool SendAllTls(std::string_view data) const
    {
        while (!data.empty()) {
            ERR_clear_error();
            const int sent
                = SSL_write(m_tls, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX)));
            if (sent > 0)
                data.remove_prefix(static_cast<std::size_t>(sent));
            else if (!WaitForTls(sent, std::nullopt))
                return false;
        }
        return true;
    }

    // TLS records may hold more than one read takes: the library is asked
    // first, and the socket waited for only when it wants more.
    bool ReadSomeTls(std::string& into, std::optional<Clock::time_point> deadline) const
    {
        for (;;) {
            char buffer[16384];
            ERR_clear_error();
            const int got = SSL_read(m_tls, buffer, sizeof buffer);
            if (got > 0) {
                into.append(buffer, static_cast<std::size_t>(got));
                return true;
            }
            if (!WaitForTls(got, deadline))
                return false;
        }
    }

    bool ReadSome(std::string& into, std::optional<Clock::time_point> deadline = std::nullopt) const
    {
        if (m_tls != nullptr)
            return ReadSomeTls(into, deadline);
        for (;;) {
            const Wait wait = WaitFor(POLLIN, std::nullopt);
            if (wait == Wait::Stopped)
                return false;
            char buffer[16384];
            const ssize_t got = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                into.append(buffer, static_cast<std::size_t>(got));
                return true;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            return false;
        }
    }

    int m_fd;
    int m_stopFd;
    SSL* m_tls;
};

ScriptedAnswer unscriptedAnswer()
{
    return {.bytes = HttpAnswer("HTTP/1.1 599 Unscripted request", {"Connection: close"})};
}

} // namespace

std::string RecordedRequest::RequestLine() const { return head.substr(0, head.find("\r\n")); }

std::string RecordedRequest::Header(std::string_view name) const
{
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line
            = std::string_view(head).substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && text::EqualsIgnoringAsciiCase(line.substr(0, colon), name))
            return std::string(trim(line.substr(colon + 1)));
        start = end;
    }
    return {};
}

std::string HttpAnswer(std::string_view statusLine, const std::vector<std::string>& headerLines, std::string_view body)
{
    std::string answer(statusLine);
    answer += "\r\n";
    for (const std::string& line : headerLines)
        answer += line + "\r\n";
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    answer += body;
    return answer;
}

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedAnswer> script)
    : m_script(script.begin(), script.end()),
      m_fallback(unscriptedAnswer())
{
    Start();
}

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedAnswer> script, std::string loopbackIp)
    : m_ip(std::move(loopbackIp)),
      m_script(script.begin(), script.end()),
      m_fallback(unscriptedAnswer())
{
    Start();
}

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedAnswer> script, const TlsIdentity& tls)
    : m_script(script.begin(), script.end()),
      m_fallback(unscriptedAnswer())
{
    m_tls = newTlsContext(tls);
    try {
        Start();
    } catch (...) {
        SSL_CTX_free(m_tls);
        throw;
    }
}

void ScriptedHttpServer::Start()
{
    m_listenFd = boundSocket(m_port, m_ip);
    if (listen(m_listenFd, SOMAXCONN) != 0) {
        close(m_listenFd);
        fail("listen");
    }
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        close(m_listenFd);
        fail("pipe2");
    }
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    const char byte = 1;
    [[maybe_unused]] const auto written = write(m_stopPipe[1], &byte, 1);
    m_acceptor.join();
    // The acceptor has ended, so the list of connection threads is final.
    for (std::thread& server : m_servers)
        server.join();
    close(m_listenFd);
    close(m_stopPipe[0]);
    close(m_stopPipe[1]);
    SSL_CTX_free(m_tls);
}

void ScriptedHttpServer::Append(ScriptedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(answer));
}

void ScriptedHttpServer::SetFallback(ScriptedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(answer);
}

std::string ScriptedHttpServer::HostAndPort() const { return m_ip + ":" + std::to_string(m_port); }

std::string ScriptedHttpServer::Url(std::string_view pathAndQuery) const
{
    return loopbackUrl(m_port, pathAndQuery, m_tls != nullptr, m_ip);
}

std::vector<RecordedRequest> ScriptedHttpServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t ScriptedHttpServer::ConnectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

bool ScriptedHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_requestArrived.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

void ScriptedHttpServer::AcceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        const std::size_t connection = ++m_connections;
        m_servers.emplace_back([this, fd, connection] { Serve(fd, connection); });
    }
}

ScriptedAnswer ScriptedHttpServer::NextAnswer()
{
    std::lock_guard lock(m_mutex);
    if (m_script.empty())
        return m_fallback;
    ScriptedAnswer answer = std::move(m_script.front());
    m_script.pop_front();
    return answer;
}

std::size_t ScriptedHttpServer::Record(RecordedRequest request)
{
    std::size_t index = 0;
    {
        std::lock_guard lock(m_mutex);
        index = m_requests.size();
        m_requests.push_back(std::move(request));
    }
    m_requestArrived.notify_all();
    return index;
}

void ScriptedHttpServer::NoteAnswered(std::size_t request)
{
    std::lock_guard lock(m_mutex);
    m_requests.at(request).answered = Clock::now();
}

void ScriptedHttpServer::Serve(int fd, std::size_t connectionNumber)
{
    std::unique_ptr<SSL, TlsFree> tls;
    if (m_tls != nullptr) {
        // The TLS library writes to the socket without MSG_NOSIGNAL; a client
        // that has gone must end this connection, not the test process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        tls.reset(SSL_new(m_tls));
        if (tls == nullptr || SSL_set_fd(tls.get(), fd) != 1) {
            close(fd);
            return;
        }
    }
    const Connection connection(fd, m_stopPipe[0], tls.get());
    if (!connection.Handshake()) {
        close(fd);
        return;
    }
    std::string pending;
    bool reset = false;
    for (;;) {
        RecordedRequest request;
        request.connection = connectionNumber;
        const bool whole = connection.ReadRequest(pending, request);
        request.arrived = Clock::now();
        if (!whole) {
            if (!request.bytes.empty())
                Record(std::move(request));
            break;
        }
        const std::size_t recorded = Record(std::move(request));

        const ScriptedAnswer answer = NextAnswer();
        const std::string_view bytes
            = std::string_view(answer.bytes).substr(0, std::min(answer.sendOnly, answer.bytes.size()));
        bool sent = connection.Pause(answer.delay);
        const std::size_t piece
            = answer.trickleBytes > 0 ? answer.trickleBytes : std::max<std::size_t>(bytes.size(), 1);
        for (std::size_t offset = 0; sent && offset < bytes.size(); offset += piece) {
            if (offset > 0)
                sent = connection.Pause(answer.trickleGap);
            if (sent)
                sent = connection.SendAll(bytes.substr(offset, piece));
        }
        if (!sent)
            break;
        NoteAnswered(recorded);
        if (answer.after == AfterAnswer::KeepAlive)
            continue;
        if (answer.after == AfterAnswer::Hold) {
            connection.DrainUntilClosed(std::nullopt);
        } else if (answer.after == AfterAnswer::Reset) {
            reset = true;
        } else {
            // Half-close first: closing with unread data would send a reset
            // where the client must see an orderly end.
            connection.CloseTls();
            shutdown(fd, SHUT_WR);
            connection.DrainUntilClosed(Clock::now() + std::chrono::seconds(1));
        }
        break;
    }
    if (reset) {
        const linger hard {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close(fd);
}

RefusingPort::RefusingPort() { m_fd = boundSocket(m_port); }

RefusingPort::~RefusingPort() { close(m_fd); }

std::string RefusingPort::Url(std::string_view pathAndQuery) const { return loopbackUrl(m_port, pathAndQuery); }

UnansweredPort::UnansweredPort()
{
    m_listenFd = boundSocket(m_port);
    // A backlog of 0 leaves room for one queued connection; the filler takes
    // it, and Linux then drops every further SYN instead of refusing it.
    if (listen(m_listenFd, 0) != 0) {
        close(m_listenFd);
        fail("listen");
    }
    m_fillerFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_port);
    if (m_fillerFd < 0 || connect(m_fillerFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (m_fillerFd >= 0)
            close(m_fillerFd);
        close(m_listenFd);
        fail("connect");
    }
}

UnansweredPort::~UnansweredPort()
{
    close(m_fillerFd);
    close(m_listenFd);
}

std::string UnansweredPort::Url(std::string_view pathAndQuery) const { return loopbackUrl(m_port, pathAndQuery); }

} // namespace testsupport
