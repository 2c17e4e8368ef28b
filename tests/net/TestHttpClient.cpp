// The HTTP client against a scripted server on loopback: the bytes on the
// wire, the redirect rule, and every failure text. The pure rules it follows
// have programs of their own (TestFormBody, TestUrl, TestAnswerHead).

#include "net/BodyBudget.h"
#include "net/HttpClient.h"
#include "net/Transfer.h"
#include "support/Bytes.h"
#include "support/CallOutcome.h"
#include "support/QuickLimits.h"
#include "support/ScriptedHttpServer.h"

#include <curl/curl.h>

#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;
using testsupport::AfterAnswer;
using testsupport::BytesOf;
using testsupport::CallEnd;
using testsupport::HttpAnswer;
using testsupport::OutcomeOf;
using testsupport::QuickLimits;
using testsupport::RefusingPort;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;
using testsupport::UnansweredPort;

namespace {

// While it lives, the process can open no further descriptor: the soft limit
// is lowered and every free number below it taken.
class DescriptorsUsedUp {
public:
    // Opens /dev/null until the system refuses, keeping each descriptor for the destructor to
    // close.
    DescriptorsUsedUp()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        // Taking the smaller value never raises the soft limit, and 256 keeps the loop below short
        // even where the usual limit is very high.
        lowered.rlim_cur = std::min<rlim_t>(m_saved.rlim_cur, 256);
        setrlimit(RLIMIT_NOFILE, &lowered);
        // The loop ends on the first failed open, and its body runs only after a successful one.
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_taken.push_back(fd);
        // Must directly follow the loop: errno still belongs to the failed open, and any further
        // library call could overwrite it.
        m_errorNumber = errno;
    }
    // Gives back both the descriptors and the limit, since later tests in the same process need
    // sockets of their own.
    ~DescriptorsUsedUp()
    {
        for (int fd : m_taken)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    // A copy would close the same descriptors a second time, by then perhaps owned by someone
    // else.
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;
    // Why the last open failed: EMFILE when the table is full.
    int ErrorNumber() const { return m_errorNumber; }

private:
    // The limits as found, written back unchanged by the destructor.
    rlimit m_saved {};
    std::vector<int> m_taken;
    int m_errorNumber = 0;
};

// The form that the POST tests send. It and kFormBody describe the same request, so a change to
// one needs the same change in the other.
const std::vector<std::string> kForm = {"keyword=katalog.pl", "search=Szukaj"};
// kForm as it appears on the wire, 32 bytes long. The Content-Length expected in
// credentialsNeverSent is computed from this text.
constexpr std::string_view kFormBody = "keyword=katalog.pl&search=Szukaj";

} // namespace

// Most tests script a server's answers, run a call through OutcomeOf, which turns an exception
// into a CallEnd with an empty text on success, and then compare that text with the requests the
// server saw. Qt Test runs the slots in the order they are declared, and all of them share one
// process, so environment variables, descriptor limits and the abort state carry over unless a
// test restores them.
class TestHttpClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void requestLine_data();
    void requestLine();
    void postRedirectRule_data();
    void postRedirectRule();
    void getBody_data();
    void getBody();
    void cookiesStayWithTheirClient();
    void proxyEnvironmentIgnored();
    void credentialsNeverSent_data();
    void credentialsNeverSent();

    void httpsSendsNothing_data();
    void httpsSendsNothing();
    void notAnHttpAddressSendsNothing_data();
    void notAnHttpAddressSendsNothing();
    void transportFailures_data();
    void transportFailures();
    void connectTimeout();
    void defaultLimits();
    void refusedConnection();
    void outOfDescriptors();
    void longHead_data();
    void longHead();
    void bodyLimit_data();
    void bodyLimit();
    void bodyBudget_data();
    void bodyBudget();
    void bodiesWaitingForEachOther_data();
    void bodiesWaitingForEachOther();
    void oneDeadlineForTheExchange_data();
    void oneDeadlineForTheExchange();
    void failureWording_data();
    void failureWording();

    // Aborting is for good, so this must stay the last test.
    void abortAllEndsRunningAndLaterCalls();
};

// Qt Test calls this slot once before all the others, so the library is set up before the first
// client exists.
void TestHttpClient::initTestCase() { net::GlobalInit(); }

// Rows give what follows the host in the address and the exact request line it must produce.
void TestHttpClient::requestLine_data()
{
    QTest::addColumn<QByteArray>("pathAndQuery");
    QTest::addColumn<QByteArray>("expected");
    // An address that ends after the port still asks for "/", since a request line cannot have an
    // empty target.
    QTest::newRow("no path") << QByteArray("") << QByteArray("POST / HTTP/1.0");
    QTest::newRow("path and query") << QByteArray("/a/szukaj.php?k=1&l=2")
                                    << QByteArray("POST /a/szukaj.php?k=1&l=2 HTTP/1.0");
    // The ".." removes "a" and the "." disappears, so /a/../b/./c becomes /b/c before it is sent.
    QTest::newRow("dot segments") << QByteArray("/a/../b/./c") << QByteArray("POST /b/c HTTP/1.0");
    QTest::newRow("fragment dropped") << QByteArray("/x#wyniki") << QByteArray("POST /x HTTP/1.0");
    // The escape is written in lower case here, %b9, while the form body encoder writes capitals
    // such as %B9. The two come from different code and are compared byte for byte.
    QTest::newRow("blank and high byte encoded")
        << QByteArray("/moja strona/\xB9") << QByteArray("POST /moja%20strona/%b9 HTTP/1.0");
}

void TestHttpClient::requestLine()
{
    QFETCH(QByteArray, pathAndQuery);
    QFETCH(QByteArray, expected);
    // The server answers as HTTP/1.1, yet the expected request lines say HTTP/1.0: the version of
    // a POST does not depend on the answer.
    ScriptedHttpServer server({{.bytes = HttpAnswer("HTTP/1.1 200 OK")}});
    net::HttpClient client(QuickLimits());
    client.Post(server.Url(pathAndQuery.toStdString()), kForm);
    const auto requests = server.Requests();
    // QCOMPARE returns from the test on a mismatch, so this check also guards the index below.
    QCOMPARE(requests.size(), std::size_t {1});
    QCOMPARE(BytesOf(requests[0].RequestLine()), expected);
}

