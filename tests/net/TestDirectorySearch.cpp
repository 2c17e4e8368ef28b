// The search exchange with one directory, against a scripted directory on
// loopback: which requests it makes for each sequence of answers, and what
// the row gets as page and status text.

#include "core/ExchangeStatus.h"
#include "net/DirectorySearch.h"
#include "net/Failures.h"
#include "net/HostPins.h"
#include "net/Transfer.h"
#include "support/Bytes.h"
#include "support/QuickLimits.h"
#include "support/ScriptedHttpServer.h"

#include <QTest>

using namespace std::chrono_literals;
using testsupport::AfterAnswer;
using testsupport::BytesOf;
using testsupport::HttpAnswer;
using testsupport::QuickLimits;
using testsupport::RefusingPort;
using testsupport::ScriptedHttpServer;
using testsupport::UnansweredPort;

namespace {

// Location goes out exactly as given, so a caller decides whether it is relative or absolute. The
// short body is there to be ignored: nothing from it may turn up in an outcome. The result is a
// QByteArray because the rows keep their answers in a QByteArrayList.
QByteArray redirectAnswer(const char* status, const char* location)
{
    return BytesOf(HttpAnswer(status, {std::string("Location: ") + location}, "<a href=\"x\">moved</a>"));
}

// The body is taken as a C string and so ends at its first zero byte. The Content-Type written
// here is the one that answerSequences() expects back whenever a row has a page.
QByteArray pageAnswer(const char* status, const char* body)
{
    return BytesOf(HttpAnswer(status, {"Content-Type: text/html; charset=utf-8"}, body));
}

} // namespace

// Qt Test runs the private slots in order and calls a slot once per row of the _data slot with its
// name. The slots share no members: each one that searches starts its own server, so a row's
// request log holds that row's requests alone.
class TestDirectorySearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answerSequences_data();
    void answerSequences();
    void wireBytesOfTheExchange();
    void cookiesNeverReachTheNextRow();
    void failures_data();
    void failures();
    void internationalHost_data();
    void internationalHost();
};

// Qt Test calls this once before the other slots, so the library is set up before the first
// search.
void TestDirectorySearch::initTestCase() { net::GlobalInit(); }

