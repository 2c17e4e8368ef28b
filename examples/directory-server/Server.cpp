/*
 * Accepts loopback connections and runs each one as a chain of asynchronous steps. Bytes collect
 * in one input buffer until a whole request is there; a reply is then chosen, delayed if asked,
 * and written, after which the connection either returns to the buffer for the next request or
 * closes. A connection reads or writes, not both at once, so its buffers can be plain members.
 * Each pending handler holds a shared pointer to its connection, which therefore lives as long as
 * work is outstanding. The listener's handlers hold a bare pointer instead, so the listener must
 * outlive them.
 */
#include "Server.h"

#include "EntryPages.h"
#include "Faults.h"

#include <boost/asio/write.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>

namespace dirserver {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

constexpr std::size_t maxHeadBytes = 256 * 1024; // a returned cookie flood must still fit
constexpr std::size_t maxBodyBytes = 1024 * 1024;
// Restarted by each read for a request, so it bounds the silence between reads, not the time a
// whole request takes.
constexpr std::chrono::seconds idleLimit {60};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, Runtime& runtime)
        : m_socket(std::move(socket)),
          m_idle(m_socket.get_executor()),
          m_pace(m_socket.get_executor()),
          m_runtime(runtime)
    { }

    // Not part of the constructor, because shared_from_this needs a shared_ptr that already owns
    // the object.
    void start() { awaitRequest(); }