// The rule in these rows: a first answer with a Location is followed once, again as a POST with
// the same body. The second answer ends the call whatever it is, and a redirect there counts as
// success, with its target left in Location(). An error status fails with its own status line as
// the text.
void TestHttpClient::postRedirectRule_data()
{
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<QByteArrayList>("requestLines");
    QTest::addColumn<QByteArray>("failure"); // empty: the call succeeds
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("location"); // path on the server, empty: none

    // Builds a whole answer as bytes. The body is there to show that a POST does not depend on it,
    // and leaving out the second argument gives an answer without a Location header.
    const auto answer = [](const char* status, const char* location = nullptr) {
        std::vector<std::string> headers;
        if (location != nullptr)
            headers.push_back(std::string("Location: ") + location);
        return BytesOf(HttpAnswer(status, headers, "ignored body"));
    };
    const QByteArray first = "POST /s HTTP/1.0";
    const QByteArray second = "POST /l1 HTTP/1.0";

    QTest::newRow("200 at once") << QByteArrayList {answer("HTTP/1.1 200 OK")} << QByteArrayList {first} << QByteArray()
                                 << QByteArray("HTTP/1.1 200 OK") << QByteArray();
    QTest::newRow("302 then 200") << QByteArrayList {answer("HTTP/1.1 302 Found", "/l1"), answer("HTTP/1.1 200 OK")}
                                  << QByteArrayList {first, second} << QByteArray() << QByteArray("HTTP/1.1 200 OK")
                                  << QByteArray();
    // Only two requests are expected although /l2 is offered: the caller reads that target from
    // Location() and decides what to do with it.
    QTest::newRow("302 then 302 is final")
        << QByteArrayList {answer("HTTP/1.1 302 Found", "/l1"), answer("HTTP/1.1 302 Found", "/l2")}
        << QByteArrayList {first, second} << QByteArray() << QByteArray("HTTP/1.1 302 Found") << QByteArray("/l2");
    // The limit of one followed redirect holds for the other redirect codes as well, not just for
    // 302.
    for (const char* status :
         {"HTTP/1.1 301 Moved Permanently", "HTTP/1.1 303 See Other", "HTTP/1.1 307 Temporary Redirect"}) {
        QTest::addRow("302 then %s", status)
            << QByteArrayList {answer("HTTP/1.1 302 Found", "/l1"), answer(status, "/l2")}
            << QByteArrayList {first, second} << QByteArray() << QByteArray(status) << QByteArray("/l2");
    }
    // Left to itself libcurl turns a POST into a GET after a 301, so this row would break if
    // redirects were handed over to its default handling.
    QTest::newRow("301 followed as POST")
        << QByteArrayList {answer("HTTP/1.0 301 Moved", "/l1"), answer("HTTP/1.0 200 OK")}
        << QByteArrayList {first, second} << QByteArray() << QByteArray("HTTP/1.0 200 OK") << QByteArray();
    // The Location header decides, not the code. The final answer has none, so Location() must be
    // empty and not still hold /l1 from the first answer.
    QTest::newRow("200 with Location is a redirect")
        << QByteArrayList {answer("HTTP/1.1 200 OK", "/l1"), answer("HTTP/1.1 200 OK")}
        << QByteArrayList {first, second} << QByteArray() << QByteArray("HTTP/1.1 200 OK") << QByteArray();
    // A 3xx answer with nowhere to go is no failure: the call succeeds with an empty Location().
    QTest::newRow("300 without Location ends the call")
        << QByteArrayList {answer("HTTP/1.1 300 Multiple Choices")} << QByteArrayList {first} << QByteArray()
        << QByteArray("HTTP/1.1 300 Multiple Choices") << QByteArray();
    // Unlike the 300 above, 304 counts as a failure although it is in the 3xx range too.
    QTest::newRow("304 fails") << QByteArrayList {answer("HTTP/1.1 304 Not Modified")} << QByteArrayList {first}
                               << QByteArray("HTTP/1.1 304 Not Modified") << QByteArray("HTTP/1.1 304 Not Modified")
                               << QByteArray();
    // The failure and the status line come from the second answer; nothing of the 302 remains
    // visible.
    QTest::newRow("302 then 404 fails") << QByteArrayList {answer("HTTP/1.1 302 Found", "/l1"),
                                                           answer("HTTP/1.1 404 Not Found")}
                                        << QByteArrayList {first, second} << QByteArray("HTTP/1.1 404 Not Found")
                                        << QByteArray("HTTP/1.1 404 Not Found") << QByteArray();
    // 401 and 407 must fail at once: a single request line is expected, so no second try with
    // credentials takes place.
    for (const char* status : {"HTTP/1.1 401 Unauthorized", "HTTP/1.1 407 Proxy Authentication Required",
                               "HTTP/1.1 500 Internal Server Error"}) {
        QTest::addRow("%s fails", status) << QByteArrayList {answer(status)} << QByteArrayList {first}
                                          << QByteArray(status) << QByteArray(status) << QByteArray();
    }
    // "200x" starts with a good number, so a parser that stops at the first character that is no
    // digit would accept it.
    QTest::newRow("code that is not a number fails")
        << QByteArrayList {answer("HTTP/1.1 200x OK")} << QByteArrayList {first} << QByteArray("HTTP/1.1 200x OK")
        << QByteArray("HTTP/1.1 200x OK") << QByteArray();
    // The interim head and the real answer arrive in one reply to one request. The status line
    // kept must be that of the second head.
    QTest::newRow("100 Continue skipped")
        << QByteArrayList {"HTTP/1.1 100 Continue\r\n\r\n" + answer("HTTP/1.1 200 OK")} << QByteArrayList {first}
        << QByteArray() << QByteArray("HTTP/1.1 200 OK") << QByteArray();
    // The interim head has a header of its own, which must not be taken for part of the final
    // answer.
    QTest::newRow("other interim answers skipped too")
        << QByteArrayList {"HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n" + answer("HTTP/1.1 200 OK")}
        << QByteArrayList {first} << QByteArray() << QByteArray("HTTP/1.1 200 OK") << QByteArray();
}

void TestHttpClient::postRedirectRule()
{
    QFETCH(QByteArrayList, answers);
    QFETCH(QByteArrayList, requestLines);
    QFETCH(QByteArray, failure);
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, location);

    ScriptedHttpServer server;
    // The server uses up its answers in the order they are appended, one for each request.
    for (const QByteArray& bytes : answers)
        server.Append({.bytes = bytes.toStdString()});
    net::HttpClient client(QuickLimits());
    // The client lives outside the call, so its status line and location can be read even when
    // Post has thrown.
    const CallEnd end = OutcomeOf([&] { client.Post(server.Url("/s"), kForm); });

    QCOMPARE(BytesOf(end.text), failure);
    QCOMPARE(BytesOf(client.StatusLine()), statusLine);
    // The rows script a bare path such as /l2, and the client must report it resolved against the
    // address of the request, scheme, host and port included.
    QCOMPARE(BytesOf(client.Location()),
             location.isEmpty() ? QByteArray() : BytesOf(server.Url(location.toStdString())));
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), static_cast<std::size_t>(requestLines.size()));
    // The body is compared for each request, so a redirect that kept the method but lost the form
    // would be noticed.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        QCOMPARE(BytesOf(requests[i].RequestLine()), requestLines[static_cast<qsizetype>(i)]);
        QCOMPARE(BytesOf(requests[i].body), BytesOf(kFormBody));
    }
}

