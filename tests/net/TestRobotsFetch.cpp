// The request for a host's robots.txt against scripted servers on loopback:
// what each answer makes of it, the redirects it follows within the host and
// no further, and the bounds on a file that is too long or never ends.

#include "net/Global.h"
#include "net/RobotsFetch.h"
#include "support/Bytes.h"
#include "support/QuickLimits.h"
#include "support/ScriptedHttpServer.h"

#include <QTest>

using namespace std::chrono_literals;
using testsupport::AfterAnswer;
using testsupport::BytesOf;
using testsupport::HttpAnswer;
using testsupport::QuickLimits;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

// The `end` column of the answers table is stored and fetched by meta type, so the enumeration is
// declared to Qt here, outside any namespace as the macro requires.
Q_DECLARE_METATYPE(net::RobotsTxtEnd)

namespace {

// 512 KiB, or 524,288 bytes. The bodies in the answers table stay far below it, so `cut` must
// remain false there; hugeFileCut sends twice as much.
constexpr std::size_t kMostBytes = std::size_t {512} << 10;

// Gives the answer as a QByteArray, the type the data tables hold; the tests turn it back into a
// std::string for the server. The body is a view with its own length, so a NUL byte does not end
// it.
QByteArray answer(const char* statusLine, const std::vector<std::string>& headers = {}, std::string_view body = {})
{
    return BytesOf(HttpAnswer(statusLine, headers, body));
}

// `location` goes into the header as it is, so a row can name a bare path or a full address.
QByteArray redirectTo(const std::string& location)
{
    return answer("HTTP/1.1 301 Moved Permanently", {"Location: " + location});
}

// The head of an answer that declares `declared` bytes of body; `sent` of them follow.
std::string declaring(std::size_t declared, std::size_t sent)
{
    // The declared length is independent of what follows: hugeFileCut declares 104,857,600 bytes
    // and sends 1,048,576 of them.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(declared) + "\r\n\r\n"
           + std::string(sent, '#');
}

} // namespace

// QTest runs each slot once per row of the table that its `_data` slot fills. The servers are
// local to the slots, so each row starts with no requests recorded.
class TestRobotsFetch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void nothingSentOffTheHost_data();
    void nothingSentOffTheHost();
    void hugeFileCut();
    void endlessFileBounded();
    void siteOfAddress_data();
    void siteOfAddress();
};

// QTest calls this once before the other slots, so the network setup is done before the first
// fetch.
void TestRobotsFetch::initTestCase() { net::GlobalInit(); }

