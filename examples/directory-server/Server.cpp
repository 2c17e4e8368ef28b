#include "Server.h"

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
        : socket_(std::move(socket)),
          idle_(socket_.get_executor()),
          pace_(socket_.get_executor()),
          runtime_(runtime)
    { }

    void start() { awaitRequest(); }

private:
    void awaitRequest()
    {
        Request request;
        std::size_t headLength = 0;
        switch (parseHead(in_, request, headLength)) {
        case HeadParse::Incomplete:
            if (in_.size() > maxHeadBytes)
                return reject(431);
            return readMore();
        case HeadParse::Malformed:
            return reject(400);
        case HeadParse::Complete:
            break;
        }
        if (!request.header("transfer-encoding").empty())
            return reject(501);
        std::size_t length = 0;
        const std::string_view declared = request.header("content-length");
        if (!declared.empty()) {
            const auto [end, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), length);
            if (ec != std::errc {} || end != declared.data() + declared.size())
                return reject(400);
            if (length > maxBodyBytes)
                return reject(413);
        }
        if (in_.size() < headLength + length) {
            if (!continueSent_ && equalsIgnoringCase(request.header("expect"), "100-continue")) {
                continueSent_ = true;
                return writeThenRead("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return readMore();
        }
        request.body = in_.substr(headLength, length);
        in_.erase(0, headLength + length);
        continueSent_ = false;
        answer(request);
    }

    void readMore()
    {
        armIdle();
        socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](error_code ec, std::size_t n) {
            if (ec)
                return self->abort(false);
            self->in_.append(self->chunk_.data(), n);
            self->awaitRequest();
        });
    }

    void writeThenRead(std::string bytes)
    {
        piece_ = std::move(bytes);
        asio::async_write(socket_, asio::buffer(piece_), [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec)
                return self->abort(false);
            self->readMore();
        });
    }

    void armIdle()
    {
        const unsigned generation = ++idleGeneration_;
        idle_.expires_after(idleLimit);
        idle_.async_wait([self = shared_from_this(), generation](error_code ec) {
            if (!ec && generation == self->idleGeneration_)
                self->abort(false);
        });
    }

    void disarmIdle()
    {
        ++idleGeneration_;
        idle_.cancel();
    }

    void answer(const Request& request)
    {
        disarmIdle();
        const Route route = routeOf(request);
        if (auto fault = faultAnswer(request, route, runtime_.context))
            reply_ = std::move(*fault);
        else
            reply_ = normalAnswer(request, route, runtime_.context);
        headOnly_ = request.method == "HEAD";
        keepAlive_ = !runtime_.context.settings.closeConnections && request.wantsKeepAlive() && !reply_.close
                     && !reply_.reset && reply_.raw.empty() && !reply_.stream && !reply_.declaredLength
                     && reply_.byteGap.count() == 0;
        if (!runtime_.quiet)
            log(request);
        const auto delay = runtime_.latency + reply_.hold;
        if (delay.count() <= 0)
            return send();
        pace_.expires_after(delay);
        pace_.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec)
                self->send();
        });
    }

    void log(const Request& request) const
    {
        std::string outcome = reply_.reset ? "reset" : !reply_.raw.empty() ? "not HTTP" : std::to_string(reply_.status);
        std::fprintf(stderr, "%s %s -> %s\n", request.method.c_str(), request.target.c_str(), outcome.c_str());
    }

    void reject(int status)
    {
        disarmIdle();
        reply_ = htmlReply(status, std::string("<html><body><h1>") + reasonPhrase(status) + "</h1></body></html>\n");
        reply_.close = true;
        keepAlive_ = false;
        headOnly_ = false;
        send();
    }

    void send()
    {
        if (reply_.reset)
            return abort(true);
        head_ = reply_.raw.empty() ? composeHead(reply_, keepAlive_) : reply_.raw;
        if (headOnly_ || !reply_.raw.empty()) {
            reply_.body.clear();
            reply_.stream.reset();
        }
        if (reply_.byteGap.count() > 0) {
            asio::async_write(socket_, asio::buffer(head_), [self = shared_from_this()](error_code ec, std::size_t) {
                if (ec)
                    return self->abort(false);
                self->trickle(0);
            });
            return;
        }
        const std::array<asio::const_buffer, 2> buffers {asio::buffer(head_), asio::buffer(reply_.body)};
        asio::async_write(socket_, buffers, [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec)
                return self->abort(false);
            self->pump();
        });
    }

    void trickle(std::size_t at)
    {
        if (at >= reply_.body.size()) {
            if (!reply_.stream || !reply_.stream->next(reply_.body))
                return finish();
            at = 0;
        }
        pace_.expires_after(reply_.byteGap);
        pace_.async_wait([self = shared_from_this(), at](error_code ec) {
            if (ec)
                return;
            asio::async_write(self->socket_, asio::buffer(self->reply_.body.data() + at, 1),
                              [self, at](error_code ec2, std::size_t) {
                                  if (ec2)
                                      return self->abort(false);
                                  self->trickle(at + 1);
                              });
        });
    }

    void pump()
    {
        if (!reply_.stream || !reply_.stream->next(piece_))
            return finish();
        asio::async_write(socket_, asio::buffer(piece_), [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec)
                return self->abort(false);
            self->pump();
        });
    }

    void finish()
    {
        if (keepAlive_) {
            reply_ = Reply {};
            return awaitRequest();
        }
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
        pace_.cancel();
    }

    // With `reset`, the peer sees a connection reset rather than an end of stream.
    void abort(bool reset)
    {
        error_code ignored;
        if (reset)
            socket_.set_option(tcp::socket::linger(true, 0), ignored);
        socket_.close(ignored);
        disarmIdle();
        pace_.cancel();
    }

    tcp::socket socket_;
    asio::steady_timer idle_;
    asio::steady_timer pace_;
    Runtime& runtime_;
    std::array<char, 16 * 1024> chunk_ {};
    std::string in_;
    Reply reply_;
    std::string head_;
    std::string piece_;
    unsigned idleGeneration_ = 0;
    bool keepAlive_ = false;
    bool headOnly_ = false;
    bool continueSent_ = false;
};

bool outOfDescriptors(const error_code& ec)
{
    return ec == asio::error::no_descriptors || ec.value() == ENFILE || ec == asio::error::no_buffer_space
           || ec == asio::error::no_memory;
}

} // namespace

Listener::Listener(asio::io_context& io, unsigned short port, Runtime& runtime)
    : acceptor_(io),
      retry_(io),
      runtime_(runtime)
{
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
}

unsigned short Listener::port() const { return acceptor_.local_endpoint().port(); }

void Listener::start() { accept(); }

void Listener::stop()
{
    error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
}

void Listener::accept()
{
    acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor_.is_open())
            return;
        if (ec) {
            if (!outOfDescriptors(ec))
                return accept();
            // Retrying at once would spin while every descriptor is taken.
            if (!runtime_.quiet)
                std::fprintf(stderr, "accept: %s; retrying\n", ec.message().c_str());
            retry_.expires_after(std::chrono::milliseconds(50));
            retry_.async_wait([this](error_code waitError) {
                if (!waitError)
                    accept();
            });
            return;
        }
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Connection>(std::move(socket), runtime_)->start();
        accept();
    });
}

} // namespace dirserver
