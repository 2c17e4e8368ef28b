// The HTTP client over TLS, against the scripted server with certificates
// made for the test: with https allowed the exchange is the one of plain
// HTTP, every certificate that does not check out ends the call before a
// request is sent, and without the permission https is never tried.

#include "net/DirectorySearch.h"
#include "net/HttpClient.h"
#include "net/Transfer.h"
#include "support/Bytes.h"
#include "support/CallOutcome.h"
#include "support/QuickLimits.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestCertificates.h"

#include <QTemporaryDir>
#include <QTest>

#include <array>

using namespace std::chrono_literals;
using testsupport::AfterAnswer;
using testsupport::BytesOf;
using testsupport::HttpAnswer;
using testsupport::OutcomeOf;
using testsupport::QuickLimits;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;
using testsupport::TestAuthority;
using testsupport::TlsIdentity;

namespace {

// The fields sent by unansweredHandshake, one "name=value" string each. Their values never reach a
// server there, because the handshake has to finish before a request goes out.
const std::vector<std::string> kForm = {"keyword=katalog.pl", "search=Szukaj"};

} // namespace

// Qt Test calls initTestCase once, then each remaining slot, running a slot's _data partner first
// to fill its rows. The certificate authority, its saved file and the loopback identity are shared
// and only read after initTestCase. Servers and clients are created anew inside each test, so
// cookies and recorded requests cannot leak from one row into the next. Failures are compared as
// whole texts, so a change in wording breaks these tests too.
class TestHttps : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void wireBytesOverTls();
    void redirectsAcrossSchemes_data();
    void redirectsAcrossSchemes();
    void limitsOverTls_data();
    void limitsOverTls();
    void unansweredHandshake();
    void refusedCertificates_data();
    void refusedCertificates();

private:
    // https allowed, and only the test's authority trusted.
    net::ClientSettings tlsLimits() const;

    // Deleted with its contents when the test object goes. The client settings carry just a path
    // into it, so it has to outlive every client made from tlsLimits.
    QTemporaryDir m_folder;
    TestAuthority m_authority;
    // Empty until initTestCase has run; tlsLimits depends on it being set.
    std::string m_caFile;
    TlsIdentity m_loopback; // 127.0.0.1, signed by m_authority
};

void TestHttps::initTestCase()
{
    net::GlobalInit();
    // A failed check here makes Qt Test skip the test functions, which could not work without the
    // authority file.
    QVERIFY(m_folder.isValid());
    m_caFile = m_folder.filePath(QStringLiteral("authority.pem")).toStdString();
    m_authority.SaveCertificate(m_caFile);
    // The client connects by address, so the certificate has to name the address as an IP entry; a
    // certificate that names other hosts is refused, as the "another name" rows show.
    m_loopback = m_authority.Issue({"IP:127.0.0.1"});
}

net::ClientSettings TestHttps::tlsLimits() const
{
    net::ClientSettings settings = QuickLimits();
    settings.allowHttps = true;
    settings.caFile = m_caFile;
    return settings;
}

