#include "BatchMode.h"
#include "BuildInfo.h"
#include "CommandLine.h"
#include "Shutdown.h"
#include "Unit1.h"
#include "net/HttpClient.h"
#include "toolkit/Application.h"

#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <memory>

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
    if (!EndWorkersForExit(std::chrono::milliseconds(1500))) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

// A run from the command line needs no display: the window is never shown.
int runBatch(char* programName, const BatchOptions& options)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the platform and the like would only break up the
    // progress lines on standard error.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    net::GlobalInit();
    // Our options are not Qt's.
    int argc = 1;
    char* argv[] = {programName, nullptr};
    toolkit::TApplication app(argc, argv);
    return endWorkers(RunBatch(options));
}

} // namespace

int main(int argc, char* argv[])
{
    const CommandLine commandLine = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Where QSettings keeps the https option, the program's one setting; the
    // main window reads it in a run from the command line too.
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
        std::fprintf(stderr, "Trawlik: %s\n\n", commandLine.error.c_str());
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
    net::GlobalInit();
    toolkit::TApplication app(argc, argv);
    std::unique_ptr<TForm1> Form1;
    try {
        Form1 = std::make_unique<TForm1>();
        QObject::connect(Form1.get(), &TForm1::closed, &app, &QCoreApplication::quit);
        Form1->show();
        app.exec();
    } catch (...) {
        app.ShowException(std::current_exception());
    }
    return endWorkers(0);
}