// Same redirect rule as for Post, but the requests go out as HTTP/1.1 and the body of the final
// answer is returned. An answer that is still a redirect gives an empty page without a failure.
void TestHttpClient::getBody_data()
{
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<QByteArrayList>("requestLines");
    QTest::addColumn<QByteArray>("failure");
    QTest::addColumn<QByteArray>("body");

    const QByteArray first = "GET /wyniki HTTP/1.1";
    QTest::newRow("200") << QByteArrayList {BytesOf(HttpAnswer("HTTP/1.1 200 OK", {}, "strona"))}
                         << QByteArrayList {first} << QByteArray() << QByteArray("strona");
    QTest::newRow("empty body") << QByteArrayList {BytesOf(HttpAnswer("HTTP/1.1 200 OK"))} << QByteArrayList {first}
                                << QByteArray() << QByteArray();
    // The chunks "Hello" and " world", 5 and 6 bytes, must come out as 11 bytes without the size
    // lines; the chunk of size 0 ends the body.
    QTest::newRow("chunked body joined") << QByteArrayList {"HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                                                            "chunked\r\n\r\n5\r\nHello\r\n6\r\n world\r\n0\r\n\r\n"}
                                         << QByteArrayList {first} << QByteArray() << QByteArray("Hello world");
    // With neither a length nor chunks the close of the connection is the regular end of the body,
    // so here it is no failure, unlike a close before a declared length is reached.
    QTest::newRow("body up to the close") << QByteArrayList {"HTTP/1.0 200 OK\r\n\r\nuntil the end"}
                                          << QByteArrayList {first} << QByteArray() << QByteArray("until the end");
    // The length 4 is given on both sides because the third byte is NUL and would otherwise end
    // the literal.
    QTest::newRow("bytes as they are") << QByteArrayList {BytesOf(
        HttpAnswer("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, std::string_view("\x1f\x8b\0\xff", 4)))}
                                       << QByteArrayList {first} << QByteArray() << QByteArray("\x1f\x8b\0\xff", 4);
    // A real gzip member: inflated, it would read "Wyniki wyszukiwania".
    const QByteArray gzipped("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\xFF\x0B\xAF\xCC\xCB\xCC\xCE\x54\x28\xAF\x2C"
                             "\xAE\x2A\xCD\xCE\x2C\x4F\xCC\xCB\x4C\x04\x00\xF4\x8C\xCC\xCF\x13\x00\x00\x00",
                             39);
    QTest::newRow("content coding not inflated")
        << QByteArrayList {BytesOf(HttpAnswer("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, gzipped.toStdString()))}
        << QByteArrayList {first} << QByteArray() << gzipped;
    // The coding is named in Transfer-Encoding here, which libcurl could decode by itself; the
    // page must still hold the bytes as sent.
    QTest::newRow("transfer coding not inflated")
        << QByteArrayList {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n" + gzipped} << QByteArrayList {first}
        << QByteArray() << gzipped;
    // The chunk size 27 is hexadecimal: 2 * 16 + 7 = 39, the length of the gzipped bytes. Chunking
    // is undone, the gzip layer below it is not.
    QTest::newRow("chunked joined, gzip not inflated")
        << QByteArrayList {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n27\r\n" + gzipped
                           + "\r\n0\r\n\r\n"}
        << QByteArrayList {first} << QByteArray() << gzipped;
    // The page must be "strona" alone; the body of the redirect, "skipped", must not be put in
    // front of it.
    QTest::newRow("one redirect followed")
        << QByteArrayList {BytesOf(HttpAnswer("HTTP/1.1 302 Found", {"Location: /inna"}, "skipped")),
                           BytesOf(HttpAnswer("HTTP/1.1 200 OK", {}, "strona"))}
        << QByteArrayList {first, "GET /inna HTTP/1.1"} << QByteArray() << QByteArray("strona");
    // The body of an error answer is not handed out: only the status line reaches the caller, as
    // the failure text.
    QTest::newRow("404") << QByteArrayList {BytesOf(HttpAnswer("HTTP/1.1 404 Not Found", {}, "brak"))}
                         << QByteArrayList {first} << QByteArray("HTTP/1.1 404 Not Found") << QByteArray();
    // A redirect at the second request ends the call; its body is dropped.
    QTest::newRow("redirect at the second request: no page")
        << QByteArrayList {BytesOf(HttpAnswer("HTTP/1.1 302 Found", {"Location: /inna"}, "skipped")),
                           BytesOf(HttpAnswer("HTTP/1.1 302 Found", {"Location: /trzecia"}, "redirect body"))}
        << QByteArrayList {first, "GET /inna HTTP/1.1"} << QByteArray() << QByteArray();
    QTest::newRow("redirect without Location: no page")
        << QByteArrayList {BytesOf(HttpAnswer("HTTP/1.1 300 Multiple Choices", {}, "choices"))}
        << QByteArrayList {first} << QByteArray() << QByteArray();
}

void TestHttpClient::getBody()
{
    QFETCH(QByteArrayList, answers);
    QFETCH(QByteArrayList, requestLines);
    QFETCH(QByteArray, failure);
    QFETCH(QByteArray, body);

    ScriptedHttpServer server;
    for (const QByteArray& bytes : answers)
        server.Append({.bytes = bytes.toStdString()});
    net::HttpClient client(QuickLimits());
    // Declared outside the call so that it stays empty when Get throws before the assignment,
    // which is what the failing rows compare.
    std::string page;
    const CallEnd end = OutcomeOf([&] { page = client.Get(server.Url("/wyniki")); });
    QCOMPARE(BytesOf(end.text), failure);
    QCOMPARE(BytesOf(page), body);
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), static_cast<std::size_t>(requestLines.size()));
    for (std::size_t i = 0; i < requests.size(); ++i)
        QCOMPARE(BytesOf(requests[i].RequestLine()), requestLines[static_cast<qsizetype>(i)]);
}

// Sends three requests: two from one client, of which the second must return the cookie, and a
// third from a new client, which must not know it.
void TestHttpClient::cookiesStayWithTheirClient()
{
    ScriptedHttpServer server({
        {.bytes = HttpAnswer("HTTP/1.1 200 OK", {"Set-Cookie: sid=1; path=/"})},
        {.bytes = HttpAnswer("HTTP/1.1 200 OK")},
        {.bytes = HttpAnswer("HTTP/1.1 200 OK")},
    });
    {
        // The first client is destroyed before the second is created, so a cookie kept anywhere
        // outside the client object would show up in the third request.
        net::HttpClient first(QuickLimits());
        first.Get(server.Url("/a"));
        first.Get(server.Url("/b"));
    }
    net::HttpClient second(QuickLimits());
    // Same host and path as the request that did carry the cookie, so only the change of client
    // explains its absence.
    second.Get(server.Url("/b"));
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), std::size_t {3});
    QCOMPARE(BytesOf(requests[1].Header("Cookie")), QByteArray("sid=1"));
    QCOMPARE(BytesOf(requests[2].Header("Cookie")), QByteArray());
}

// Points the usual proxy variables at a second server and checks that the client goes straight to
// the target and that the other server sees no connection.
void TestHttpClient::proxyEnvironmentIgnored()
{
    // Has no answers scripted, as it only counts connections.
    ScriptedHttpServer proxy;
    ScriptedHttpServer server({{.bytes = HttpAnswer("HTTP/1.1 200 OK", {}, "direct")}});
    const std::string proxyUrl = proxy.Url("");
    const std::array<const char*, 3> names = {"http_proxy", "HTTP_PROXY", "all_proxy"};
    for (const char* name : names)
        setenv(name, proxyUrl.c_str(), 1);
    // An inherited no_proxy that lists loopback would bypass the proxy by itself, and the test
    // would then pass without showing anything.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    // Created only after the variables are set, so that it would pick them up whether they are
    // read at construction or during the call.
    net::HttpClient client(QuickLimits());
    std::string page;
    const CallEnd end = OutcomeOf([&] { page = client.Get(server.Url("/")); });
    // Cleared before the first comparison, because a failing QCOMPARE returns at once and would
    // leave the variables set for the tests that follow.
    for (const char* name : names)
        unsetenv(name);
    QCOMPARE(BytesOf(end.text), QByteArray());
    QCOMPARE(BytesOf(page), QByteArray("direct"));
    QCOMPARE(proxy.ConnectionCount(), std::size_t {0});
}

// Names and passwords in an address must neither stop the request nor appear in it, whether the
// address comes from the caller or from a Location header.
void TestHttpClient::credentialsNeverSent_data()
{
    QTest::addColumn<QByteArray>("userInfo"); // put before the host: "USER@127.0.0.1:PORT"
    QTest::addColumn<bool>("inLocation"); // else in the address itself
    QTest::newRow("address, user and password") << QByteArray("user:password") << false;
    QTest::newRow("Location, user and password") << QByteArray("user:password") << true;
    QTest::newRow("Location, user only") << QByteArray("user") << true;
    QTest::newRow("Location, empty password") << QByteArray("user:") << true;
    // The escapes stand for @ and :, so cutting the address at the wrong separator would change
    // the host or let part of the password through.
    QTest::newRow("Location, escaped") << QByteArray("u%40ser:pa%3Ass;x") << true;
}

void TestHttpClient::credentialsNeverSent()
{
    QFETCH(QByteArray, userInfo);
    QFETCH(bool, inLocation);
    ScriptedHttpServer server;
    // Both variants use /l1, so the last request has the same request line whichever way the
    // address was given.
    const std::string withCredentials = "http://" + userInfo.toStdString() + "@" + server.HostAndPort() + "/l1";
    // Only the Location variant needs a redirect first. The 200 appended after it answers the last
    // request in both variants.
    if (inLocation)
        server.Append({.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: " + withCredentials})});
    server.Append({.bytes = HttpAnswer("HTTP/1.1 200 OK")});
    net::HttpClient client(QuickLimits());
    const CallEnd end = OutcomeOf([&] { client.Post(inLocation ? server.Url("/s") : withCredentials, kForm); });
    QCOMPARE(BytesOf(end.text), QByteArray());

    // The complete rest of the request, with the headers in their order. Comparing it whole means
    // that an Authorization header, or any other extra line, fails the test without being looked
    // for by name.
    const std::string head = "Host: " + server.HostAndPort() + "\r\nUser-Agent: " + std::string(net::UserAgent())
                             + "\r\nAccept: */*\r\nContent-Length: " + std::to_string(kFormBody.size())
                             + "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + std::string(kFormBody);
    const auto requests = server.Requests();
    // Establishes that there is a last request before back() is used below.
    QCOMPARE(requests.size(), std::size_t {inLocation ? 2u : 1u});
    QCOMPARE(BytesOf(requests.back().bytes), BytesOf("POST /l1 HTTP/1.0\r\n" + head));
}

// Covers an https address given by the caller and one reached by a redirect.
void TestHttpClient::httpsSendsNothing_data()
{
    QTest::addColumn<bool>("asRedirect");
    QTest::newRow("address") << false;
    QTest::newRow("redirect target") << true;
}

void TestHttpClient::httpsSendsNothing()
{
    QFETCH(bool, asRedirect);
    ScriptedHttpServer server;
    // Uses the port of the plain server on purpose: an attempt to connect would be counted there,
    // so zero connections means that none was made.
    const std::string secure = "https://127.0.0.1:" + std::to_string(server.Port()) + "/s";
    if (asRedirect)
        server.Append({.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: " + secure})});
    net::HttpClient client(QuickLimits());
    const CallEnd end = OutcomeOf([&] { client.Post(asRedirect ? server.Url("/start") : secure, kForm); });
    QCOMPARE(BytesOf(end.text), QByteArray("IOHandler value is not valid"));
    // The refusal comes from the address and not from the network, so it must not be a
    // SocketFailure.
    QVERIFY(!end.socketFailure);
    // In the redirect row the one connection is the plain first request; the https target adds
    // none.
    QCOMPARE(server.ConnectionCount(), std::size_t {asRedirect ? 1u : 0u});
    QCOMPARE(server.Requests().size(), std::size_t {asRedirect ? 1u : 0u});
}

// Addresses that must be refused as they stand, with no scheme guessed and no blank trimmed.
void TestHttpClient::notAnHttpAddressSendsNothing_data()
{
    QTest::addColumn<QByteArray>("address"); // "PORT" stands for the server's port
    QTest::newRow("no scheme") << QByteArray("127.0.0.1:PORT/s");
    QTest::newRow("no scheme, no port") << QByteArray("127.0.0.1/s");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other scheme") << QByteArray("ftp://127.0.0.1:PORT/s");
    QTest::newRow("no host") << QByteArray("http://");
    QTest::newRow("leading blank") << QByteArray(" http://127.0.0.1:PORT/s");
}

void TestHttpClient::notAnHttpAddressSendsNothing()
{
    QFETCH(QByteArray, address);
    ScriptedHttpServer server;
    // Replaces the placeholder in the fetched copy. The resulting text is kept because the failure
    // message must quote the address exactly as passed in, leading blank included.
    const std::string url = address.replace("PORT", QByteArray::number(server.Port())).toStdString();
    net::HttpClient client(QuickLimits());
    const CallEnd end = OutcomeOf([&] { client.Post(url, kForm); });
    QCOMPARE(BytesOf(end.text), BytesOf("Not an absolute http address: \"" + url + "\""));
    QCOMPARE(server.ConnectionCount(), std::size_t {0});
}

// Rows cut, delay or slow down one answer at a chosen point and name the failure expected. Closing
// early, resetting, falling silent and running past the total limit each have a text of their own.
void TestHttpClient::transportFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("sendOnly"); // -1: all
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("trickleGapMs"); // 0: no trickle; else one byte per gap
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("totalMs"); // 0: the test's default
    QTest::addColumn<QByteArray>("failure"); // empty: the call succeeds

    // The answer most rows damage. The sendOnly values count bytes from its start.
    const QByteArray ok = BytesOf(HttpAnswer("HTTP/1.1 200 OK", {}, "0123456789"));
    const QByteArray closed = "Connection Closed Gracefully.";
    const QByteArray timeout = "Read Timeout";
    // The enumerators travel through the table as int and are cast back in the test, so that the
    // enum needs no registration as a Qt metatype.
    const int close = static_cast<int>(AfterAnswer::Close);
    const int hold = static_cast<int>(AfterAnswer::Hold);
    const int reset = static_cast<int>(AfterAnswer::Reset);

    QTest::newRow("close before status line") << ok << 0 << 0 << 0 << close << 0 << closed;
    // Six bytes are "HTTP/1", so the connection ends in the middle of the version.
    QTest::newRow("close inside status line") << ok << 6 << 0 << 0 << close << 0 << closed;
    // The status line with its line end takes 15 + 2 = 17 bytes, so 20 bytes stop three bytes into
    // the first header.
    QTest::newRow("close inside headers") << ok << 20 << 0 << 0 << close << 0 << closed;
    // Four bytes short of the end means that six of the ten body bytes arrive; a partial page must
    // be a failure and not a short result.
    QTest::newRow("close inside body") << ok << static_cast<int>(ok.size()) - 4 << 0 << 0 << close << 0 << closed;
    // The chunk announces 5 bytes and delivers 3, so the close cannot be taken for the end of the
    // body.
    QTest::newRow("close inside chunked body")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nHel") << -1 << 0 << 0 << close << 0
        << closed;
    // Unlike the plain close in the same place, a reset is an error of the socket and is reported
    // with its number, 104 being ECONNRESET on Linux.
    QTest::newRow("reset before status line")
        << ok << 0 << 0 << 0 << reset << 0 << QByteArray("Socket Error # 104\r\nConnection reset by peer.");
    QTest::newRow("silence before status line") << ok << 0 << 0 << 0 << hold << 0 << timeout;
    // The whole answer is sent, but 3000 ms late against a read limit of 300 ms.
    QTest::newRow("answer later than the limit") << ok << -1 << 3000 << 0 << close << 0 << timeout;
    QTest::newRow("silence inside headers") << ok << 20 << 0 << 0 << hold << 0 << timeout;
    QTest::newRow("silence inside body") << ok << static_cast<int>(ok.size()) - 4 << 0 << 0 << hold << 0 << timeout;
    // Each gap is within the limit, the whole answer takes several times it.
    QTest::newRow("trickle") << ok << -1 << 0 << 40 << close << 0 << QByteArray();
    // The same answer, and the request as a whole has a limit shorter than it.
    QTest::newRow("trickle past the total limit")
        << ok << -1 << 0 << 40 << close << 600 << QByteArray("Exchange Timeout");
}

// Turns a row into a scripted answer and a set of limits, then makes one Get.
void TestHttpClient::transportFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, sendOnly);
    QFETCH(int, delayMs);
    QFETCH(int, trickleGapMs);
    QFETCH(int, after);
    QFETCH(int, totalMs);
    QFETCH(QByteArray, failure);

    ScriptedAnswer answer {.bytes = bytes.toStdString()};
    // For -1 the field keeps its default, which the rows use for sending the whole answer.
    if (sendOnly >= 0)
        answer.sendOnly = static_cast<std::size_t>(sendOnly);
    answer.delay = std::chrono::milliseconds(delayMs);
    if (trickleGapMs > 0) {
        answer.trickleBytes = 1;
        answer.trickleGap = std::chrono::milliseconds(trickleGapMs);
    }
    answer.after = static_cast<AfterAnswer>(after);
    ScriptedHttpServer server({answer});

    net::ClientSettings settings = QuickLimits();
    // Long enough for the 40 ms gaps of the trickle rows and short enough for the silent rows to
    // end quickly. It limits a silence, not the whole answer: at one byte per gap even the 17
    // bytes of the status line and the 10 of the body take more than a second.
    settings.readTimeout = 300ms;
    // Zero keeps the value from QuickLimits. The one row that sets it uses 600 ms, less than the
    // second or more that its trickled answer takes.
    if (totalMs > 0)
        settings.exchangeTimeout = std::chrono::milliseconds(totalMs);
    net::HttpClient client(settings);
    std::string page;
    const CallEnd end = OutcomeOf([&] { page = client.Get(server.Url("/")); });
    QCOMPARE(BytesOf(end.text), failure);
    if (failure.isEmpty())
        QCOMPARE(BytesOf(page), QByteArray("0123456789"));
    // One request also after a close or a reset: the client does not repeat a failed call by
    // itself.
    QCOMPARE(server.Requests().size(), std::size_t {1});
}

// A connection that is never answered has a text of its own, different from the read timeout, and
// is not a SocketFailure.
void TestHttpClient::connectTimeout()
{
    UnansweredPort port;
    net::ClientSettings settings = QuickLimits();
    // Only this limit is shortened, so it is the one that ends the call.
    settings.connectTimeout = 300ms;
    net::HttpClient client(settings);
    const CallEnd end = OutcomeOf([&] { client.Post(port.Url("/s"), kForm); });
    QCOMPARE(BytesOf(end.text), QByteArray("Connect timed out."));
    QVERIFY(!end.socketFailure);
}

// Pins the limits a client gets when the caller sets nothing, then shows with a slow answer that
// they are in force.
void TestHttpClient::defaultLimits()
{
    const net::ClientSettings defaults;
    QCOMPARE(defaults.connectTimeout, 20000ms);
    QCOMPARE(defaults.readTimeout, 20000ms);
    QCOMPARE(defaults.exchangeTimeout, 60000ms);
    // 8 << 20 is 8 MiB for one body.
    QCOMPARE(defaults.maxBodyBytes, std::size_t {8} << 20);
    QCOMPARE(defaults.bodyBudget, nullptr);
    // 256 MiB for the process, room for 32 bodies of the default maximum size.
    QCOMPARE(net::BodyBudget::Process().Limit(), std::size_t {256} << 20);

    // A silence of seconds is within the default limits: the answer counts.
    ScriptedHttpServer server({{.bytes = HttpAnswer("HTTP/1.1 200 OK", {}, "late"), .delay = 2500ms}});
    // Built without QuickLimits, because the defaults themselves are under test; the answer comes
    // after 2500 ms, well inside their 20 seconds.
    net::HttpClient client;
    std::string page;
    const CallEnd end = OutcomeOf([&] { page = client.Get(server.Url("/")); });
    QCOMPARE(BytesOf(end.text), QByteArray());
    QCOMPARE(BytesOf(page), QByteArray("late"));
}

// Catches the exception itself instead of using OutcomeOf, because the error number is wanted as
// well as the text.
void TestHttpClient::refusedConnection()
{
    RefusingPort port;
    net::HttpClient client(QuickLimits());
    try {
        client.Post(port.Url("/s"), kForm);
        QFAIL("the call succeeded");
    } catch (const net::SocketFailure& failure) {
        QCOMPARE(QByteArray(failure.what()), QByteArray("Socket Error # 111\r\nConnection refused."));
        QCOMPARE(failure.ErrorNumber(), ECONNREFUSED);
    }
    // No answer arrived, so there is no status line to report.
    QCOMPARE(BytesOf(client.StatusLine()), QByteArray());
}

// A socket that cannot be created must be reported with its system error, just like a connection
// that fails.
void TestHttpClient::outOfDescriptors()
{
    // The port and the client are made while descriptors are still to be had, so that the shortage
    // hits the call and not the preparation.
    RefusingPort port;
    net::HttpClient client(QuickLimits());
    CallEnd end;
    int errorNumber = 0;
    {
        // The block limits the shortage to the call. Results are copied out and compared only
        // after the destructor has freed the descriptors again.
        const DescriptorsUsedUp full;
        errorNumber = full.ErrorNumber();
        end = OutcomeOf([&] { client.Post(port.Url("/s"), kForm); });
    }
    // Confirms the precondition first: with another errno the table was not full, and the text
    // below would prove nothing. EMFILE is the 24 in that text.
    QCOMPARE(errorNumber, EMFILE);
    QCOMPARE(BytesOf(end.text), QByteArray("Socket Error # 24\r\nToo many open files."));
    QVERIFY(end.socketFailure);
}

void TestHttpClient::longHead_data()
{
    QTest::addColumn<int>("lineBytes");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QByteArray>("failure"); // empty: the call succeeds
    // 90 * 1024 = 92160 bytes in one header line still pass.
    QTest::newRow("long line within libcurl's limit") << 90 * 1024 << 1 << QByteArray();
    // 200 * 1024 = 204800 bytes do not, so the limit lies between the two rows. The test expects a
    // clear text here in place of a general memory error.
    QTest::newRow("line over libcurl's limit") << 200 * 1024 << 1 << QByteArray("Header line too long.");
}

void TestHttpClient::longHead()
{
    QFETCH(int, lineBytes);
    QFETCH(int, lines);
    QFETCH(QByteArray, failure);
    std::vector<std::string> headers;
    headers.reserve(static_cast<std::size_t>(lines));
    // The header name comes on top of lineBytes, and the number in it keeps the names distinct if
    // a row asks for more than one line.
    for (int i = 0; i < lines; ++i)
        headers.push_back("X-Filler-" + std::to_string(i) + ": "
                          + std::string(static_cast<std::size_t>(lineBytes), 'x'));
    ScriptedHttpServer server({{.bytes = HttpAnswer("HTTP/1.1 200 OK", headers, "page")}});
    net::HttpClient client(QuickLimits());
    std::string page;
    const CallEnd end = OutcomeOf([&] { page = client.Get(server.Url("/")); });
    QCOMPARE(BytesOf(end.text), failure);
    // Nothing of the body is returned when the head was refused.
    QCOMPARE(BytesOf(page), failure.isEmpty() ? QByteArray("page") : QByteArray());
}

// The limit of 1000 bytes applies to a body that the call would return. Rows reach it by a
// declared length, by chunks and by reading up to the close, and then show the bodies to which it
// does not apply.
void TestHttpClient::bodyLimit_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("failure"); // empty: the call succeeds
    QTest::addColumn<int>("pageBytes");
    const std::string limitBody(1000, 'x');
    const std::string largerBody(1001, 'x');
    // 3 MiB is over the body limit and also over the 1 MiB budget set in the test, so a body that
    // was kept or charged by mistake could not get through.
    const std::string muchLarger(3 << 20, 'x');
    const QByteArray tooLarge = "Answer body larger than 1000 bytes.";
    // The limit is inclusive: 1000 bytes pass, 1001 fail in the next row.
    QTest::newRow("exactly the limit") << false << BytesOf(HttpAnswer("HTTP/1.1 200 OK", {}, limitBody)) << QByteArray()
                                       << 1000;
    QTest::newRow("Content-Length above")
        << false << BytesOf(HttpAnswer("HTTP/1.1 200 OK", {}, largerBody)) << tooLarge << 0;
    // Not one body byte follows, so the failure must come from the declared length alone, without
    // waiting for data.
    QTest::newRow("declared above, nothing sent")
        << false << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n") << tooLarge << 0;
    // Without a declared length the excess shows only while reading, at the byte after the
    // thousandth.
    QTest::newRow("up to the close, above")
        << false << BytesOf("HTTP/1.0 200 OK\r\n\r\n" + largerBody) << tooLarge << 0;
    // 3E8 is 1000 in hexadecimal. The first chunk fills the limit exactly and the second adds the
    // one byte too many, so the count must run across chunks.
    QTest::newRow("chunked, above") << false
                                    << BytesOf("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3E8\r\n"
                                               + limitBody + "\r\n1\r\nx\r\n0\r\n\r\n")
                                    << tooLarge << 0;
    // Bodies that the call never returns are read and dropped, whatever their size.
    QTest::newRow("redirect body above, followed")
        << false << BytesOf(HttpAnswer("HTTP/1.1 302 Found", {"Location: /x"}, muchLarger)) << QByteArray() << 2;
    // The status decides before the size does: the caller learns of the 404 and not of the large
    // body.
    QTest::newRow("failure answer's body above")
        << false << BytesOf(HttpAnswer("HTTP/1.1 404 Not Found", {}, muchLarger))
        << QByteArray("HTTP/1.1 404 Not Found") << 0;
    // Post returns no page, so the size of its answer does not matter and pageBytes is 0.
    QTest::newRow("POST answer above") << true << BytesOf(HttpAnswer("HTTP/1.1 200 OK", {}, muchLarger)) << QByteArray()
                                       << 0;
    QTest::newRow("POST answer above, up to the close")
        << true << BytesOf("HTTP/1.0 200 OK\r\n\r\n" + muchLarger) << QByteArray() << 0;
    QTest::newRow("POST redirect above, then the final answer above")
        << true << BytesOf(HttpAnswer("HTTP/1.1 302 Found", {"Location: /x"}, muchLarger)) << QByteArray() << 0;
}

void TestHttpClient::bodyLimit()
{
    QFETCH(bool, post);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, failure);
    QFETCH(int, pageBytes);
    ScriptedHttpServer server({{.bytes = answer.toStdString()}});
    // Answers the request after a followed redirect. "ok" gives the 2 bytes expected in the Get
    // row, while a POST gets another 3 MiB, so the final answer is over the limit too.
    server.SetFallback({.bytes = HttpAnswer("HTTP/1.1 200 OK", {}, post ? std::string(3 << 20, 'y') : "ok")});
    // Declared before the client that is given its address, and so destroyed after it.
    net::BodyBudget budget(1 << 20);
    net::ClientSettings settings = QuickLimits();
    settings.maxBodyBytes = 1000;
    settings.bodyBudget = &budget;
    net::HttpClient client(settings);
    std::string page;
    const CallEnd end = OutcomeOf([&] {
        if (post)
            client.Post(server.Url("/"), kForm);
        else
            page = client.Get(server.Url("/"));
    });
    QCOMPARE(BytesOf(end.text), failure);
    QCOMPARE(page.size(), std::size_t(pageBytes));
    // A failing row may end before or after a status was read, so the code is compared only for
    // calls that succeed.
    if (failure.isEmpty())
        QCOMPARE(client.StatusCode(), 200);
    // A dropped body never touched the budget; a kept one is given back.
    QCOMPARE(budget.InUse(), std::size_t {0});
}

// The body has 100000 bytes and the budget 1048576. Rows choose how much of the budget is taken
// beforehand and whether it is given back in time.
void TestHttpClient::bodyBudget_data()
{
    QTest::addColumn<int>("takenByOthers"); // of a budget of 1 MiB
    QTest::addColumn<int>("givenBackAfterMs"); // negative: never
    QTest::addColumn<QByteArray>("failure"); // empty: the call succeeds
    // Must equal the size of the budget made in the test, or the rows that leave nothing would
    // leave something.
    constexpr int kBudget = 1 << 20;
    QTest::newRow("room for the body") << 0 << -1 << QByteArray();
    // Half of the budget, 524288 bytes, is still free and holds the body without waiting.
    QTest::newRow("room beside other bodies") << kBudget / 2 << -1 << QByteArray();
    // A body within its own limit waits for room rather than failing...
    QTest::newRow("less left, room made while it waits") << kBudget - 64 * 1024 << 300 << QByteArray();
    // Room appears after 300 ms, well before the deadline of 1500 ms, so the call waits and
    // succeeds.
    QTest::newRow("nothing left, room made while it waits") << kBudget << 300 << QByteArray();
    // ...as long as the exchange's deadline allows.
    QTest::newRow("nothing left, no room before the deadline") << kBudget << -1 << QByteArray("Exchange Timeout");
}

void TestHttpClient::bodyBudget()
{
    QFETCH(int, takenByOthers);
    QFETCH(int, givenBackAfterMs);
    QFETCH(QByteArray, failure);
    const std::string body(100000, 'x');
    ScriptedHttpServer server({{.bytes = HttpAnswer("HTTP/1.1 200 OK", {}, body)}});
    net::BodyBudget budget(1 << 20);
    const auto others = static_cast<std::size_t>(takenByOthers);
    // Taken before the client starts, so the call meets the shortage from its first byte.
    QVERIFY(budget.Take(others));
    std::thread givingBack;
    // The share is given back from another thread, because this one is inside Get while the body
    // waits for room.
    if (givenBackAfterMs >= 0)
        givingBack = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(givenBackAfterMs));
            budget.GiveBack(others);
        });
    net::ClientSettings settings = QuickLimits();
    settings.exchangeTimeout = 1500ms;
    settings.bodyBudget = &budget;
    std::string page;
    CallEnd end;
    {
        net::HttpClient client(settings);
        // Declared after the client and so destroyed before it, at the end of the block; that is
        // when the page's share returns to the budget.
        net::BodyCharge charge;
        end = OutcomeOf([&] { page = client.Get(server.Url("/"), &charge); });
        // The page stays charged while its holder keeps it.
        QVERIFY(charge.Bytes() >= page.size());
        // While the charge lives, the budget must count it, plus the share of the others in rows
        // where that is never given back.
        QVERIFY(budget.InUse() >= charge.Bytes() + (givenBackAfterMs >= 0 ? 0 : others));
    }
    // Waits until the share has been given back, so that the final count cannot be read too early.
    if (givingBack.joinable())
        givingBack.join();
    QCOMPARE(BytesOf(end.text), failure);
    // A call that ran into the deadline returns nothing, not the part that had arrived.
    QCOMPARE(page.size(), end.failed ? std::size_t {0} : body.size());
    // However the call ended, nothing of it is held afterwards.
    QCOMPARE(budget.InUse(), givenBackAfterMs >= 0 ? std::size_t {0} : others);
}

