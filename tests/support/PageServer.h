#pragma once
// A few fixed pages over plain HTTP/1.1 on loopback, one request a
// connection, for the browser window to load: what a test needs of a web
// server and no more (no keep-alive, no ranges, no chunks).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace testsupport {

class PageServer : public QObject {
public:
    struct Page {
        QByteArray contentType;
        QByteArray body;
    };

    PageServer();

    bool Start();
    void Add(const QByteArray& path, const Page& page) { m_pages.insert(path, page); }
    // A request for `path` gets no answer: its load stays under way.
    void Hold(const QByteArray& path) { m_held.insert(path); }
    // `header` ("Name: value") goes with the answer for `path`.
    void AddHeader(const QByteArray& path, const QByteArray& header) { m_headers.insert(path, header); }
    // How many requests came in for a path beginning with `prefix`.
    qsizetype Requests(const QByteArray& prefix) const;
    // Held requests for `path` whose connection the browser still keeps open.
    qsizetype OpenHeld(const QByteArray& path) const;
    QString Url(const QByteArray& path) const;

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QByteArray, Page> m_pages;
    QSet<QByteArray> m_held;
    QHash<QByteArray, QByteArray> m_headers;
    QList<QByteArray> m_seen;
    QList<std::pair<QByteArray, QPointer<QTcpSocket>>> m_heldSockets;
    QHash<QTcpSocket*, QByteArray> m_requests;
};

} // namespace testsupport
