#include "support/PageServer.h"

#include <QTcpSocket>
#include <algorithm>

namespace testsupport {

PageServer::PageServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

bool PageServer::Start() { return m_server.listen(QHostAddress::LocalHost, 0); }

qsizetype PageServer::Requests(const QByteArray& prefix) const
{
    return std::count_if(m_seen.cbegin(), m_seen.cend(),
                         [&](const QByteArray& path) { return path.startsWith(prefix); });
}

qsizetype PageServer::OpenHeld(const QByteArray& path) const
{
    return std::count_if(m_heldSockets.cbegin(), m_heldSockets.cend(), [&](const auto& held) {
        return held.first == path && held.second && held.second->state() == QAbstractSocket::ConnectedState;
    });
}

QString PageServer::Url(const QByteArray& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromLatin1(path));
}

void PageServer::serve(QTcpSocket* socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
        m_requests.remove(socket);
        m_seen.append(path);
        if (m_held.contains(path)) {
            m_heldSockets.append({path, socket});
            return;
        }
        const auto page = m_pages.constFind(path);
        const bool found = page != m_pages.constEnd();
        const QByteArray body = found ? page->body : QByteArray("nie ma");
        socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") + QByteArray("Content-Type: ")
                      + (found ? page->contentType : QByteArray("text/plain")) + "\r\n"
                      + (m_headers.contains(path) ? m_headers.value(path) + "\r\n" : QByteArray())
                      + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    });
}

} // namespace testsupport