// Many bodies that each fit their own limit, over a budget that holds a few
// at a time: each waits for room and every one is fetched whole, whatever
// order they arrive in, because the reserve always lets one finish.
void TestHttpClient::bodiesWaitingForEachOther_data()
{
    QTest::addColumn<bool>("declared"); // Content-Length, else up to the close
    QTest::newRow("declared size") << true;
    QTest::newRow("size unknown") << false;
}

// Runs 24 clients at once on one budget, which holds at most seven full bodies, and expects each
// page complete and the budget empty at the end.
void TestHttpClient::bodiesWaitingForEachOther()
{
    QFETCH(bool, declared);
    constexpr std::size_t kBody = std::size_t {200} * 1024;
    constexpr int kClients = 24;
    // Just below maxBodyBytes, so each body passes its own limit and only the shared budget can
    // hold it up.
    const std::string body(kBody - 7, 'z');
    const std::string answer = declared ? HttpAnswer("HTTP/1.1 200 OK", {}, body) : "HTTP/1.0 200 OK\r\n\r\n" + body;
    ScriptedHttpServer server;
    for (int i = 0; i < kClients; ++i)
        // In pieces, so that every body is half in while the others arrive.
        server.Append({.bytes = answer, .trickleBytes = std::size_t {16} * 1024, .trickleGap = 5ms});
    // Room for about five bodies beside the reserve of two.
    net::BodyBudget budget(7 * kBody, 2 * kBody);
    // Each thread writes only the element with its own index, and the vectors are not resized
    // while the threads run, so no lock is needed.
    std::vector<std::string> ends(kClients);
    std::vector<std::size_t> sizes(kClients);
    std::vector<std::thread> threads;
    threads.reserve(kClients);
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            net::ClientSettings settings = QuickLimits();
            settings.maxBodyBytes = kBody;
            settings.bodyBudget = &budget;
            net::HttpClient client(settings);
            ends[i] = OutcomeOf([&] { sizes[i] = client.Get(server.Url("/")).size(); }).text;
        });
    for (std::thread& thread : threads)
        thread.join();
    // The comparisons wait until all threads are joined, so a mismatch that returns early leaves
    // no thread running.
    for (int i = 0; i < kClients; ++i) {
        QCOMPARE(BytesOf(ends[i]), QByteArray());
        QCOMPARE(sizes[i], body.size());
    }
    QCOMPARE(budget.InUse(), std::size_t {0});
}