// A row scripts the answers in the order they are served and names the request lines they must
// bring about. The last three columns are the outcome: whether there is a page, its bytes, and the
// status line of the answer that ended the exchange.
void TestDirectorySearch::answerSequences_data()
{
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<QByteArrayList>("requestLines");
    QTest::addColumn<bool>("hasPage");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("statusText");

    // Both POSTs are sent as HTTP/1.0 and the GET as HTTP/1.1, so the version in a request line
    // also tells which step sent it.
    const QByteArray post = "POST /szukaj HTTP/1.0";
    const QByteArray repeated = "POST /l1 HTTP/1.0";
    const QByteArray get = "GET /l2 HTTP/1.1";
    const QByteArray found1 = redirectAnswer("HTTP/1.1 302 Found", "/l1");
    const QByteArray found2 = redirectAnswer("HTTP/1.1 302 Found", "/l2");

    // The full path: POST /szukaj is answered with /l1, the same POST goes to /l1 and is answered
    // with /l2, and GET /l2 brings the page. The rows below break this chain at different points.
    QTest::newRow("302, 302: GET of the second Location")
        << QByteArrayList {found1, found2, pageAnswer("HTTP/1.1 200 OK", "Wyniki wyszukiwania")}
        << QByteArrayList {post, repeated, get} << true << QByteArray("Wyniki wyszukiwania")
        << QByteArray("HTTP/1.1 200 OK");
    // The second POST's own body, "form", is no results page. The outcome keeps the 200 as its
    // status text but has neither page nor body.
    QTest::newRow("302, 200: no GET") << QByteArrayList {found1, pageAnswer("HTTP/1.1 200 OK", "form")}
                                      << QByteArrayList {post, repeated} << false << QByteArray()
                                      << QByteArray("HTTP/1.1 200 OK");
    // These answers carry the same /l2 that a 302 would have turned into a GET. The expected
    // requests stop after the second POST, so having a Location is not enough: the code has to be
    // 302.
    for (const char* status :
         {"HTTP/1.1 301 Moved Permanently", "HTTP/1.1 303 See Other", "HTTP/1.1 307 Temporary Redirect"}) {
        QTest::addRow("302, %s: no GET", status)
            << QByteArrayList {found1, redirectAnswer(status, "/l2")} << QByteArrayList {post, repeated} << false
            << QByteArray() << QByteArray(status);
    }
    // Without a redirect the POST is not repeated either, so one request is the whole exchange.
    QTest::newRow("200 at once: no GET") << QByteArrayList {pageAnswer("HTTP/1.1 200 OK", "form")}
                                         << QByteArrayList {post} << false << QByteArray()
                                         << QByteArray("HTTP/1.1 200 OK");
    // "Failure" in the row name means that no page came. The exchange itself still counts as
    // answered, as answerSequences() checks for this row too.
    QTest::newRow("302, 500: failure") << QByteArrayList {found1, pageAnswer("HTTP/1.1 500 Internal Server Error", "")}
                                       << QByteArrayList {post, repeated} << false << QByteArray()
                                       << QByteArray("HTTP/1.1 500 Internal Server Error");
    // The status text repeats the server's line with its own version, here HTTP/1.0, and not the
    // version of the request.
    QTest::newRow("403 at once: failure")
        << QByteArrayList {pageAnswer("HTTP/1.0 403 Forbidden", "")} << QByteArrayList {post} << false << QByteArray()
        << QByteArray("HTTP/1.0 403 Forbidden");
    // The GET was made but its answer is an error, so the body "brak" must not be handed on as a
    // page.
    QTest::newRow("results page 404") << QByteArrayList {found1, found2, pageAnswer("HTTP/1.1 404 Not Found", "brak")}
                                      << QByteArrayList {post, repeated, get} << false << QByteArray()
                                      << QByteArray("HTTP/1.1 404 Not Found");
    // An empty body with status 200 is still a page. Callers have to look at hasPage to tell this
    // from an exchange without a page, since the body is empty in both.
    QTest::newRow("empty results page") << QByteArrayList {found1, found2, pageAnswer("HTTP/1.1 200 OK", "")}
                                        << QByteArrayList {post, repeated, get} << true << QByteArray()
                                        << QByteArray("HTTP/1.1 200 OK");
    // The GET follows one redirect by itself, which makes four requests for four answers. The
    // status text and the body come from the last answer, not from the redirect.
    QTest::newRow("results page redirects once")
        << QByteArrayList {found1, found2, redirectAnswer("HTTP/1.1 302 Found", "/l3"),
                           pageAnswer("HTTP/1.1 200 OK", "strona")}
        << QByteArrayList {post, repeated, get, "GET /l3 HTTP/1.1"} << true << QByteArray("strona")
        << QByteArray("HTTP/1.1 200 OK");
    QTest::newRow("302 at once, 200: no GET")
        << QByteArrayList {redirectAnswer("HTTP/1.1 302 Found", "/l1"), pageAnswer("HTTP/1.0 200 OK", "x")}
        << QByteArrayList {post, repeated} << false << QByteArray() << QByteArray("HTTP/1.0 200 OK");
    // Far larger than any real results page, and within the default limits.
    const QByteArray large = QByteArray("<html>") + QByteArray(1 << 20, 'x') + "</html>";
    // The body has 1,048,576 filler bytes plus 6 and 7 for the tags, 1,048,589 in all. It passes
    // through pageAnswer() as a C string, which works because it holds no zero byte.
    QTest::newRow("results page of 1 MiB")
        << QByteArrayList {found1, found2, pageAnswer("HTTP/1.1 200 OK", large.constData())}
        << QByteArrayList {post, repeated, get} << true << large << QByteArray("HTTP/1.1 200 OK");
    // A redirect at the GET's second request ends it: its body is dropped.
    QTest::newRow("results page redirects twice: empty page")
        << QByteArrayList {found1, found2, redirectAnswer("HTTP/1.1 302 Found", "/l3"),
                           BytesOf(HttpAnswer("HTTP/1.1 302 Found",
                                              {"Location: /l4", "Content-Type: text/html; charset=utf-8"},
                                              "<p>Wyniki wyszukiwania</p>"))}
        << QByteArrayList {post, repeated, get, "GET /l3 HTTP/1.1"} << true << QByteArray()
        << QByteArray("HTTP/1.1 302 Found");
    // The POST's answers are never used: their bodies count for nothing, however large.
    const std::string beyondLimit(9 << 20, 'x');
    // Each POST answer here carries 9,437,184 bytes. The answers are built with HttpAnswer
    // directly because redirectAnswer() has a fixed body. The redirects must still be acted on,
    // with no complaint about size.
    QTest::newRow("POST answered with 9 MiB, then the results page")
        << QByteArrayList {BytesOf(HttpAnswer("HTTP/1.1 302 Found", {"Location: /l1"}, beyondLimit)),
                           BytesOf(HttpAnswer("HTTP/1.1 302 Found", {"Location: /l2"}, beyondLimit)),
                           pageAnswer("HTTP/1.1 200 OK", "Wyniki wyszukiwania")}
        << QByteArrayList {post, repeated, get} << true << QByteArray("Wyniki wyszukiwania")
        << QByteArray("HTTP/1.1 200 OK");
    // Here the large body belongs to the answer that ends the exchange. The outcome is still a
    // plain 200 without a page, not the body limit failure that a results page of excessive size
    // gives.
    QTest::newRow("final POST answer of 9 MiB: no GET")
        << QByteArrayList {found1, BytesOf(HttpAnswer("HTTP/1.1 200 OK", {}, beyondLimit))}
        << QByteArrayList {post, repeated} << false << QByteArray() << QByteArray("HTTP/1.1 200 OK");
}

