// The request for a found entry's page: which addresses it may go to, the
// redirects it follows, and what it brings back, against a scripted
// directory on loopback. An address off the directory must cost no request,
// to the directory or anywhere else.

#include "net/EntryPage.h"
#include "net/Url.h"
#include "support/Bytes.h"
#include "support/QuickLimits.h"
#include "support/ScriptedHttpServer.h"

#include <QTest>

using testsupport::BytesOf;
using testsupport::HttpAnswer;
using testsupport::QuickLimits;
using testsupport::ScriptedHttpServer;

Q_DECLARE_METATYPE(net::EntryPageEnd)

namespace {

QByteArray redirectTo(const QByteArray& location)
{
    return BytesOf(HttpAnswer("HTTP/1.1 302 Found", {"Location: " + location.toStdString()}, "moved"));
}

QByteArray page(const char* body, const std::vector<std::string>& headers = {})
{
    std::vector<std::string> all {"Content-Type: text/html; charset=utf-8"};
    all.insert(all.end(), headers.begin(), headers.end());
    return BytesOf(HttpAnswer("HTTP/1.1 200 OK", all, body));
}

} // namespace

class TestEntryPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameSite_data();
    void sameSite();
    void requests_data();
    void requests();
    void nothingSentToAnotherPort();
};

void TestEntryPage::initTestCase() { net::GlobalInit(); }

void TestEntryPage::sameSite_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("directory");
    QTest::addColumn<bool>("same");

    QTest::newRow("same host") << QByteArray("http://k.pl/wpis/1") << QByteArray("http://k.pl/") << true;
    QTest::newRow("www. on the entry") << QByteArray("http://www.k.pl/w") << QByteArray("http://k.pl/") << true;
    QTest::newRow("www. on the directory") << QByteArray("http://k.pl/w") << QByteArray("http://www.k.pl/") << true;
    QTest::newRow("letter case") << QByteArray("http://K.PL/w") << QByteArray("http://k.pl/") << true;
    QTest::newRow("https on its own port") << QByteArray("https://k.pl/w") << QByteArray("http://k.pl/") << true;
    QTest::newRow("the same port written") << QByteArray("http://k.pl:80/w") << QByteArray("http://k.pl/") << true;
    QTest::newRow("another port") << QByteArray("http://k.pl:8080/w") << QByteArray("http://k.pl/") << false;
    QTest::newRow("a subdomain") << QByteArray("http://wpisy.k.pl/w") << QByteArray("http://k.pl/") << false;
    QTest::newRow("a longer name") << QByteArray("http://xk.pl/w") << QByteArray("http://k.pl/") << false;
    QTest::newRow("www. alone") << QByteArray("http://www./w") << QByteArray("http://k.pl/") << false;
    QTest::newRow("an address on the user's network")
        << QByteArray("http://192.168.1.1/w") << QByteArray("http://k.pl/") << false;
    QTest::newRow("another loopback address")
        << QByteArray("http://127.0.0.2:81/") << QByteArray("http://127.0.0.1:81/") << false;
    QTest::newRow("no http") << QByteArray("ftp://k.pl/w") << QByteArray("http://k.pl/") << false;
}

void TestEntryPage::sameSite()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, directory);
    QFETCH(bool, same);
    const auto a = net::OriginOf(address.toStdString());
    const auto d = net::OriginOf(directory.toStdString());
    QVERIFY(d);
    QCOMPARE(a && net::SameSite(*a, *d), same);
}

