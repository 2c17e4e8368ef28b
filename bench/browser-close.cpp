// What a closed browser window's renderer keeps: a page that piles up
// memory on a timer and waits for a resource that never comes, on a server
// of its own on 127.0.0.1. Prints the renderer's resident size while the
// window is open and at times after it is closed. Not a test.

#include "browser/Unit2PrzegladarkaIE.h"
#include "toolkit/Application.h"
#include "toolkit/StatusBar.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace {

const QByteArray kPage = "<!DOCTYPE html><html><body><input name=\"keyword\"><img src=\"/never\"><script>\n"
                         "var kept = [];\n"
                         "setInterval(function () { kept.push(new Array(1 << 18).fill(kept.length)); }, 50);\n"
                         "</script></body></html>";

QByteArray StatusField(const QString& pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed();
    return {};
}

bool DescendsFromUs(QString pid)
{
    const QString self = QString::number(::getpid());
    for (int depth = 0; depth < 5 && !pid.isEmpty() && pid != QLatin1String("0"); ++depth) {
        pid = QString::fromLatin1(StatusField(pid, "PPid"));
        if (pid == self)
            return true;
    }
    return false;
}

// The resident size of every renderer that this program started, in MiB.
double RendererMiB()
{
    double total = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Renderers are forked from a zygote, a child of this program, and
        // keep its command line.
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("QtWebEngineProcess")
            || StatusField(pid, "PPid") == QByteArray::number(::getpid()) || !DescendsFromUs(pid))
            continue;
        total += StatusField(pid, "VmRSS").split(' ').value(0).toDouble() / 1024;
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    toolkit::TApplication app(argc, argv);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray request = socket->readAll();
                if (!request.startsWith("GET / "))
                    return; // never answered
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                              + QByteArray::number(kPage.size()) + "\r\nConnection: close\r\n\r\n" + kPage);
                socket->disconnectFromHost();
            });
    });
    auto* form = new TForm2;
    form->StatusBar1->SetPanelText(2, QStringLiteral("x"));
    form->Navigate(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
    form->show();
    QTest::qWait(10000);
    std::printf("open 10 s: %.0f MiB\n", RendererMiB());
    form->close();
    for (const int seconds : {2, 10, 30}) {
        static int waited = 0;
        QTest::qWait((seconds - waited) * 1000);
        waited = seconds;
        std::printf("closed %d s: %.0f MiB\n", seconds, RendererMiB());
    }
    std::fflush(stdout);
    delete form;
    return 0;
}
