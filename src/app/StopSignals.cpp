// The self-pipe that carries SIGINT, SIGTERM and SIGHUP from their handler to
// the event loop of a run from the command line.
#include "StopSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The constructor opens a pipe, installs onSignal and watches the read end; OnSignal ties that
// watch to the caller's handler. The pipe and the first signal's number are file-wide because a
// signal handler receives no object. If the pipe cannot be opened, no handler is installed and
// OnSignal does nothing.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int s_fds[2] = {-1, -1};
volatile std::sig_atomic_t s_received = 0;

void onSignal(int number)
{
    // The interrupted code may be about to read errno, which the calls below can change.
    const int savedErrno = errno;
    if (s_received == 0)
        s_received = number;
    struct sigaction fallback { };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int stop : kSignals)
        sigaction(stop, &fallback, nullptr);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_fds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

static_assert(std::size(kSignals) == 3, "StopSignals::kSignalCount counts kSignals");

StopSignals::StopSignals()
{
    s_received = 0;
    if (pipe2(s_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action { };
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // Holds back the other two signals while the handler runs.
    for (const int number : kSignals)
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &m_previous[i]);
    m_notifier.emplace(s_fds[0], QSocketNotifier::Read);
}

StopSignals::~StopSignals()
{
    if (!m_notifier)
        return;
    // Handlers go back before the pipe closes, so onSignal cannot write to a closed descriptor.
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &m_previous[i], nullptr);
    m_notifier.reset();
    ::close(s_fds[0]);
    ::close(s_fds[1]);
    s_fds[0] = s_fds[1] = -1;
}

int StopSignals::Received() { return s_received; }

void StopSignals::OnSignal(std::function<void()> handler)
{
    if (!m_notifier)
        return;
    QObject::connect(&*m_notifier, &QSocketNotifier::activated, [handler = std::move(handler)] {
        char bytes[16];
        // Empties the pipe, or the notifier would fire again; the non-blocking read ends the loop.
        while (::read(s_fds[0], bytes, sizeof bytes) > 0) { }
        handler();
    });
}
