// trawlik-directory-server: plays any number of SEOKatalog-style web
// directories on 127.0.0.1 at once, for the demo, the end-to-end and
// reliability tests (its fault directories) and the benchmarks (its latency
// and page size). Directory.h describes the search flow and which directories
// list a domain, Faults.h the directories that misbehave.
//
// On start it prints the single line "listening on 127.0.0.1:<port>" to stdout,
// which scripts and tests wait for; it then serves until SIGINT or SIGTERM.

#include "Server.h"

#include <boost/asio/signal_set.hpp>

#include <sys/resource.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* usage = "usage: trawlik-directory-server [--port N] [--latency-ms L] [--page-bytes B]\n"
                              "                                [--fault-read-ms T] [--no-session] [--close] [--quiet]\n"
                              "  --port N           port on 127.0.0.1 (default 8080; 0 picks a free one)\n"
                              "  --latency-ms L     wait L ms before every answer (default 0)\n"
                              "  --page-bytes B     pad results pages to about B bytes (default: no padding)\n"
                              "  --fault-read-ms T  how long blad-stall stays silent (default 30000)\n"
                              "  --no-session       results pages need no session cookie (one is still set)\n"
                              "  --close            end the connection after every answer\n"
                              "  --quiet            do not log requests to stderr\n";

struct Options {
    unsigned long port = 8080;
    unsigned long latencyMs = 0;
    unsigned long pageBytes = 0;
    unsigned long faultReadMs = 30000;
    bool quiet = false;
    bool noSession = false;
    bool close = false;
};

std::optional<unsigned long> number(std::string_view text)
{
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Returns nothing after printing why the arguments were not accepted.
std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (bool* flag = arg == "--quiet"        ? &options.quiet
                         : arg == "--no-session" ? &options.noSession
                         : arg == "--close"      ? &options.close
                                                 : nullptr) {
            *flag = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        std::string_view value;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        }
        unsigned long* target = arg == "--port"            ? &options.port
                                : arg == "--latency-ms"    ? &options.latencyMs
                                : arg == "--page-bytes"    ? &options.pageBytes
                                : arg == "--fault-read-ms" ? &options.faultReadMs
                                                           : nullptr;
        const auto parsed = number(value);
        if (target == nullptr || !parsed || (target == &options.port && *parsed > 65535)) {
            std::fprintf(stderr, "trawlik-directory-server: bad argument '%s'\n%s", argv[i], usage);
            return std::nullopt;
        }
        *target = *parsed;
    }
    return options;
}

// Each connection takes a descriptor; the usual soft limit of 1024 would cap a
// load test far below the thousands of connections it needs.
void raiseDescriptorLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        limit.rlim_cur = 1 << 20;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const auto options = parse(argc, argv);
    if (!options)
        return 2;
    raiseDescriptorLimit();
    std::signal(SIGPIPE, SIG_IGN);

    try {
        boost::asio::io_context io(1);
        dirserver::Runtime runtime;
        runtime.latency = std::chrono::milliseconds(options->latencyMs);
        runtime.quiet = options->quiet;
        runtime.context.settings.pageBytes = options->pageBytes;
        runtime.context.settings.faultHold = std::chrono::milliseconds(options->faultReadMs);
        runtime.context.settings.sessionRequired = !options->noSession;
        runtime.context.settings.closeConnections = options->close;

        dirserver::Listener listener(io, static_cast<unsigned short>(options->port), runtime);
        runtime.context.settings.port = listener.port();

        boost::asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&](const boost::system::error_code& ec, int) {
            if (!ec)
                io.stop();
        });

        listener.start();
        std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(listener.port()));
        std::fflush(stdout);
        io.run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "trawlik-directory-server: %s\n", error.what());
        return 1;
    }
    return 0;
}