private:
    // Parses the buffer from its start after every read, so no partial parse state is carried
    // over. It runs before any read, which lets a request that arrived behind the previous one be
    // answered without waiting for the socket.
    void awaitRequest()
    {
        Request request;
        std::size_t headLength = 0;
        switch (parseHead(m_in, request, headLength)) {
        case HeadParse::Incomplete:
            if (m_in.size() > maxHeadBytes)
                return reject(431);
            return readMore();
        case HeadParse::Malformed:
            return reject(400);
        case HeadParse::Complete:
            break;
        }
        // Only Content-Length measures a body here; a chunked one would stay in the buffer and be
        // parsed as the next request.
        if (!request.header("transfer-encoding").empty())
            return reject(501);
        std::size_t length = 0;
        const std::string_view declared = request.header("content-length");
        if (!declared.empty()) {
            // The number must fill the whole value: "12x" stops early, "-1" does not parse and an
            // overflowing value reports an error, so all three get 400.
            const auto [end, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), length);
            if (ec != std::errc {} || end != declared.data() + declared.size())
                return reject(400);
            if (length > maxBodyBytes)
                return reject(413);
        }
        // With a head of 200 bytes and a length of 50, this waits for 250. The sum cannot
        // overflow, as length is already capped.
        if (m_in.size() < headLength + length) {
            // The same head is parsed again after each read, so the flag keeps the interim answer
            // to one per request.
            if (!m_continueSent && equalsIgnoringCase(request.header("expect"), "100-continue")) {
                m_continueSent = true;
                return writeThenRead("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return readMore();
        }
        request.body = m_in.substr(headLength, length);
        m_in.erase(0, headLength + length);
        m_continueSent = false;
        answer(request);
    }

    void readMore()
    {
        armIdle();
        m_socket.async_read_some(asio::buffer(m_chunk), [self = shared_from_this()](error_code ec, std::size_t n) {
            if (ec)
                return self->abort(false);
            self->m_in.append(self->m_chunk.data(), n);
            self->awaitRequest();
        });
    }

    void writeThenRead(std::string bytes)
    {
        // async_write does not copy the bytes, so they must stay in a member until the handler
        // runs.
        m_piece = std::move(bytes);
        asio::async_write(m_socket, asio::buffer(m_piece), [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec)
                return self->abort(false);
            self->readMore();
        });
    }

    void armIdle()
    {
        // Cancelling cannot recall an expiry whose handler is already queued. Such a handler
        // carries an older number, finds that it no longer matches and leaves the connection
        // alone.
        const unsigned generation = ++m_idleGeneration;
        m_idle.expires_after(idleLimit);
        m_idle.async_wait([self = shared_from_this(), generation](error_code ec) {
            if (!ec && generation == self->m_idleGeneration)
                self->abort(false);
        });
    }

    void disarmIdle()
    {
        ++m_idleGeneration;
        m_idle.cancel();
    }

    void answer(const Request& request)
    {
        // Latency, holds and slow bodies may last longer than the idle limit, so the timer must
        // not run while answering.
        disarmIdle();
        const Route route = routeOf(request);
        if (auto fault = faultAnswer(request, route, m_runtime.context))
            m_reply = std::move(*fault);
        else if (auto entry = entryPageAnswer(request, route, m_runtime.context))
            m_reply = std::move(*entry);
        else
            m_reply = normalAnswer(request, route, m_runtime.context);
        m_headOnly = request.method == "HEAD";
        // The connection is reused only after a plain reply with a body of the stated size. Raw,
        // streamed, trickled or wrongly declared replies end with it, since the peer may be unable
        // to tell where the next answer starts.
        m_keepAlive = !m_runtime.context.settings.closeConnections && request.wantsKeepAlive() && !m_reply.close
                      && !m_reply.reset && m_reply.raw.empty() && !m_reply.stream && !m_reply.declaredLength
                      && m_reply.byteGap.count() == 0;
        if (!m_runtime.quiet)
            log(request);
        if (m_reply.silent)
            return drain();
        const auto delay = m_runtime.latency + m_reply.hold;
        if (delay.count() <= 0)
            return send();
        m_pace.expires_after(delay);
        m_pace.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec)
                self->send();
        });
    }

    // Reads on without answering, so that the connection ends when the peer
    // gives up rather than when a timer of ours does.
    void drain()
    {
        // What arrives is overwritten in m_chunk and never reaches m_in; the idle timer is already
        // off.
        m_socket.async_read_some(asio::buffer(m_chunk), [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec)
                return self->abort(false);
            self->drain();
        });
    }

    void log(const Request& request) const
    {
        std::string outcome = m_reply.silent         ? "silence"
                              : m_reply.reset        ? "reset"
                              : !m_reply.raw.empty() ? "not HTTP"
                                                     : std::to_string(m_reply.status);
        std::fprintf(stderr, "%s %s -> %s\n", request.method.c_str(), request.target.c_str(), outcome.c_str());
    }

    // Answers input that never became a request, without latency or logging. The offending bytes
    // remain in m_in, so the connection must close; m_headOnly may be left from an earlier request
    // and is cleared so that the body is sent.
    void reject(int status)
    {
        disarmIdle();
        m_reply = htmlReply(status, std::string("<html><body><h1>") + reasonPhrase(status) + "</h1></body></html>\n");
        m_reply.close = true;
        m_keepAlive = false;
        m_headOnly = false;
        send();
    }

    void send()
    {
        if (m_reply.reset)
            return abort(true);
        // Composed before the body is dropped below, so that a HEAD answer still describes the
        // full body.
        m_head = m_reply.raw.empty() ? composeHead(m_reply, m_keepAlive) : m_reply.raw;
        if (m_headOnly || !m_reply.raw.empty()) {
            m_reply.body.clear();
            m_reply.stream.reset();
        }
        if (m_reply.byteGap.count() > 0) {
            asio::async_write(m_socket, asio::buffer(m_head), [self = shared_from_this()](error_code ec, std::size_t) {
                if (ec)
                    return self->abort(false);
                self->trickle(0);
            });
            return;
        }
        const std::array<asio::const_buffer, 2> buffers {asio::buffer(m_head), asio::buffer(m_reply.body)};
        asio::async_write(m_socket, buffers, [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec)
                return self->abort(false);
            self->pump();
        });
    }

    // Sends the byte at index `at` after one gap, the first byte included: 5 bytes at 200 ms take
    // at least a second. Past the end, the stream's next piece replaces the body and the index
    // restarts at 0.
    void trickle(std::size_t at)
    {
        if (at >= m_reply.body.size()) {
            if (!m_reply.stream || !m_reply.stream->next(m_reply.body))
                return finish();
            at = 0;
        }
        m_pace.expires_after(m_reply.byteGap);
        m_pace.async_wait([self = shared_from_this(), at](error_code ec) {
            if (ec)
                return;
            asio::async_write(self->m_socket, asio::buffer(self->m_reply.body.data() + at, 1),
                              [self, at](error_code ec2, std::size_t) {
                                  if (ec2)
                                      return self->abort(false);
                                  self->trickle(at + 1);
                              });
        });
    }

    // Asks for a piece only once the previous one is written, so one piece is in memory at a time
    // and a slow reader slows its production.
    void pump()
    {
        if (!m_reply.stream || !m_reply.stream->next(m_piece))
            return finish();
        asio::async_write(m_socket, asio::buffer(m_piece), [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec)
                return self->abort(false);
            self->pump();
        });
    }

    void finish()
    {
        if (m_keepAlive) {
            // Drops the lease and stream of the finished reply before the next request is looked
            // at.
            m_reply = Reply {};
            return awaitRequest();
        }
        error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        m_socket.close(ignored);
        m_pace.cancel();
    }

    // With `reset`, the peer sees a connection reset rather than an end of stream.
    void abort(bool reset)
    {
        // May run twice: closing the socket fails a pending read, whose handler calls this again.
        // Errors are ignored for that reason too.
        error_code ignored;
        if (reset)
            m_socket.set_option(tcp::socket::linger(true, 0), ignored);
        m_socket.close(ignored);
        disarmIdle();
        m_pace.cancel();
    }

    tcp::socket m_socket;
    asio::steady_timer m_idle;
    asio::steady_timer m_pace;
    Runtime& m_runtime;
    std::array<char, 16 * 1024> m_chunk {};
    std::string m_in;
    Reply m_reply;
    std::string m_head;
    std::string m_piece;
    unsigned m_idleGeneration = 0;
    bool m_keepAlive = false;
    bool m_headOnly = false;
    bool m_continueSent = false;
};