void TestRobotsFetch::answers_data()
{
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<net::RobotsTxtEnd>("end");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("requests");

    const QByteArray rules = "User-agent: *\nDisallow: /wpis\n";
    // The length must be given, or the constructor would stop at the first NUL, after 14 bytes. It
    // is 14 for the first line, 1 for the NUL, 11 for the rule, then a NUL and a line feed: 28.
    const QByteArray withNul("User-agent: *\n\0Disallow: /\0\n", 28);
    const QByteArray ok = answer("HTTP/1.1 200 OK", {"Content-Type: text/plain"}, rules.toStdString());
    QTest::newRow("200") << QList<QByteArray> {ok} << net::RobotsTxtEnd::Rules << rules << 1;
    QTest::newRow("NUL bytes kept") << QList<QByteArray> {answer("HTTP/1.1 200 OK", {}, withNul.toStdString())}
                                    << net::RobotsTxtEnd::Rules << withNul << 1;
    // An empty file still ends as Rules, with an empty body. Callers must tell it from AllowAll by
    // `end`, not by the body.
    QTest::newRow("empty 200") << QList<QByteArray> {answer("HTTP/1.1 200 OK")} << net::RobotsTxtEnd::Rules
                               << QByteArray() << 1;
    // A refusal in the 4xx range means that nothing is forbidden, and the error page's own text
    // must not come back as rules.
    QTest::newRow("404") << QList<QByteArray> {answer("HTTP/1.1 404 Not Found", {}, "brak")}
                         << net::RobotsTxtEnd::AllowAll << QByteArray() << 1;
    QTest::newRow("403") << QList<QByteArray> {answer("HTTP/1.1 403 Forbidden")} << net::RobotsTxtEnd::AllowAll
                         << QByteArray() << 1;
    // A server error says nothing about the rules, so it must not be taken for permission as a 404
    // is.
    QTest::newRow("500") << QList<QByteArray> {answer("HTTP/1.1 500 Internal Server Error")}
                         << net::RobotsTxtEnd::Unknown << QByteArray() << 1;
    QTest::newRow("503") << QList<QByteArray> {answer("HTTP/1.1 503 Service Unavailable")} << net::RobotsTxtEnd::Unknown
                         << QByteArray() << 1;
    QTest::newRow("no HTTP") << QList<QByteArray> {"to nie jest HTTP\r\n\r\n"} << net::RobotsTxtEnd::Unknown
                             << QByteArray() << 1;
    QTest::newRow("redirect within the host")
        << QList<QByteArray> {redirectTo("/inny-robots.txt"), ok} << net::RobotsTxtEnd::Rules << rules << 2;
    QTest::newRow("redirect, then 404") << QList<QByteArray> {redirectTo("/a"), answer("HTTP/1.1 404 Not Found")}
                                        << net::RobotsTxtEnd::AllowAll << QByteArray() << 2;
    // The same answer five times over. Following the first one leads to the same path again, so it
    // is the number of redirects that ends the chain, not a repeated address.
    QList<QByteArray> five(5, redirectTo("/znowu"));
    // Five redirects and the file itself make six requests, the most that one fetch sends.
    QTest::newRow("five redirects") << (five + QList<QByteArray> {ok}) << net::RobotsTxtEnd::Rules << rules << 6;
    // The sixth redirect is received but not followed: the count stays at six, and the 200 queued
    // behind it is never asked for.
    QTest::newRow("six redirects") << (five + QList<QByteArray> {redirectTo("/znowu"), ok})
                                   << net::RobotsTxtEnd::Unknown << QByteArray() << 6;
    QTest::newRow("redirect naming nothing")
        << QList<QByteArray> {answer("HTTP/1.1 302 Found")} << net::RobotsTxtEnd::Unknown << QByteArray() << 1;
}

void TestRobotsFetch::answers()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(net::RobotsTxtEnd, end);
    QFETCH(QByteArray, body);
    QFETCH(int, requests);

    ScriptedHttpServer server;
    // The answers are queued in the order of the requests they meet, so a redirect stands before
    // the answer it leads to.
    for (const QByteArray& bytes : script)
        server.Append({.bytes = bytes.toStdString()});
    // The address given is that of a page with a path and a query; the last check shows that
    // neither reaches the request line.
    const net::RobotsTxtOutcome outcome
        = net::FetchRobotsTxt(server.Url("/katalog/wpis.php?id=5"), QuickLimits(), kMostBytes);
    QCOMPARE(outcome.end, end);
    QCOMPARE(BytesOf(outcome.body), body);
    QVERIFY(!outcome.cut);
    const auto recorded = server.Requests();
    // The count is compared first because QCOMPARE leaves the function on failure, and
    // `recorded[0]` needs at least one request.
    QCOMPARE(recorded.size(), std::size_t(requests));
    QVERIFY(recorded[0].head.starts_with("GET /robots.txt HTTP/1.1\r\n"));
}

// A server on another port, and another host name for this very server,
// stand for the hosts a hostile directory would send the program to.
void TestRobotsFetch::nothingSentOffTheHost_data()
{
    QTest::addColumn<QByteArray>("location"); // "%1": the other server's address, "%2": this server's port
    QTest::newRow("another port") << QByteArray("%1/robots.txt");
    QTest::newRow("another host name") << QByteArray("http://localhost:%2/robots.txt");
    QTest::newRow("another address") << QByteArray("http://127.0.0.2:%2/robots.txt");
    QTest::newRow("https") << QByteArray("https://127.0.0.1:%2/robots.txt");
    QTest::newRow("file:") << QByteArray("file:///etc/passwd");
}