void TestDirectorySearch::answerSequences()
{
    QFETCH(QByteArrayList, answers);
    QFETCH(QByteArrayList, requestLines);
    QFETCH(bool, hasPage);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, statusText);

    ScriptedHttpServer server;
    for (const QByteArray& bytes : answers)
        server.Append({.bytes = bytes.toStdString()});
    const net::SearchOutcome outcome = net::SearchDirectory(server.Url("/szukaj"), "katalog.pl", QuickLimits());

    // QCOMPARE leaves the function at the first mismatch. With the status text compared first, an
    // exchange that broke down is reported in its own words instead of as a missing page.
    QCOMPARE(BytesOf(outcome.statusText), statusText);
    // An answer the client took, with its code.
    QVERIFY(outcome.status == core::ExchangeStatusOfWords(outcome.statusText));
    // This holds for the 403, 404 and 500 rows as well: the kind says that an HTTP answer was
    // taken, not that the answer was a good one.
    QCOMPARE(outcome.status.kind, core::ExchangeKind::Answered);
    QCOMPARE(outcome.hasPage, hasPage);
    QCOMPARE(BytesOf(outcome.body), body);
    // Without a page the content type is empty even if the last answer sent one, as in the row
    // "302, 200: no GET". The row that redirects twice counts as having a page, so its last
    // redirect sends the header for this check.
    QCOMPARE(BytesOf(outcome.contentType), hasPage ? QByteArray("text/html; charset=utf-8") : QByteArray());
    const auto requests = server.Requests();
    // Equal sizes are a precondition of the loop below, which indexes requestLines by the position
    // in the request log.
    QCOMPARE(requests.size(), static_cast<std::size_t>(requestLines.size()));
    for (std::size_t i = 0; i < requests.size(); ++i)
        QCOMPARE(BytesOf(requests[i].RequestLine()), requestLines[static_cast<qsizetype>(i)]);
}

