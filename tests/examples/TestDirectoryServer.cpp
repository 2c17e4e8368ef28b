// Smoke test of the loopback directory server in examples/: the search flow a
// directory must offer, spoken over a raw socket, and the telling answer of
// fault directories that the reliability tests rely on.
#include "directory-server/DirectoryServerProcess.h"
#include "directory-server/FaultCatalogue.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTest>

namespace {

struct Answer {
    QByteArray statusLine;
    QList<QPair<QByteArray, QByteArray>> fields;
    QByteArray body;

    QByteArray field(const QByteArray& lowerName) const
    {
        for (const auto& [name, value] : fields)
            if (name.toLower() == lowerName)
                return value;
        return {};
    }
};

const QByteArray form = "keyword=example.pl&search=Szukaj";

QByteArray postRequest(const QByteArray& path, const QByteArray& cookie)
{
    QByteArray request = "POST " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (!cookie.isEmpty())
        request += "Cookie: " + cookie + "\r\n";
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(form.size())
               + "\r\n\r\n" + form;
    return request;
}

// HTTP/1.1 without "Connection: close", as the checker sends it: the answer
// must be delimited by its Content-Length.
QByteArray getRequest(const QByteArray& path, const QByteArray& cookie)
{
    QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!cookie.isEmpty())
        request += "Cookie: " + cookie + "\r\n";
    return request + "\r\n";
}

} // namespace

class TestDirectoryServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchFlow_data();
    void searchFlow();
    void faultAnswer_data();
    void faultAnswer();
    void blockingAnswersAskForNoRetry_data();
    void blockingAnswersAskForNoRetry();
    void searchTooSoonIsToldToWait();
    void secondConcurrentRequestFails();
    void overviewNamesEveryDirectory();
    void redirectScript_data();
    void redirectScript();
    void farmWithoutSessions();

private:
    static Answer exchange(const QByteArray& request, quint16 port);
    Answer exchange(const QByteArray& request) const { return exchange(request, m_port.toUShort()); }

    DirectoryServerProcess m_server;
    QByteArray m_port;
};

void TestDirectoryServer::initTestCase()
{
    QVERIFY(m_server.Start());
    m_port = QByteArray::number(m_server.Port());
}

void TestDirectoryServer::cleanupTestCase()
{
    // SIGTERM ends the server cleanly, with exit code 0.
    QVERIFY(m_server.Stop());
}

Answer TestDirectoryServer::exchange(const QByteArray& request, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(request);
    QByteArray data;
    for (;;) {
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const auto length
                = QRegularExpression(R"(\r\nContent-Length: (\d+)\r\n)", QRegularExpression::CaseInsensitiveOption)
                      .match(QString::fromLatin1(data.left(headEnd + 2)));
            if (length.hasMatch() && data.size() >= headEnd + 4 + length.captured(1).toLongLong())
                break;
        }
        if (!socket.waitForReadyRead(10000))
            break;
        data += socket.readAll();
    }
    data += socket.readAll();

    Answer answer;
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = data.left(headEnd < 0 ? data.size() : headEnd).split('\n');
    answer.statusLine = lines.value(0).trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            answer.fields.append({lines[i].left(colon), lines[i].mid(colon + 1).trimmed()});
    }
    if (headEnd >= 0)
        answer.body = data.mid(headEnd + 4);
    return answer;
}

void TestDirectoryServer::searchFlow_data()
{
    QTest::addColumn<QByteArray>("dir");
    QTest::addColumn<bool>("lists");
    QTest::newRow("jest- lists every domain") << QByteArray("jest-smoke") << true;
    QTest::newRow("nie- lists none") << QByteArray("nie-smoke") << false;
    // The documented hash rule, on one domain that katalog1 lists and katalog2 does not.
    QTest::newRow("hash rule, listed") << QByteArray("katalog1") << true;
    QTest::newRow("hash rule, not listed") << QByteArray("katalog2") << false;
}

