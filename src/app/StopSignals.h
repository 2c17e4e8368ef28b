#pragma once
// The stop signals of a run from the command line: SIGINT (Ctrl+C), SIGTERM
// (a service stop, `timeout`) and SIGHUP (a closed terminal) brought to the
// event loop, where the run ends as Stop does and the rows checked by then
// are written.

#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <optional>

// They reach the event loop through a pipe: the handler only notes the
// signal and writes a byte, which is all a signal handler may safely do. Its
// first call gives all three back to their default, so that a second signal
// ends the program at once. One object at a time; it restores the previous
// handlers when it goes.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first of the signals, 0 until one has come.
    static int Received();

    // Runs `handler` on the event loop once a signal has come.
    void OnSignal(std::function<void()> handler);

private:
    static constexpr std::size_t kSignalCount = 3;

    struct sigaction m_previous[kSignalCount] { };
    std::optional<QSocketNotifier> m_notifier;
};
