// The program's entry: the window, or a check from the command line, by
// the arguments.
#include "app/BatchMode.h"
#include "app/CommandLine.h"
#include "app/Shutdown.h"
#include "app/StartUp.h"
#include "core/BuildInfo.h"
#include "history/JobQueue.h"
#include "mainwindow/Unit1.h"
#include "mainwindow/WindowMode.h"
#include "toolkit/Application.h"

#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

bool displayAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

// Workers stuck where nothing can reach them must not hold the program: the
// user has closed it, or the run is over.
int endWorkers(int exitCode)
{
    // A recording still in flight gets a moment; one that waits on a file
    // another program holds does not keep the program open.
    const bool historyDone = history::JobQueue::Instance().WaitIdle(std::chrono::milliseconds(3000));
    if (!EndWorkersForExit(std::chrono::milliseconds(1500)) || !historyDone) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

// A run from the command line needs no display: nothing is ever shown, and
// the report is drawn into a file. A platform carried from the user's
// session without its display (a timer's xcb, a service's wayland) would
// end the run before it starts, so the one that needs none is taken always.
int runBatch(char* programName, const BatchOptions& options)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the platform and the like would only break up the
    // progress lines on standard error.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // Our options are not Qt's.
    int argc = 1;
    char* argv[] = {programName, nullptr};
    toolkit::TApplication app(argc, argv);
    return endWorkers(RunBatchMode(options, SetUpProcess));
}

// A standard stream closed by whoever started the program would hand its
// number to the next file opened, and progress lines would go into that
// file. Held by /dev/null opened for reading, it takes nothing and every
// write to it fails, as a write to a closed stream should.
void holdClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = ::open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd)
                ::close(held);
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    holdClosedStandardStreams();
    const CommandLine commandLine = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Where QSettings keeps the https and history options, and where the
    // history file lies (AppDataLocation); a run from the command line reads
    // the history option too.
    QCoreApplication::setOrganizationName(QStringLiteral("Trawlik"));
    QCoreApplication::setApplicationName(QStringLiteral("Trawlik"));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(buildinfo::AppId));
    switch (commandLine.mode) {
    case CommandLine::Mode::Help:
        std::fwrite(Usage().data(), 1, Usage().size(), stdout);
        return 0;
    case CommandLine::Mode::Version:
        std::printf("Trawlik %s\n", buildinfo::Version);
        return 0;
    case CommandLine::Mode::BadUsage:
        std::fprintf(stderr, "Trawlik: %s\n\n", commandLine.error.bytes().c_str());
        std::fwrite(Usage().data(), 1, Usage().size(), stderr);
        return kExitBadUsage;
    case CommandLine::Mode::Batch:
        return runBatch(argv[0], commandLine.batch);
    case CommandLine::Mode::Window:
        break;
    }

    if (!displayAvailable()) {
        std::fputs("Trawlik needs a graphical display: set DISPLAY or WAYLAND_DISPLAY (or run it under Xvfb).\n",
                   stderr);
        return 1;
    }
    toolkit::TApplication app(argc, argv);
    const std::unique_ptr<TForm1> Form1 = RunWindowMode(SetUpProcess);
    return endWorkers(0);
}