void TestDirectoryServer::searchFlow()
{
    QFETCH(QByteArray, dir);
    QFETCH(bool, lists);

    const Answer search = exchange(postRequest("/" + dir, {}));
    QCOMPARE(search.statusLine, QByteArray("HTTP/1.1 302 Found"));
    QCOMPARE(search.field("location"), "/" + dir + "/szukaj.php");
    const QByteArray setCookie = search.field("set-cookie");
    QVERIFY2(setCookie.startsWith("sesja=") && setCookie.contains("; path=/" + dir), setCookie);
    const QByteArray cookie = setCookie.left(setCookie.indexOf(';'));

    const Answer refine = exchange(postRequest("/" + dir + "/szukaj.php", cookie));
    QCOMPARE(refine.statusLine, QByteArray("HTTP/1.1 302 Found"));
    QCOMPARE(refine.field("location"), QByteArray("wyniki.php?q=example.pl"));

    const QByteArray resultsPath = "/" + dir + "/wyniki.php?q=example.pl";
    const Answer results = exchange(getRequest(resultsPath, cookie));
    QCOMPARE(results.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(results.field("content-type"), QByteArray("text/html; charset=utf-8"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(results.body);
    QVERIFY(!utf8.hasError());
    QVERIFY(text.contains(QStringLiteral("Wyniki wyszukiwania")));
    QCOMPARE(text.contains(QStringLiteral("brak danych")), !lists);
    const QString entry = QStringLiteral("<h2><a href=\"http://127.0.0.1:%1/%2/wpis/")
                              .arg(QString::fromLatin1(m_port), QString::fromLatin1(dir));
    QCOMPARE(text.contains(entry), lists);
    if (lists) {
        // The entry's own page links to the site that it was found for.
        const QRegularExpressionMatch link
            = QRegularExpression(QStringLiteral("<h2><a href=\"http://127\\.0\\.0\\.1:\\d+(/[^\"]+)\"")).match(text);
        QVERIFY(link.hasMatch());
        QVERIFY2(link.captured(1).endsWith(QStringLiteral(",example.pl.html")), qPrintable(link.captured(1)));
        const Answer page = exchange(getRequest(link.captured(1).toLatin1(), {}));
        QCOMPARE(page.statusLine, QByteArray("HTTP/1.1 200 OK"));
        QVERIFY(page.body.contains("<a href=\"http://example.pl/\">example.pl</a>"));
    }

    const Answer stranger = exchange(getRequest(resultsPath, {}));
    QCOMPARE(stranger.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(!stranger.body.contains("Wyniki wyszukiwania"));
}

void TestDirectoryServer::faultAnswer_data()
{
    QTest::addColumn<QByteArray>("dir");
    QTest::addColumn<bool>("results"); // the results page, else the first POST
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("fieldStart");
    const QByteArray found = "HTTP/1.1 302 Found";
    const QByteArray location = "location";
    QTest::newRow("500") << QByteArray("blad-500-post") << false << QByteArray("HTTP/1.1 500 Internal Server Error")
                         << location << QByteArray();
    QTest::newRow("304") << QByteArray("blad-304") << false << QByteArray("HTTP/1.1 304 Not Modified") << location
                         << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("blad-nie-http") << false << QByteArray("HELLO WORLD") << location
                              << QByteArray();
    QTest::newRow("reset") << QByteArray("blad-reset") << false << QByteArray() << location << QByteArray();
    QTest::newRow("interim") << QByteArray("blad-100") << false << QByteArray("HTTP/1.1 100 Continue") << location
                             << QByteArray();
    QTest::newRow("https") << QByteArray("blad-https-2") << false << found << location
                           << QByteArray("https://127.0.0.1:");
    QTest::newRow("loop") << QByteArray("blad-petla") << false << found << location << QByteArray("/blad-petla");
    QTest::newRow("user and password") << QByteArray("blad-haslo") << false << found << location
                                       << QByteArray("http://uzytkownik:haslo@127.0.0.1:");
    QTest::newRow("header line over 100 KiB") << QByteArray("blad-naglowek") << false << found
                                              << QByteArray("x-wypelnienie") << QByteArray(qsizetype {100} * 1024, 'w');
    QTest::newRow("markup in the status line")
        << QByteArray("blad-znaczniki") << true
        << QByteArray(dirserver::kMarkupStatusLine.data(), qsizetype(dirserver::kMarkupStatusLine.size())) << location
        << QByteArray();
    QTest::newRow("502") << QByteArray("blad-502") << false << QByteArray("HTTP/1.1 502 Bad Gateway") << location
                         << QByteArray();
    QTest::newRow("401") << QByteArray("blad-401") << false << QByteArray("HTTP/1.1 401 Unauthorized")
                         << QByteArray("www-authenticate") << QByteArray("Basic realm=");
    QTest::newRow("challenge page") << QByteArray("blad-wyzwanie") << false << QByteArray("HTTP/1.1 403 Forbidden")
                                    << QByteArray("content-type") << QByteArray("text/html");
    QTest::newRow("moved to another host")
        << QByteArray("blad-przeniesiony") << false << QByteArray("HTTP/1.1 301 Moved Permanently") << location
        << QByteArray("http://127.0.0.2:");
    QTest::newRow("parked, at the results address")
        << QByteArray("blad-parking") << true << QByteArray("HTTP/1.1 200 OK") << QByteArray("content-type")
        << QByteArray("text/html");
    QTest::newRow("EBCDIC") << QByteArray("blad-ebcdic") << true << QByteArray("HTTP/1.1 200 OK")
                            << QByteArray("content-type") << QByteArray("text/html; charset=IBM037");
}

void TestDirectoryServer::faultAnswer()
{
    QFETCH(QByteArray, dir);
    QFETCH(bool, results);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, fieldStart);

    const Answer answer
        = exchange(results ? getRequest("/" + dir + "/wyniki.php?q=example.pl", {}) : postRequest("/" + dir, {}));
    QCOMPARE(answer.statusLine, statusLine);
    QVERIFY2(answer.field(field).startsWith(fieldStart), answer.field(field).left(200));
}

void TestDirectoryServer::blockingAnswersAskForNoRetry_data()
{
    QTest::addColumn<QByteArray>("dir");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::newRow("503") << QByteArray("blad-503") << QByteArray("HTTP/1.1 503 Service Unavailable");
    QTest::newRow("429") << QByteArray("blad-429") << QByteArray("HTTP/1.1 429 Too Many Requests");
    QTest::newRow("403") << QByteArray("blad-403") << QByteArray("HTTP/1.1 403 Forbidden");
}

// Without Retry-After these directories give a polite client no reason to
// come back: they stand for the directories that stopped working. Every
// address of them answers alike.
void TestDirectoryServer::blockingAnswersAskForNoRetry()
{
    QFETCH(QByteArray, dir);
    QFETCH(QByteArray, statusLine);

    for (const QByteArray& request : {postRequest("/" + dir, {}), getRequest("/" + dir + "/wyniki.php?q=a.pl", {})}) {
        const Answer answer = exchange(request);
        QCOMPARE(answer.statusLine, statusLine);
        QCOMPARE(answer.field("retry-after"), QByteArray());
        QVERIFY(answer.field("location").isEmpty());
    }
}

// The second of two searches in a row comes sooner than the directory's
// interval and is told how long to wait; the rest of the flow is untouched.
void TestDirectoryServer::searchTooSoonIsToldToWait()
{
    const QByteArray dir = "blad-tempo-smoke";
    const Answer first = exchange(postRequest("/" + dir, {}));
    QCOMPARE(first.statusLine, QByteArray("HTTP/1.1 302 Found"));
    const Answer second = exchange(postRequest("/" + dir, {}));
    QCOMPARE(second.statusLine, QByteArray("HTTP/1.1 429 Too Many Requests"));
    QCOMPARE(second.field("retry-after"), QByteArray::number(dirserver::kSearchIntervalSeconds));
    const QByteArray cookie = first.field("set-cookie").left(first.field("set-cookie").indexOf(';'));
    QCOMPARE(exchange(postRequest("/" + dir + "/szukaj.php", cookie)).statusLine, QByteArray("HTTP/1.1 302 Found"));
    // Another directory of the kind keeps its own interval.
    QCOMPARE(exchange(postRequest("/" + dir + "-2", {})).statusLine, QByteArray("HTTP/1.1 302 Found"));
}

// While the first search's answer is held back, a second request to the
// same directory fails; once the first has ended, the directory answers.
void TestDirectoryServer::secondConcurrentRequestFails()
{
    const QByteArray dir = "blad-jedno-polaczenie-smoke";
    QTcpSocket first;
    first.connectToHost(QStringLiteral("127.0.0.1"), m_port.toUShort());
    QVERIFY(first.waitForConnected(10000));
    first.write(postRequest("/" + dir, {}));
    QVERIFY(first.waitForBytesWritten(10000));

    const Answer second = exchange(postRequest("/" + dir, {}));
    QCOMPARE(second.statusLine, QByteArray("HTTP/1.1 503 Service Unavailable"));
    QCOMPARE(second.field("retry-after"), QByteArray());

    // HTTP/1.0: the server ends the connection after its answer.
    QVERIFY(first.state() == QAbstractSocket::UnconnectedState || first.waitForDisconnected(10000));
    QVERIFY(first.readAll().startsWith("HTTP/1.1 302 Found\r\n"));
    QCOMPARE(exchange(postRequest("/" + dir, {})).statusLine, QByteArray("HTTP/1.1 302 Found"));
}

// The overview is where a demo user learns which directory does what, and
// what Trawlik should show for it.
void TestDirectoryServer::overviewNamesEveryDirectory()
{
    const Answer overview = exchange(getRequest("/", {}));
    QCOMPARE(overview.statusLine, QByteArray("HTTP/1.1 200 OK"));
    for (const dirserver::FaultDirectory& fault : dirserver::kFaultDirectories)
        QVERIFY2(overview.body.contains("<code>" + QByteArray(fault.name.data(), qsizetype(fault.name.size()))),
                 fault.name.data());
    for (const dirserver::EntryPageDirectory& entry : dirserver::kEntryPageDirectories) {
        const QByteArray name(entry.name.data(), qsizetype(entry.name.size()));
        const QByteArray outcome(entry.outcome.data(), qsizetype(entry.outcome.size()));
        QVERIFY2(overview.body.contains("<code>" + name + "</code></a> "), name);
        QVERIFY2(overview.body.contains(" → " + outcome + "</li>"), name);
    }
}

void TestDirectoryServer::redirectScript_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("location");
    QTest::newRow("a host name") << QByteArray("url=example.pl") << QByteArray("HTTP/1.1 302 Found")
                                 << QByteArray("http://example.pl/");
    QTest::newRow("line breaks") << QByteArray("url=example.pl%0D%0ASet-Cookie:%20x=1")
                                 << QByteArray("HTTP/1.1 404 Not Found") << QByteArray();
    QTest::newRow("a path") << QByteArray("url=example.pl/a") << QByteArray("HTTP/1.1 404 Not Found") << QByteArray();
    QTest::newRow("no value") << QByteArray("url=") << QByteArray("HTTP/1.1 404 Not Found") << QByteArray();
}

// Every directory's out.php, the redirect script that many real directories
// link their entries through: a decoded value must not reach the head of
// the answer.
void TestDirectoryServer::redirectScript()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, location);

    const Answer answer = exchange(getRequest("/katalog1/out.php?" + query, {}));
    QCOMPARE(answer.statusLine, statusLine);
    QCOMPARE(answer.field("location"), location);
    QVERIFY(answer.field("set-cookie").isEmpty());
}

