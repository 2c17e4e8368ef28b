// The network side: a loopback listener and one connection object per accepted
// socket, all on one io_context. Waits (latency, stalls, trickling) are timers
// of the connection, so thousands of slow answers cost no threads and never
// queue behind each other.
#pragma once

#include "Directory.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>

namespace dirserver {

struct Runtime {
    Context context;
    std::chrono::milliseconds latency {0}; // before every answer
    bool quiet = false;
};

class Listener {
public:
    // Binds 127.0.0.1:port at once (0 picks a free port); throws when it cannot.
    Listener(boost::asio::io_context& io, unsigned short port, Runtime& runtime);
    unsigned short port() const;
    void start();
    void stop();

private:
    void accept();
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
    Runtime& m_runtime;
};

} // namespace dirserver