// One deadline for all requests of a client: each answer trickles within
// the read limit and alone within the deadline, together they are not.
void TestHttpClient::oneDeadlineForTheExchange_data()
{
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QByteArray>("failure");
    // Three answers of about half a second each need about 1.5 seconds, less than 5000 ms.
    QTest::newRow("all requests within the deadline") << 5000 << QByteArray();
    // 900 ms is enough for one answer but not for two, so a deadline that began anew with each
    // request would let this row succeed.
    QTest::newRow("requests together past the deadline") << 900 << QByteArray("Exchange Timeout");
}

void TestHttpClient::oneDeadlineForTheExchange()
{
    QFETCH(int, deadlineMs);
    QFETCH(QByteArray, failure);
    // Each answer takes about 500 ms: one byte every 10 ms.
    const auto trickled = [](const std::string& bytes) {
        // The piece size makes any answer take at most about 50 steps: 120 bytes give 120 / 50 + 1
        // = 3 bytes per piece, 40 pieces and some 400 ms. The + 1 keeps the size from being zero
        // for answers under 50 bytes.
        return ScriptedAnswer {.bytes = bytes, .trickleBytes = bytes.size() / 50 + 1, .trickleGap = 10ms};
    };
    // Post uses the first two answers, following /l1 and stopping at the second redirect. The
    // third belongs to the Get of /wyniki.
    ScriptedHttpServer server({trickled(HttpAnswer("HTTP/1.1 302 Found", {"Location: /l1"})),
                               trickled(HttpAnswer("HTTP/1.1 302 Found", {"Location: /wyniki"})),
                               trickled(HttpAnswer("HTTP/1.1 200 OK", {}, "strona"))});
    net::ClientSettings settings = QuickLimits();
    // Far above the 10 ms gaps, so only the total deadline can end the exchange.
    settings.readTimeout = 300ms;
    settings.exchangeTimeout = std::chrono::milliseconds(deadlineMs);
    net::HttpClient client(settings);
    std::string page;
    const CallEnd end = OutcomeOf([&] {
        client.Post(server.Url("/s"), kForm);
        // Skipped when Post throws. Otherwise Location() holds the absolute address of the second
        // redirect, which Get can use directly.
        page = client.Get(client.Location());
    });
    QCOMPARE(BytesOf(end.text), failure);
    QCOMPARE(BytesOf(page), failure.isEmpty() ? QByteArray("strona") : QByteArray());
}