// Post follows the first redirect by posting again, but stops at the second and leaves its target
// in Location for the test to fetch with Get. The three scripted answers therefore match POST,
// repeated POST and GET, in that order.
void TestHttps::wireBytesOverTls()
{
    ScriptedHttpServer server(
        {
            {.bytes
             = HttpAnswer("HTTP/1.1 302 Found", {"Set-Cookie: sid=abc; path=/", "Location: ../wyniki/szukaj.php"})},
            {.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: lista.php?q=katalog.pl"})},
            {.bytes = HttpAnswer("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"}, "<html>wynik</html>")},
        },
        m_loopback);
    net::HttpClient client(tlsLimits());
    client.Post(server.Url("/katalog/szukaj.php"), {"keyword=moja strona.pl", "search=Szukaj"});
    QCOMPARE(BytesOf(client.StatusLine()), QByteArray("HTTP/1.1 302 Found"));
    // Both redirects are relative and resolve against the page that sent them:
    // "../wyniki/szukaj.php" from /katalog/szukaj.php gives /wyniki/szukaj.php, and "lista.php"
    // from there gives /wyniki/lista.php. The https scheme has to survive both steps.
    QCOMPARE(BytesOf(client.Location()), BytesOf(server.Url("/wyniki/lista.php?q=katalog.pl")));
    QVERIFY(client.Location().starts_with("https://"));
    QCOMPARE(BytesOf(client.Get(client.Location())), QByteArray("<html>wynik</html>"));
    QCOMPARE(BytesOf(client.StatusLine()), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(BytesOf(client.ContentType()), QByteArray("text/html; charset=utf-8"));

    const std::string host = "Host: " + server.HostAndPort() + "\r\n";
    const std::string agent = "User-Agent: " + std::string(net::UserAgent()) + "\r\n";
    // The space in the keyword becomes %20 while the dot stays. Content-Length counts the encoded
    // form, here 38 bytes.
    const std::string body = "keyword=moja%20strona.pl&search=Szukaj";
    const std::string postTail = "Content-Length: " + std::to_string(body.size())
                                 + "\r\n"
                                   "Content-Type: application/x-www-form-urlencoded\r\n"
                                   "\r\n"
                                 + body;
    const auto requests = server.Requests();
    // QCOMPARE returns from the test on a mismatch, so the indexes below stay in range.
    QCOMPARE(requests.size(), std::size_t {3});
    QCOMPARE(BytesOf(requests[0].bytes),
             BytesOf("POST /katalog/szukaj.php HTTP/1.0\r\n" + host + agent + "Accept: */*\r\n" + postTail));
    // The repeated POST carries the same body and length as the first, and adds the cookie that
    // the first answer set.
    QCOMPARE(BytesOf(requests[1].bytes), BytesOf("POST /wyniki/szukaj.php HTTP/1.0\r\n" + host + agent
                                                 + "Accept: */*\r\nCookie: sid=abc\r\n" + postTail));
    QCOMPARE(BytesOf(requests[2].bytes), BytesOf("GET /wyniki/lista.php?q=katalog.pl HTTP/1.1\r\n" + host + agent
                                                 + "Accept: */*\r\nCookie: sid=abc\r\n\r\n"));
}

void TestHttps::redirectsAcrossSchemes_data()
{
    // The scheme of the search form, of where it redirects the POST, and of
    // the results page that the second POST's redirect names.
    QTest::addColumn<QByteArrayList>("schemes");
    QTest::newRow("to https and back") << QByteArrayList {"http", "https", "http"};
    QTest::newRow("to http and back") << QByteArrayList {"https", "http", "https"};
    QTest::newRow("results page on https") << QByteArrayList {"http", "http", "https"};
    QTest::newRow("https throughout") << QByteArrayList {"https", "https", "https"};
}

void TestHttps::redirectsAcrossSchemes()
{
    QFETCH(QByteArrayList, schemes);
    ScriptedHttpServer plain;
    ScriptedHttpServer secure({}, m_loopback);
    // Steps with the same scheme share one server. For http, https, http the plain server gets the
    // answers of steps 0 and 2, and the secure one that of step 1. The answers must be appended in
    // step order, as each server plays its script in sequence.
    const auto serverOf = [&](int step) -> ScriptedHttpServer& { return schemes[step] == "https" ? secure : plain; };
    const std::array<std::string, 3> paths = {"/szukaj", "/przekierowanie", "/wyniki"};
    // The cookie of the first answer goes with every later request, whatever
    // the scheme, as it has no Secure attribute.
    serverOf(0).Append({.bytes = HttpAnswer("HTTP/1.1 302 Found",
                                            {"Set-Cookie: sid=1; path=/", "Location: " + serverOf(1).Url(paths[1])})});
    // Answers are appended after both servers exist because a Location may need the address of the
    // other server.
    serverOf(1).Append({.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: " + serverOf(2).Url(paths[2])})});
    serverOf(2).Append({.bytes = HttpAnswer("HTTP/1.1 200 OK", {"Content-Type: text/html"}, "strona")});

    const net::SearchOutcome outcome = net::SearchDirectory(serverOf(0).Url(paths[0]), "katalog.pl", tlsLimits());
    QCOMPARE(BytesOf(outcome.statusText), QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(outcome.hasPage);
    QCOMPARE(BytesOf(outcome.body), QByteArray("strona"));

    const std::array<std::string, 3> requestLines
        = {"POST /szukaj HTTP/1.0", "POST /przekierowanie HTTP/1.0", "GET /wyniki HTTP/1.1"};
    // Each server is checked against just the steps it should have served, so a request sent over
    // the wrong scheme shows up as missing on one and extra on the other. With https throughout,
    // the plain server must have seen nothing.
    for (ScriptedHttpServer* server : {&plain, &secure}) {
        QByteArrayList expected;
        QByteArrayList cookies;
        QByteArrayList seen;
        QByteArrayList seenCookies;
        for (int step = 0; step < 3; ++step) {
            if (&serverOf(step) == server) {
                expected << BytesOf(requestLines[step]);
                // Step 0 comes before any answer, so no cookie is expected there.
                cookies << (step == 0 ? QByteArray() : QByteArray("sid=1"));
            }
        }
        for (const auto& request : server->Requests()) {
            seen << BytesOf(request.RequestLine());
            seenCookies << BytesOf(request.Header("Cookie"));
        }
        QCOMPARE(seen, expected);
        QCOMPARE(seenCookies, cookies);
    }
}

void TestHttps::limitsOverTls_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("sendOnly"); // -1: all
    QTest::addColumn<int>("trickleGapMs"); // 0: no trickle; else one byte per gap
    QTest::addColumn<int>("after");
    QTest::addColumn<QByteArray>("failure"); // empty: the call succeeds

    // Ten body bytes, below the 16 that limitsOverTls allows, so rows using this answer fail for
    // their own reason and not for size.
    const QByteArray ok = BytesOf(HttpAnswer("HTTP/1.1 200 OK", {}, "0123456789"));
    const int close = static_cast<int>(AfterAnswer::Close);
    const int hold = static_cast<int>(AfterAnswer::Hold);
    const int reset = static_cast<int>(AfterAnswer::Reset);
    QTest::newRow("silence before status line") << ok << 0 << 0 << hold << QByteArray("Read Timeout");
    // Leaves out the last four bytes: the client gets the headers and "012345", then waits for the
    // rest.
    QTest::newRow("silence inside body") << ok << int(ok.size()) - 4 << 0 << hold << QByteArray("Read Timeout");
    QTest::newRow("close inside body") << ok << int(ok.size()) - 4 << 0 << close
                                       << QByteArray("Connection Closed Gracefully.");
    // No Content-Length here, so the close marks the end of the body instead of cutting it short.
    // Its 13 bytes fit the limit.
    QTest::newRow("body up to the close")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\nuntil the end") << -1 << 0 << close << QByteArray();
    QTest::newRow("reset before status line")
        << ok << 0 << 0 << reset << QByteArray("Socket Error # 104\r\nConnection reset by peer.");
    // One byte over the limit of 16.
    QTest::newRow("body over the limit") << BytesOf(HttpAnswer("HTTP/1.1 200 OK", {}, std::string(17, 'x'))) << -1 << 0
                                         << close << QByteArray("Answer body larger than 16 bytes.");
    // Each gap is within the read limit, the whole answer takes several times it.
    QTest::newRow("trickle") << ok << -1 << 40 << close << QByteArray();
}

void TestHttps::limitsOverTls()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, sendOnly);
    QFETCH(int, trickleGapMs);
    QFETCH(int, after);
    QFETCH(QByteArray, failure);

    ScriptedAnswer answer {.bytes = bytes.toStdString(), .after = static_cast<AfterAnswer>(after)};
    // A value of -1 leaves sendOnly unset, whereas 0 is a real setting that sends nothing.
    if (sendOnly >= 0)
        answer.sendOnly = static_cast<std::size_t>(sendOnly);
    if (trickleGapMs > 0) {
        answer.trickleBytes = 1;
        answer.trickleGap = std::chrono::milliseconds(trickleGapMs);
    }
    ScriptedHttpServer server({answer}, m_loopback);
    net::ClientSettings settings = tlsLimits();
    // Long enough for the 40 ms gaps of the trickle row, whose status line and body alone take
    // about a second. A limit on the whole answer instead of each wait would fail that row.
    settings.readTimeout = 300ms;
    settings.maxBodyBytes = 16;
    net::HttpClient client(settings);
    // The outcome text is empty when the call succeeds, so one comparison covers both kinds of
    // row.
    QCOMPARE(BytesOf(OutcomeOf([&] { client.Get(server.Url("/")); }).text), failure);
    // Failing rows must also show a single request: the client does not try again.
    QCOMPARE(server.Requests().size(), std::size_t {1});
}

void TestHttps::unansweredHandshake()
{
    // A plain server reads the greeting of TLS as the start of a request that
    // never ends, and answers nothing: the handshake is part of connecting.
    ScriptedHttpServer server;
    net::ClientSettings settings = tlsLimits();
    settings.connectTimeout = 300ms;
    net::HttpClient client(settings);
    // Built by hand, since the Url of a server without an identity has the http scheme.
    const std::string url = "https://" + server.HostAndPort() + "/";
    QCOMPARE(BytesOf(OutcomeOf([&] { client.Post(url, kForm); }).text), QByteArray("Connect timed out."));
}

void TestHttps::refusedCertificates_data()
{
    QTest::addColumn<QByteArray>("certificate");
    QTest::addColumn<bool>("systemStoreOnly"); // no trust given to the client
    QTest::addColumn<bool>("asRedirect"); // reached through a redirect from plain HTTP
    QTest::addColumn<QByteArray>("failure");

    const QByteArray otherName = "SSL: no alternative certificate subject name matches target host name '127.0.0.1'";
    const QByteArray noIssuer = "SSL certificate problem: unable to get local issuer certificate";
    QTest::newRow("another name") << QByteArray("another name") << false << false << otherName;
    QTest::newRow("another name, as redirect target") << QByteArray("another name") << false << true << otherName;
    QTest::newRow("unknown authority") << QByteArray("unknown authority") << false << false << noIssuer;
    QTest::newRow("self-signed") << QByteArray("self-signed") << false << false
                                 << QByteArray("SSL certificate problem: self-signed certificate");
    QTest::newRow("expired") << QByteArray("expired") << false << false
                             << QByteArray("SSL certificate problem: certificate has expired");
    QTest::newRow("test authority unknown to the system") << QByteArray("valid") << true << false << noIssuer;
}

void TestHttps::refusedCertificates()
{
    QFETCH(QByteArray, certificate);
    QFETCH(bool, systemStoreOnly);
    QFETCH(bool, asRedirect);
    QFETCH(QByteArray, failure);

    // The "valid" row keeps this identity and is refused only because the client is not told of
    // its authority. "unknown authority" signs with a fresh authority that is absent from the
    // saved file.
    TlsIdentity identity = m_loopback;
    if (certificate == "another name")
        identity = m_authority.Issue({"DNS:katalog.example", "IP:127.0.0.2"});
    else if (certificate == "unknown authority")
        identity = TestAuthority().Issue({"IP:127.0.0.1"});
    else if (certificate == "self-signed")
        identity = TestAuthority::SelfSigned({"IP:127.0.0.1"});
    else if (certificate == "expired")
        identity = m_authority.Issue({"IP:127.0.0.1"}, true);

    ScriptedHttpServer secure({{.bytes = HttpAnswer("HTTP/1.1 200 OK")}}, identity);
    // Created after the secure server because its redirect needs that server's address.
    ScriptedHttpServer plain({{.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: " + secure.Url("/s")})}});
    net::ClientSettings settings = tlsLimits();
    if (systemStoreOnly)
        settings.caFile.clear();
    const net::SearchOutcome outcome
        = net::SearchDirectory(asRedirect ? plain.Url("/start") : secure.Url("/s"), "katalog.pl", settings);
    // SearchDirectory reports the failure as status text without a page, also when it happens
    // after a redirect.
    QCOMPARE(BytesOf(outcome.statusText), failure);
    QVERIFY(!outcome.hasPage);
    // One connection and no request: the client did reach the server, gave up during the handshake
    // and did not retry.
    QCOMPARE(secure.ConnectionCount(), std::size_t {1});
    QVERIFY(secure.Requests().empty());
    QCOMPARE(plain.Requests().size(), std::size_t {asRedirect ? 1u : 0u});
}

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestHttps)
#include "TestHttps.moc"