// The requests are compared as whole byte strings, so header order, letter case and line ends
// count, along with any header too many.
void TestDirectorySearch::wireBytesOfTheExchange()
{
    // The search as the directory script answers it: a relative redirect to
    // the same script with a session cookie, then one to the results page.
    ScriptedHttpServer server({
        {.bytes
         = HttpAnswer("HTTP/1.1 302 Found", {"Set-Cookie: PHPSESSID=s1; path=/", "Location: ../katalog/szukaj.php"})},
        {.bytes = HttpAnswer("HTTP/1.1 302 Found",
                             {"Set-Cookie: lang=pl; path=/", "Location: ./wyniki/../szukaj,moja-strona.html"})},
        {.bytes = HttpAnswer("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"}, "Wyniki wyszukiwania")},
    });
    // A blank, "+" and "&" of the domain, and "ą" as its Windows-1250 byte.
    const net::SearchOutcome outcome
        = net::SearchDirectory(server.Url("/index/szukaj.php"), "moja strona+&\xB9.pl", QuickLimits());
    QCOMPARE(BytesOf(outcome.statusText), QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(outcome.hasPage);
    QCOMPARE(BytesOf(outcome.body), QByteArray("Wyniki wyszukiwania"));
    QCOMPARE(BytesOf(outcome.contentType), QByteArray("text/html; charset=utf-8"));
    QVERIFY(net::UserAgent().starts_with("Mozilla/5.0 (compatible; Trawlik/"));

    // These headers open all three requests in this order. The port differs from run to run, so
    // Host is built from the server's own address.
    const std::string common
        = "Host: " + server.HostAndPort() + "\r\nUser-Agent: " + std::string(net::UserAgent()) + "\r\nAccept: */*\r\n";
    // The blank becomes %20 and the byte 0xB9 becomes %B9, while "+" and "&" stay as they are.
    // That gives 29 bytes for the keyword part and 14 for the rest, the 43 of the Content-Length
    // below. A change to the domain or the form fields changes that number.
    const std::string body = "keyword=moja%20strona+&%B9.pl&search=Szukaj";
    const std::string postTail = "Content-Length: 43\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body;
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), std::size_t {3});
    // No cookie is known yet, so the first POST goes without a Cookie header.
    QCOMPARE(BytesOf(requests[0].bytes), BytesOf("POST /index/szukaj.php HTTP/1.0\r\n" + common + postTail));
    // The relative Location is resolved against /index/szukaj.php: "../katalog/szukaj.php" leaves
    // /index and gives /katalog/szukaj.php. The form body is sent again unchanged, and the cookie
    // of the first answer stands before Content-Length.
    QCOMPARE(BytesOf(requests[1].bytes),
             BytesOf("POST /katalog/szukaj.php HTTP/1.0\r\n" + common + "Cookie: PHPSESSID=s1\r\n" + postTail));
    // "./wyniki/../szukaj,moja-strona.html" under /katalog/ loses its dot segments before it is
    // sent. Both cookies have the path "/" and go out in the order they were set. A GET has no
    // form body, so the blank line follows the cookies at once.
    QCOMPARE(BytesOf(requests[2].bytes), BytesOf("GET /katalog/szukaj,moja-strona.html HTTP/1.1\r\n" + common
                                                 + "Cookie: PHPSESSID=s1; lang=pl\r\n\r\n"));
}