// Feeds made-up libcurl results to FailTransfer, without any network. Where the system error is
// known the text carries its number and the type is SocketFailure; elsewhere a fixed text or
// libcurl's own message is used.
void TestHttpClient::failureWording_data()
{
    QTest::addColumn<int>("curlCode");
    QTest::addColumn<int>("osErrno");
    QTest::addColumn<QByteArray>("curlMessage");
    QTest::addColumn<bool>("socketFailure");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("headComplete");

    // Name resolution cannot fail on loopback without asking a name server.
    QTest::newRow("name not resolved") << int(CURLE_COULDNT_RESOLVE_HOST) << 0
                                       << QByteArray("Could not resolve host: katalog.invalid") << true
                                       << QByteArray("Socket Error # 11001\r\nHost not found.") << false;
    QTest::newRow("refused") << int(CURLE_COULDNT_CONNECT) << ECONNREFUSED << QByteArray("Failed to connect") << true
                             << QByteArray("Socket Error # 111\r\nConnection refused.") << false;
    QTest::newRow("unreachable") << int(CURLE_COULDNT_CONNECT) << ENETUNREACH << QByteArray("Failed to connect") << true
                                 << QByteArray("Socket Error # 101\r\nNetwork is unreachable.") << false;
    // With errno 0 there is no system error to name, so libcurl's message is passed on and the
    // failure is not a SocketFailure.
    QTest::newRow("connect without errno") << int(CURLE_COULDNT_CONNECT) << 0 << QByteArray("Failed to connect")
                                           << false << QByteArray("Failed to connect") << false;
    QTest::newRow("reset while reading") << int(CURLE_RECV_ERROR) << ECONNRESET << QByteArray("Recv failure") << true
                                         << QByteArray("Socket Error # 104\r\nConnection reset by peer.") << false;
    QTest::newRow("broken pipe while sending") << int(CURLE_SEND_ERROR) << EPIPE << QByteArray("Send failure") << true
                                               << QByteArray("Socket Error # 32\r\nBroken pipe.") << false;
    // Over TLS libcurl keeps the errno of the close alert it sends after the
    // failed read; its words name the cause.
    QTest::newRow("reset over TLS, errno of the alert")
        << int(CURLE_RECV_ERROR) << EPIPE << QByteArray("Recv failure: Connection reset by peer") << true
        << QByteArray("Socket Error # 104\r\nConnection reset by peer.") << false;
    // The same libcurl code as for a reset, but the message speaks of bad data. The errno is a
    // leftover from earlier and must not turn this into a refused connection.
    QTest::newRow("bad chunk, stale errno")
        << int(CURLE_RECV_ERROR) << ECONNREFUSED
        << QByteArray("Illegal or missing hexadecimal sequence in chunked-encoding") << false
        << QByteArray("Illegal or missing hexadecimal sequence in chunked-encoding") << false;
    // A timeout reported by libcurl itself is put down to connecting; a silence while reading has
    // the text "Read Timeout" in transportFailures.
    QTest::newRow("connect limit") << int(CURLE_OPERATION_TIMEDOUT) << 0 << QByteArray("Timeout was reached") << false
                                   << QByteArray("Connect timed out.") << false;
    // This code and the next one both mean that the server closed too early, before the answer or
    // inside the body, and share one text.
    QTest::newRow("nothing received") << int(CURLE_GOT_NOTHING) << 0 << QByteArray("Empty reply from server") << false
                                      << QByteArray("Connection Closed Gracefully.") << false;
    QTest::newRow("body cut short") << int(CURLE_PARTIAL_FILE) << 0 << QByteArray("transfer closed") << false
                                    << QByteArray("Connection Closed Gracefully.") << false;
    QTest::newRow("TLS handshake") << int(CURLE_SSL_CONNECT_ERROR) << 0
                                   << QByteArray("error:0A00010B:SSL routines::wrong version number") << false
                                   << QByteArray(
                                          "TLS handshake failed: error:0A00010B:SSL routines::wrong version number")
                                   << false;
    // The errno would suggest a reset socket, but a failed handshake keeps its own wording and
    // type. The blank at the end of libcurl's message is cut off.
    QTest::newRow("TLS handshake, trailing blank")
        << int(CURLE_SSL_CONNECT_ERROR) << ECONNRESET
        << QByteArray("OpenSSL SSL_connect: Connection reset by peer in connection to katalog.pl:443 ") << false
        << QByteArray(
               "TLS handshake failed: OpenSSL SSL_connect: Connection reset by peer in connection to katalog.pl:443")
        << false;
    // Passed on without the handshake prefix, as the message already says what is wrong.
    QTest::newRow("certificate refused") << int(CURLE_PEER_FAILED_VERIFICATION) << 0
                                         << QByteArray("SSL certificate problem: certificate has expired") << false
                                         << QByteArray("SSL certificate problem: certificate has expired") << false;
    QTest::newRow("no certificate store")
        << int(CURLE_SSL_CACERT_BADFILE) << 0
        << QByteArray("error setting certificate file: /etc/ssl/certs/ca-certificates.crt") << false
        << QByteArray("error setting certificate file: /etc/ssl/certs/ca-certificates.crt") << false;
    QTest::newRow("other, with message") << int(CURLE_WEIRD_SERVER_REPLY) << 0 << QByteArray("Header without colon")
                                         << false << QByteArray("Header without colon") << false;
    // The expected text is asked of libcurl rather than written out, so the row does not depend on
    // the wording of the installed version.
    QTest::newRow("other, without message") << int(CURLE_WEIRD_SERVER_REPLY) << 0 << QByteArray() << false
                                            << QByteArray(curl_easy_strerror(CURLE_WEIRD_SERVER_REPLY)) << false;
    // libcurl's wording for a header line longer than its buffer.
    QTest::newRow("out of memory inside the head")
        << int(CURLE_OUT_OF_MEMORY) << 0 << QByteArray() << false << QByteArray("Header line too long.") << false;
    // The same code as above; only headComplete differs. Once the head is in, a long header line
    // can no longer be the cause, so the text stays general.
    QTest::newRow("out of memory after the head")
        << int(CURLE_OUT_OF_MEMORY) << 0 << QByteArray() << false << QByteArray("Out of memory") << true;
}