// Shortages that last until something is released, in this process or, with ENFILE, system-wide.
// Other accept errors do not call for a pause.
bool outOfDescriptors(const error_code& ec)
{
    return ec == asio::error::no_descriptors || ec.value() == ENFILE || ec == asio::error::no_buffer_space
           || ec == asio::error::no_memory;
}

} // namespace

Listener::Listener(asio::io_context& io, unsigned short port, Runtime& runtime)
    : m_acceptor(io),
      m_retry(io),
      m_runtime(runtime)
{
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    m_acceptor.open(endpoint.protocol());
    // Must precede bind to take effect; it lets a restarted server bind while old connections
    // linger in TIME_WAIT.
    m_acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
}

// Asks the socket, so it gives the real port when 0 was requested.
unsigned short Listener::port() const { return m_acceptor.local_endpoint().port(); }

void Listener::start() { accept(); }

void Listener::stop()
{
    error_code ignored;
    m_acceptor.close(ignored);
    // Without this, a pending retry would call accept on the closed acceptor.
    m_retry.cancel();
}

void Listener::accept()
{
    m_acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        // The second test catches an accept that had already succeeded when stop closed the
        // acceptor; its socket is dropped.
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (ec) {
            if (!outOfDescriptors(ec))
                return accept();
            // Retrying at once would spin while every descriptor is taken.
            if (!m_runtime.quiet)
                std::fprintf(stderr, "accept: %s; retrying\n", ec.message().c_str());
            m_retry.expires_after(std::chrono::milliseconds(50));
            m_retry.async_wait([this](error_code waitError) {
                if (!waitError)
                    accept();
            });
            return;
        }
        error_code ignored;
        // Small writes, such as single trickled bytes, should leave at once instead of being
        // gathered by the kernel.
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Connection>(std::move(socket), m_runtime)->start();
        accept();
    });
}

} // namespace dirserver