void TestDirectorySearch::cookiesNeverReachTheNextRow()
{
    // Two rows of the same directory, one after the other.
    const std::string withCookie = HttpAnswer("HTTP/1.1 302 Found", {"Set-Cookie: sid=row1; path=/", "Location: /l1"});
    // This answer sets no cookie, so what the GET sends can only come from the first answer of the
    // same search.
    const std::string second = HttpAnswer("HTTP/1.1 302 Found", {"Location: /l2"});
    const std::string page = HttpAnswer("HTTP/1.1 200 OK", {}, "Wyniki wyszukiwania");
    // One search uses three answers, so the script is the same three twice over.
    ScriptedHttpServer server({{.bytes = withCookie},
                               {.bytes = second},
                               {.bytes = page},
                               {.bytes = withCookie},
                               {.bytes = second},
                               {.bytes = page}});
    for (int row = 0; row < 2; ++row)
        QCOMPARE(BytesOf(net::SearchDirectory(server.Url("/s"), "katalog.pl", QuickLimits()).statusText),
                 QByteArray("HTTP/1.1 200 OK"));

    const auto requests = server.Requests();
    QCOMPARE(requests.size(), std::size_t {6});
    // Positions 0 and 3 are the first POSTs of the two searches. A value at position 3 would mean
    // that the cookies of the first row outlived its search.
    const QByteArrayList cookies = {"", "sid=row1", "sid=row1", "", "sid=row1", "sid=row1"};
    for (std::size_t i = 0; i < requests.size(); ++i)
        QCOMPARE(BytesOf(requests[i].Header("Cookie")), cookies[static_cast<qsizetype>(i)]);
}

// The text in "kind" selects a branch in failures(), so a new row needs a branch with exactly the
// same text. "requests" counts what the scripted server must have received by the time the
// exchange fails.
void TestDirectorySearch::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("statusText");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("exchangeKind"); // core::ExchangeKind

    using K = core::ExchangeKind;
    QTest::newRow("refused") << "refused" << QByteArray("Socket Error # 111\r\nConnection refused.") << 0
                             << int(K::ConnectionRefused);
    QTest::newRow("connect limit") << "unanswered" << QByteArray("Connect timed out.") << 0 << int(K::ConnectTimeout);
    // The address points at the scripted server's own port, so the count of 0 shows that the
    // scheme alone stops the search.
    QTest::newRow("https address") << "https" << QByteArray("IOHandler value is not valid") << 0
                                   << int(K::HttpsNotAllowed);
    // Both POSTs go out over http. The https address arrives in the second answer and is turned
    // down before the GET, hence 2 requests.
    QTest::newRow("https results page") << "https results page" << QByteArray("IOHandler value is not valid") << 2
                                        << int(K::HttpsNotAllowed);
    QTest::newRow("closed before status line")
        << "closed" << QByteArray("Connection Closed Gracefully.") << 1 << int(K::Closed);
    QTest::newRow("read limit while posting")
        << "silent post" << QByteArray("Read Timeout") << 1 << int(K::ReadTimeout);
    // The GET is the third request. The read limit runs out in the middle of its body, after the
    // status line has already come.
    QTest::newRow("read limit on the results page")
        << "silent page" << QByteArray("Read Timeout") << 3 << int(K::ReadTimeout);
    QTest::newRow("total limit on a trickled results page")
        << "trickled page" << QByteArray("Exchange Timeout") << 3 << int(K::ExchangeTimeout);
    // Each answer alone within the limit, the exchange as a whole not.
    QTest::newRow("total limit across the requests")
        << "trickled exchange" << QByteArray("Exchange Timeout") << 2 << int(K::ExchangeTimeout);
    // The missing header is treated as an empty address, which the status text shows between its
    // quotes. The POST is not repeated.
    QTest::newRow("302 without Location")
        << "no location" << QByteArray("Not an absolute http address: \"\"") << 1 << int(K::Other);
    QTest::newRow("results page above the body limit")
        << "huge page" << QByteArray("Answer body larger than 100000 bytes.") << 3 << int(K::BodyTooLarge);
}