void TestHttpClient::failureWording()
{
    QFETCH(int, curlCode);
    QFETCH(int, osErrno);
    QFETCH(QByteArray, curlMessage);
    QFETCH(bool, socketFailure);
    QFETCH(QByteArray, text);
    QFETCH(bool, headComplete);
    const CallEnd end = OutcomeOf([&] {
        net::FailTransfer({.curlCode = curlCode,
                           .osErrno = osErrno,
                           .curlMessage = curlMessage.toStdString(),
                           .headComplete = headComplete});
    });
    // Each row must throw: FailTransfer returning normally would otherwise show up only as an
    // empty text.
    QVERIFY(end.failed);
    QCOMPARE(end.socketFailure, socketFailure);
    QCOMPARE(BytesOf(end.text), text);
}

// Starts 500 calls that the server leaves hanging, aborts them all at once, and then checks that a
// client made afterwards is refused without connecting.
void TestHttpClient::abortAllEndsRunningAndLaterCalls()
{
    // Transfers in every waiting state: before the status line, inside the
    // headers and inside the body. None would end on its own for 20 s.
    constexpr std::size_t kTransfers = 500;
    const std::string answer = HttpAnswer("HTTP/1.1 200 OK", {}, "0123456789");
    ScriptedHttpServer server;
    for (std::size_t i = 0; i < kTransfers; ++i) {
        // The remainder of i spreads the three states evenly: 0 sends nothing, 1 stops after 20
        // bytes inside the headers, 2 holds back the last four bytes of the body.
        const std::size_t sendOnly = std::array<std::size_t, 3> {0, 20, answer.size() - 4}[i % 3];
        server.Append({.bytes = answer, .sendOnly = sendOnly, .after = AfterAnswer::Hold});
    }
    std::vector<std::string> ends(kTransfers);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kTransfers; ++i) {
        // Each thread gets its index by value and writes only its own element of ends.
        threads.emplace_back([&server, &ends, i] {
            // Limits far beyond the test's length, also on a slow
            // (instrumented) build: only the abort may end these calls.
            net::ClientSettings settings;
            settings.connectTimeout = 10min;
            settings.readTimeout = 10min;
            settings.exchangeTimeout = 10min;
            net::HttpClient client(settings);
            ends[i] = OutcomeOf([&] { client.Get(server.Url("/")); }).text;
        });
    }
    // Aborting before all requests are in would give the late calls the same text without their
    // ever having waited. The result is kept rather than checked here, because a check that
    // returned now would destroy threads that are still running, which ends the program.
    const bool allWaiting = server.WaitForRequests(kTransfers, 60s);
    net::AbortAll();
    // This loop finishes only if the abort reaches each call, as the limits of ten minutes are no
    // help here.
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY(allWaiting);
    for (const std::string& end : ends)
        QCOMPARE(BytesOf(end), QByteArray("Operation aborted."));

    net::HttpClient later(QuickLimits());
    const CallEnd end = OutcomeOf([&] { later.Post(server.Url("/"), kForm); });
    QCOMPARE(BytesOf(end.text), QByteArray("Operation aborted."));
    // Still one connection for each aborted call, so the later one failed before it reached the
    // server.
    QCOMPARE(server.ConnectionCount(), kTransfers);
}

// The GUILESS variant creates a QCoreApplication, so the program runs without a display.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "TestHttpClient.moc"