// A client without a cookie jar still gets the results page; the cookie is
// set all the same. With --close, no answer keeps its connection.
void TestDirectoryServer::farmWithoutSessions()
{
    DirectoryServerProcess open;
    QVERIFY(open.Start({QStringLiteral("--no-session"), QStringLiteral("--close")}));
    const auto port = static_cast<quint16>(open.Port());
    const Answer search = exchange(postRequest("/jest-otwarty", {}), port);
    QVERIFY(search.field("set-cookie").startsWith("sesja="));
    const Answer refine = exchange(postRequest("/jest-otwarty/szukaj.php", {}), port);
    QCOMPARE(refine.field("location"), QByteArray("wyniki.php?q=example.pl"));
    const Answer results = exchange(getRequest("/jest-otwarty/wyniki.php?q=example.pl", {}), port);
    QCOMPARE(results.statusLine, QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(results.body.contains("Wyniki wyszukiwania"));
    QCOMPARE(results.field("connection"), QByteArray("close"));
    QCOMPARE(exchange(getRequest("/jest-otwarty/wyniki.php?q=example.pl", {})).field("connection"),
             QByteArray("keep-alive"));
    QVERIFY(open.Stop());
}

QTEST_GUILESS_MAIN(TestDirectoryServer)
#include "TestDirectoryServer.moc"