void TestEntryPage::requests_data()
{
    QTest::addColumn<QByteArray>("link"); // "%1": the directory's "http://127.0.0.1:port"
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<QByteArrayList>("requestLines");
    QTest::addColumn<net::EntryPageEnd>("end");
    QTest::addColumn<QByteArray>("text"); // the body, the status text or the redirect's target

    using End = net::EntryPageEnd;
    const QByteArray entry = page("<a href=\"http://moja-firma.pl/\">Moja firma</a>");
    QTest::newRow("relative link") << QByteArray("wpis/12.html") << QByteArrayList {entry}
                                   << QByteArrayList {"GET /szukaj/wpis/12.html HTTP/1.1"} << End::Loaded
                                   << QByteArray("<a href=\"http://moja-firma.pl/\">Moja firma</a>");
    QTest::newRow("absolute link on the directory")
        << QByteArray("%1/katalog/12") << QByteArrayList {entry} << QByteArrayList {"GET /katalog/12 HTTP/1.1"}
        << End::Loaded << QByteArray("<a href=\"http://moja-firma.pl/\">Moja firma</a>");
    QTest::newRow("redirects within the directory")
        << QByteArray("/w1") << QByteArrayList {redirectTo("/w2"), redirectTo("%1/w3"), redirectTo("w4"), entry}
        << QByteArrayList {"GET /w1 HTTP/1.1", "GET /w2 HTTP/1.1", "GET /w3 HTTP/1.1", "GET /w4 HTTP/1.1"}
        << End::Loaded << QByteArray("<a href=\"http://moja-firma.pl/\">Moja firma</a>");
    QTest::newRow("one redirect too many")
        << QByteArray("/w1")
        << QByteArrayList {redirectTo("/w2"), redirectTo("/w3"), redirectTo("/w4"), redirectTo("/w5"), entry}
        << QByteArrayList {"GET /w1 HTTP/1.1", "GET /w2 HTTP/1.1", "GET /w3 HTTP/1.1", "GET /w4 HTTP/1.1"}
        << End::Failed << QByteArray("HTTP/1.1 302 Found");
    QTest::newRow("redirect loop") << QByteArray("/w1")
                                   << QByteArrayList {redirectTo("/w1"), redirectTo("/w1"), redirectTo("/w1"),
                                                      redirectTo("/w1"), redirectTo("/w1")}
                                   << QByteArrayList {"GET /w1 HTTP/1.1", "GET /w1 HTTP/1.1", "GET /w1 HTTP/1.1",
                                                      "GET /w1 HTTP/1.1"}
                                   << End::Failed << QByteArray("HTTP/1.1 302 Found");
    QTest::newRow("redirect to the user's site")
        << QByteArray("/out.php?id=7") << QByteArrayList {redirectTo("http://www.moja-firma.pl/")}
        << QByteArrayList {"GET /out.php?id=7 HTTP/1.1"} << End::OutsideDirectory
        << QByteArray("http://www.moja-firma.pl/");
    QTest::newRow("redirect to another name of the same server")
        << QByteArray("/out") << QByteArrayList {redirectTo("http://localhost:%2/tajne")}
        << QByteArrayList {"GET /out HTTP/1.1"} << End::OutsideDirectory << QByteArray("http://localhost:%2/tajne");
    QTest::newRow("entry page 404") << QByteArray("/wpis")
                                    << QByteArrayList {BytesOf(HttpAnswer("HTTP/1.1 404 Not Found", {}, "brak"))}
                                    << QByteArrayList {"GET /wpis HTTP/1.1"} << End::Failed
                                    << QByteArray("HTTP/1.1 404 Not Found");
    // The same server under another name: a request would show in its log.
    for (const char* link : {"http://localhost:%2/wpis", "http://127.0.0.2:%2/wpis", "file:///etc/passwd",
                             "javascript:alert(1)", "data:text/html,<b>x</b>", "mailto:a@b.pl",
                             "https://127.0.0.1:%2/w", "//localhost:%2/wpis", "http://[::1]:%2/wpis"})
        QTest::addRow("%s", link) << QByteArray(link) << QByteArrayList {entry} << QByteArrayList {}
                                  << End::OutsideDirectory << QByteArray();
}

void TestEntryPage::requests()
{
    QFETCH(QByteArray, link);
    QFETCH(QByteArrayList, answers);
    QFETCH(QByteArrayList, requestLines);
    QFETCH(net::EntryPageEnd, end);
    QFETCH(QByteArray, text);

    ScriptedHttpServer server;
    const QByteArray base = QByteArray::fromStdString(server.Url(""));
    const QByteArray port = QByteArray::number(server.Port());
    const auto filled = [&](QByteArray bytes) { return bytes.replace("%1", base).replace("%2", port); };
    for (const QByteArray& answer : answers)
        server.Append({.bytes = filled(answer).toStdString()});

    const net::EntryPageOutcome outcome = net::FetchEntryPage(
        filled(link).toStdString(), server.Url("/szukaj/moja-firma.pl"), server.Url("/"), QuickLimits());

    QCOMPARE(outcome.end, end);
    QByteArrayList made;
    for (const auto& request : server.Requests())
        made << QByteArray::fromStdString(request.RequestLine());
    QCOMPARE(made, requestLines);
    switch (end) {
    case net::EntryPageEnd::Loaded:
        QCOMPARE(BytesOf(outcome.body), text);
        QCOMPARE(BytesOf(outcome.address), filled("%1") + requestLines.last().split(' ').at(1));
        break;
    case net::EntryPageEnd::Failed:
        QCOMPARE(BytesOf(outcome.statusText), text);
        QVERIFY(outcome.body.empty());
        break;
    case net::EntryPageEnd::OutsideDirectory:
        QCOMPARE(BytesOf(outcome.redirectTarget), filled(text));
        QVERIFY(outcome.body.empty());
        break;
    }
}

// A directory that names a page on another port of the same host: the
// server there hears nothing, and its X-Robots-Tag is not read either. The
// directory's own page hands on its X-Robots-Tag and Link values.
void TestEntryPage::nothingSentToAnotherPort()
{
    ScriptedHttpServer directory;
    directory.Append({.bytes = page("katalog", {"X-Robots-Tag: noindex", "Link: </kanon>; rel=canonical",
                                                "X-Robots-Tag: nofollow", "link:  </a.css>; rel=preload "})
                                   .toStdString()});
    ScriptedHttpServer elsewhere;
    elsewhere.Append({.bytes = page("gdzie indziej").toStdString()});
    const net::EntryPageOutcome off
        = net::FetchEntryPage(elsewhere.Url("/wpis"), directory.Url("/szukaj"), directory.Url("/"), QuickLimits());
    QCOMPARE(off.end, net::EntryPageEnd::OutsideDirectory);
    QCOMPARE(elsewhere.ConnectionCount(), std::size_t {0});

    const net::EntryPageOutcome on
        = net::FetchEntryPage("/wpis", directory.Url("/szukaj"), directory.Url("/"), QuickLimits());
    QCOMPARE(on.end, net::EntryPageEnd::Loaded);
    QCOMPARE(on.robotsTags, (std::vector<std::string> {"noindex", "nofollow"}));
    QCOMPARE(on.links, (std::vector<std::string> {"</kanon>; rel=canonical", "</a.css>; rel=preload"}));
    QCOMPARE(elsewhere.ConnectionCount(), std::size_t {0});
}

QTEST_GUILESS_MAIN(TestEntryPage)
#include "TestEntryPage.moc"
