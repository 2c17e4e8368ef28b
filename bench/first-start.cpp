// What the first Start costs with the window's default ten workers, their
// system threads made ready at launch (as the window does) or only by the
// Start itself: the launch (the window made and shown, wall and process CPU
// time) and the time from Start's click until every worker has connected to
// a server of the program's own on 127.0.0.1, which never answers. One
// launch a process, since the threads are the process's: run it several
// times, alternating.
//   trawlik-first-start [--threads-by-start]
// With --threads-by-start the threads that the window made ready are let go
// as soon as it is made, and the Start makes its own.

#include "mainwindow/Unit1.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/SystemThreads.h"
#include "worker/WatekSprawdzaj.h"

#include "Measure.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWorkers = 10;

// Takes connections on 127.0.0.1 and keeps them, unanswered, until Close.
class SilentServer {
public:
    SilentServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0
            || ::listen(m_listener, 64) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            qFatal("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0)
                    return;
                m_kept.push_back(connection);
                m_accepted.fetch_add(1);
            }
        });
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    ~SilentServer() { Close(); }

    int Port() const { return m_port; }
    int Accepted() const { return m_accepted.load(); }
    // Ends every kept connection, so that the workers end.
    void Close()
    {
        if (m_listener < 0)
            return;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        m_listener = -1;
        for (const int connection : m_kept)
            ::close(connection);
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::vector<int> m_kept;
    std::atomic<int> m_accepted {0};
};

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool byStart = argc > 1 && std::strcmp(argv[1], "--threads-by-start") == 0;
    toolkit::TApplication app(argc, argv);
    SilentServer server;
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("lista.txt"));
    {
        QFile file(list);
        QByteArray bytes;
        for (int i = 0; i < kWorkers; ++i)
            bytes
                += "http://127.0.0.1:" + QByteArray::number(server.Port()) + "/katalog" + QByteArray::number(i) + "/\n";
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the list");
    }
    toolkit::TOpenDialog::SetChooser([list] { return std::optional<QString>(list); });
    toolkit::SetMessageSink([](const toolkit::MessageRecord& r) { qFatal("box: %s", qPrintable(r.text)); });

    const double cpu0 = ProcessCpuSeconds(RUSAGE_SELF);
    QElapsedTimer launch;
    launch.start();
    TForm1 form;
    if (byStart)
        MyWatek::PrepareThreads(0);
    form.show();
    QCoreApplication::processEvents();
    const double launchMs = msSince(launch);
    const double launchCpuMs = (ProcessCpuSeconds(RUSAGE_SELF) - cpu0) * 1000;

    // The user takes seconds to load a list and type a domain.
    const QDeadlineTimer gone(10000);
    while (byStart && toolkit::SystemThreads::CountOf(toolkit::TThreadPriority::Lower).total > 0 && !gone.hasExpired())
        QThread::msleep(1);
    form.Wgrajadresy1Click();
    form.LabeledEdit1->SetText(QStringLiteral("przyklad.pl"));
    QThread::msleep(500);
    QCoreApplication::processEvents();

    QElapsedTimer start;
    start.start();
    form.Button1->click();
    const double handlerMs = msSince(start);
    const QDeadlineTimer limit(10000);
    // A worker claims its row through the UI thread.
    while (server.Accepted() < kWorkers && !limit.hasExpired())
        QCoreApplication::processEvents();
    const double allRunMs = msSince(start);
    std::printf("%s launch %.2f ms (CPU %.2f ms), Start's handler %.2f ms, all %d workers connected %.2f ms\n",
                byStart ? "threads by Start" : "threads at launch", launchMs, launchCpuMs, handlerMs, server.Accepted(),
                allRunMs);
    std::fflush(stdout);

    server.Close();
    const QDeadlineTimer ending(30000);
    while (form.ActiveWorkerCount > 0 && !ending.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return server.Accepted() == kWorkers ? 0 : 1;
}