// The branches prepare the address and the script for one kind of failure. The checks at the end
// are common to all rows and include the server's request count, even where the address leads
// elsewhere.
void TestDirectorySearch::failures()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, statusText);
    QFETCH(int, requests);
    QFETCH(int, exchangeKind);

    ScriptedHttpServer server;
    RefusingPort refusing;
    UnansweredPort unanswered;
    const std::string secure = "https://127.0.0.1:" + std::to_string(server.Port());
    std::string address = server.Url("/s");
    const std::string found1 = HttpAnswer("HTTP/1.1 302 Found", {"Location: /l1"});
    if (kind == "refused") {
        address = refusing.Url("/s");
    } else if (kind == "unanswered") {
        address = unanswered.Url("/s");
    } else if (kind == "https") {
        address = secure + "/s";
    } else if (kind == "https results page") {
        server.Append({.bytes = found1});
        server.Append({.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: " + secure + "/l2"})});
    } else if (kind == "closed") {
        // The server takes the request and then closes without having sent a byte.
        server.Append({.bytes = "", .after = AfterAnswer::Close});
    } else if (kind == "silent post") {
        // The connection stays open and silent, so the client's read limit has to end the wait.
        server.Append({.bytes = "", .after = AfterAnswer::Hold});
    } else if (kind == "silent page") {
        server.Append({.bytes = found1});
        server.Append({.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: /l2"})});
        // 6 of the promised 100 body bytes arrive and then the connection is held. The client can
        // neither finish the body nor see a close.
        server.Append({.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nWyniki", .after = AfterAnswer::Hold});
    } else if (kind == "trickled page") {
        // Each byte well within the read limit, the whole page far beyond the total one.
        server.Append({.bytes = found1});
        server.Append({.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: /l2"})});
        // The status line, its line end, the blank line and the 19 body bytes make at least 38
        // bytes. At 50 ms each that is 1.9 s or more, against a total limit of 1 s and a read
        // limit of 300 ms.
        server.Append(
            {.bytes = HttpAnswer("HTTP/1.1 200 OK", {}, "Wyniki wyszukiwania"), .trickleBytes = 1, .trickleGap = 50ms});
    } else if (kind == "trickled exchange") {
        // About 640 ms an answer.
        for (const std::string& bytes : {found1, HttpAnswer("HTTP/1.1 302 Found", {"Location: /l2"}),
                                         HttpAnswer("HTTP/1.1 200 OK", {}, "Wyniki wyszukiwania")})
            server.Append(
                {.bytes = bytes, .trickleBytes = 1, .trickleGap = std::chrono::milliseconds(640) / bytes.size()});
    } else if (kind == "huge page") {
        // Chunked, so that only the bytes themselves can show the size.
        const std::string chunk(50000, 'x');
        std::string page = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // C350 is 50000 in hexadecimal. Two chunks come to exactly the limit of 100000 bytes, and
        // the third takes the body above it.
        for (int i = 0; i < 3; ++i)
            page += "C350\r\n" + chunk + "\r\n";
        server.Append({.bytes = found1});
        server.Append({.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: /l2"})});
        // The closing chunk makes the answer well formed, so its size is the one thing that can
        // fail it.
        server.Append({.bytes = page + "0\r\n\r\n"});
    } else if (kind == "no location") {
        server.Append({.bytes = HttpAnswer("HTTP/1.1 302 Found")});
    }

    net::ClientSettings settings = QuickLimits();
    settings.connectTimeout = 300ms;
    settings.readTimeout = 300ms;
    // In the "trickled exchange" row the first answer takes about 640 ms and the second would end
    // near 1280 ms. The limit falls within the second answer, so 2 requests are expected and the
    // GET is not made.
    settings.exchangeTimeout = 1s;
    settings.maxBodyBytes = 100000;
    const net::SearchOutcome outcome = net::SearchDirectory(address, "katalog.pl", settings);
    QCOMPARE(BytesOf(outcome.statusText), statusText);
    QCOMPARE(int(outcome.status.kind), exchangeKind);
    // The history reads the words of earlier files into the same kind.
    QVERIFY(outcome.status == core::ExchangeStatusOfWords(outcome.statusText));
    // Part of a page counts as no page. The bytes that came before a timeout or before the body
    // limit are dropped, as the empty body below confirms.
    QVERIFY(!outcome.hasPage);
    QCOMPARE(BytesOf(outcome.body), QByteArray());
    QCOMPARE(server.Requests().size(), static_cast<std::size_t>(requests));
}

// A list address with a Unicode host (Windows-1250 in the list) is asked
// for under its IDNA form, which the test maps to the server; one without
// such a form costs no connection.
void TestDirectorySearch::internationalHost_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("wireHost"); // "" when nothing may be sent
    // The three escaped bytes are Polish letters in Windows-1250. The last escape ends before "ty"
    // because "t" is no hexadecimal digit; a letter from a to f there would be read as part of it.
    QTest::newRow("Polish letters") << QByteArray("katalog-\xbf\xf3\xb3ty.pl")
                                    << QByteArray("xn--katalog-ty-nbb26grv.pl");
    // Capitals must give the same wire name as the small letters above, so case is folded before
    // the name is encoded.
    QTest::newRow("in capitals") << QByteArray("KATALOG-\xaf\xd3\xa3TY.PL") << QByteArray("xn--katalog-ty-nbb26grv.pl");
    QTest::newRow("no IDNA form") << QByteArray("katalog\xa0\xbf\xf3\xb3ty.pl") << QByteArray();
    // In Windows-1250 the byte 0xAD is the soft hyphen. Dropping it would leave a plain loopback
    // address, so the host has to be refused as it stands and not cleaned up and asked.
    QTest::newRow("loopback in other letters") << QByteArray("127.0.0.1\xad") << QByteArray();
}

void TestDirectorySearch::internationalHost()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, wireHost);

    ScriptedHttpServer server;
    // The answers are ready in the rows that expect no connection too, so a request sent by
    // mistake would be served and noticed.
    server.Append({.bytes = redirectAnswer("HTTP/1.1 302 Found", "/szukaj2").toStdString()});
    server.Append({.bytes = redirectAnswer("HTTP/1.1 302 Found", "/wyniki").toStdString()});
    server.Append({.bytes = pageAnswer("HTTP/1.1 200 OK", "Wyniki wyszukiwania").toStdString()});
    const std::string port = std::to_string(server.Port());
    net::ClientSettings settings = QuickLimits();
    // An entry has libcurl's form of host, port and address. Only the IDNA name is mapped, so a
    // request under another spelling would not find the server this way.
    settings.resolve = {"xn--katalog-ty-nbb26grv.pl:" + port + ":127.0.0.1"};
    const net::SearchOutcome outcome
        = net::SearchDirectory("http://" + host.toStdString() + ":" + port + "/szukaj", "moja-firma.pl", settings);

    if (wireHost.isEmpty()) {
        QCOMPARE(BytesOf(outcome.statusText), QByteArray(net::kInvalidIdnHostText.data()));
        // Connections are counted instead of requests, which also catches one that was opened and
        // then left unused.
        QCOMPARE(server.ConnectionCount(), std::size_t {0});
        return;
    }
    QCOMPARE(BytesOf(outcome.statusText), QByteArray("HTTP/1.1 200 OK"));
    // The page address is that of the GET, under the IDNA name and with the port. Later requests
    // for the row start from it.
    QCOMPARE(BytesOf(outcome.pageAddress), "http://" + wireHost + ":" + QByteArray::fromStdString(port) + "/wyniki");
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), std::size_t {3});
    QCOMPARE(BytesOf(requests[0].Header("Host")), wireHost + ":" + QByteArray::fromStdString(port));
    // The pins are dereferenced on the next line, so a null pointer has to end the test here.
    QVERIFY(outcome.pins);
    QCOMPARE(outcome.pins->AddressOf(wireHost.toStdString(), server.Port()), std::optional<std::string>("127.0.0.1"));
}

// The generated main() needs no display. The .moc file is included below because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDirectorySearch)
#include "TestDirectorySearch.moc"