void TestRobotsFetch::nothingSentOffTheHost()
{
    QFETCH(QByteArray, location);

    // This server would answer with rules, so a redirect followed to it would show both in `end`
    // and in the connection count.
    ScriptedHttpServer other({{.bytes = answer("HTTP/1.1 200 OK", {}, "User-agent: *\nDisallow: /\n").toStdString()}});
    ScriptedHttpServer server;
    // `replace` changes the fetched copy in place. The ports are known only once both servers
    // exist, which is why the table holds placeholders.
    const std::string target
        = location.replace("%1", BytesOf(other.Url(""))).replace("%2", QByteArray::number(server.Port())).toStdString();
    server.Append({.bytes = redirectTo(target).toStdString()});
    // A second request to this server would get rules as well. A redirect followed back to it
    // under another name would then end as Rules, not Unknown.
    server.SetFallback({.bytes = answer("HTTP/1.1 200 OK", {}, "User-agent: *\nDisallow: /\n").toStdString()});

    const net::RobotsTxtOutcome outcome = net::FetchRobotsTxt(server.Url("/wpis/1"), QuickLimits(), kMostBytes);
    QCOMPARE(outcome.end, net::RobotsTxtEnd::Unknown);
    // Connections are counted, not requests, so even one opened and left unused fails the test.
    QCOMPARE(other.ConnectionCount(), std::size_t {0});
    QCOMPARE(server.Requests().size(), std::size_t {1});
}

// 100 MiB declared: what is kept is the limit, and the rest is never read,
// or the held connection would end the call on the read limit instead.
void TestRobotsFetch::hugeFileCut()
{
    // The 1 MiB really sent is twice the limit, so the limit is reached from bytes that arrive,
    // while the declared length is never fulfilled.
    ScriptedHttpServer server(
        {{.bytes = declaring(std::size_t {100} << 20, std::size_t {1} << 20), .after = AfterAnswer::Hold}});
    const net::RobotsTxtOutcome outcome = net::FetchRobotsTxt(server.Url("/"), QuickLimits(), kMostBytes);
    QCOMPARE(outcome.end, net::RobotsTxtEnd::Rules);
    QCOMPARE(outcome.body.size(), kMostBytes);
    // `cut` is what tells a caller that the rules kept may lack their end.
    QVERIFY(outcome.cut);
}

// A file that trickles for ever, within the read limit, ends with the
// exchange's limit: unknown, not blocked.
void TestRobotsFetch::endlessFileBounded()
{
    // One byte every 20 ms keeps each wait short, yet a whole MiB would take over five hours. Only
    // a limit on the exchange as a whole can end this.
    ScriptedHttpServer server({{.bytes = declaring(std::size_t {1} << 20, std::size_t {1} << 20),
                                .trickleBytes = 1,
                                .trickleGap = 20ms,
                                .after = AfterAnswer::Hold}});
    net::ClientSettings limits = QuickLimits();
    // One second lets some fifty bytes through at this pace, far from both the declared length and
    // kMostBytes.
    limits.exchangeTimeout = 1s;
    const net::RobotsTxtOutcome outcome = net::FetchRobotsTxt(server.Url("/"), limits, kMostBytes);
    QCOMPARE(outcome.end, net::RobotsTxtEnd::Unknown);
    // What had arrived by then is dropped, so an incomplete file is not mistaken for rules.
    QVERIFY(outcome.body.empty());
}

void TestRobotsFetch::siteOfAddress_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("site");
    // A site is scheme, host in lower case and port. The port is written even when it is the
    // scheme's own, so that this row and the next give the same text.
    QTest::newRow("own port") << QByteArray("http://Katalog.PL/wpis?id=1") << QByteArray("http://katalog.pl:80");
    QTest::newRow("port written") << QByteArray("http://katalog.pl:80/") << QByteArray("http://katalog.pl:80");
    QTest::newRow("other port") << QByteArray("http://katalog.pl:8080/") << QByteArray("http://katalog.pl:8080");
    QTest::newRow("https") << QByteArray("https://katalog.pl/") << QByteArray("https://katalog.pl:443");
    QTest::newRow("www. is another host")
        << QByteArray("http://www.katalog.pl/") << QByteArray("http://www.katalog.pl:80");
    // Without a scheme and host there is no site, and the result is empty.
    QTest::newRow("no address") << QByteArray("wpis.php") << QByteArray();
}

void TestRobotsFetch::siteOfAddress()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, site);
    QCOMPARE(BytesOf(net::RobotsTxtSite(address.toStdString())), site);
}

QTEST_GUILESS_MAIN(TestRobotsFetch)
#include "TestRobotsFetch.moc"
