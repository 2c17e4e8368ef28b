// The request for a found entry's page: which addresses it may go to, the
// redirects it follows, and what it brings back, against a scripted
// directory on loopback. An address off the directory must cost no request,
// to the directory or anywhere else.

#include "net/DirectorySearch.h"
#include "net/EntryPage.h"
#include "net/Failures.h"
#include "net/HostPins.h"
#include "net/Url.h"
#include "support/Bytes.h"
#include "support/QuickLimits.h"
#include "support/SameSiteCases.h"
#include "support/ScriptedHttpServer.h"

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using testsupport::BytesOf;
using testsupport::HttpAnswer;
using testsupport::QuickLimits;
using testsupport::ScriptedHttpServer;

// Makes the enum known to Qt's meta-type system, which carries it from addColumn to QFETCH. The
// macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(net::EntryPageEnd)

namespace {

// The location may hold the placeholders "%1" and "%2". They go into the answer as they are, and
// requests() fills them in once the server's port is known.
QByteArray redirectTo(const QByteArray& location)
{
    return BytesOf(HttpAnswer("HTTP/1.1 302 Found", {"Location: " + location.toStdString()}, "moved"));
}

// Extra headers follow the Content-Type in the order given, and a name may occur more than once.
// nothingSentToAnotherPort() relies on both.
QByteArray page(const char* body, const std::vector<std::string>& headers = {})
{
    std::vector<std::string> all {"Content-Type: text/html; charset=utf-8"};
    all.insert(all.end(), headers.begin(), headers.end());
    return BytesOf(HttpAnswer("HTTP/1.1 200 OK", all, body));
}

// The Windows-1250 form of the list's "katalog-\u017c\u00f3\u0142ty.pl" and its IDNA form.
constexpr char kIdnHost[] = "katalog-\xbf\xf3\xb3ty.pl";
constexpr char kIdnaHost[] = "xn--katalog-ty-nbb26grv.pl";

// A port on another loopback address that listens and never answers: a
// connection to it waits in its queue, where the test sees it.
class Listener {
public:
    // The socket takes the same port as the scripted server but on another loopback address, so
    // that only the address of a connection decides which of the two it reaches.
    Listener(const char* address, std::uint16_t port) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in bound {};
        bound.sin_family = AF_INET;
        bound.sin_port = htons(port);
        inet_pton(AF_INET, address, &bound.sin_addr);
        // The chain stops at the first step that fails and leaves m_listening false. A constructor
        // has no result to return, so tests have to ask Listening() afterwards.
        m_listening
            = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) == 0 && listen(m_fd, 8) == 0;
    }
    ~Listener()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    // The object owns its descriptor. A copy would close the same number a second time, by when it
    // might belong to another socket.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // To be checked before ConnectionWaiting() is believed: poll() skips a negative descriptor and
    // returns 0, so a socket that never opened would look like one that nobody called.
    bool Listening() const { return m_listening; }
    // A listening socket becomes readable once a connection is in its queue. The timeout of 0
    // makes this a glance and not a wait. Nothing here accepts, so the connection is still there
    // to be seen after the client has given up.
    bool ConnectionWaiting() const
    {
        pollfd waiting {m_fd, POLLIN, 0};
        return poll(&waiting, 1, 0) == 1;
    }

private:
    int m_fd;
    bool m_listening = false;
};

// The name table replaces a DNS lookup. The pins are shared and not copied: a test that keeps its
// own pointer sees what a fetch adds to them, and a later fetch finds it there.
net::ClientSettings resolving(const std::vector<std::string>& resolve, std::shared_ptr<net::HostPins> pins = {})
{
    net::ClientSettings settings = QuickLimits();
    settings.resolve = resolve;
    settings.pins = std::move(pins);
    return settings;
}

// The port is part of the entry, so a mapping holds for this one server and not for other ports of
// the same name.
std::string entry(const std::string& host, std::uint16_t port)
{
    return host + ":" + std::to_string(port) + ":127.0.0.1";
}

} // namespace

// The tests call FetchEntryPage with the link as the page has it, the address of the page it stood
// on, the directory's address and the settings. A relative link is resolved against the second,
// and the third decides how far the request may go.
class TestEntryPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameSite_data();
    void sameSite();
    void requests_data();
    void requests();
    void nothingSentToAnotherPort();
    void internationalDirectory_data();
    void internationalDirectory();
    void pinnedToTheSearchedAddress();
    void otherHostPinnedOnce();
    void ownNetworkAfterAnInternetDirectory_data();
    void ownNetworkAfterAnInternetDirectory();
};

// Runs once before the other slots, so that the address parsing and the fetches find the library
// set up.
void TestEntryPage::initTestCase() { net::GlobalInit(); }

// libcurl's reading of the addresses that a request goes to gives the rule
// what the browser's reading of the page's links gives it.
void TestEntryPage::sameSite_data() { testsupport::SameSiteRows(); }

// The columns are defined by the shared SameSiteRows(), so a column renamed there has to be
// renamed here as well.
void TestEntryPage::sameSite()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, directory);
    QFETCH(bool, same);
    const auto a = net::OriginOf(address.toStdString());
    const auto d = net::OriginOf(directory.toStdString());
    QVERIFY(d);
    // An address that cannot be read gives no origin and counts as outside the site. The test for
    // it comes first because an empty optional must not be dereferenced.
    QCOMPARE(a && text::SameSite(*a, *d), same);
}

// The meaning of "text" follows from "end": the body for Loaded, the status line for Failed, and
// the redirect's target for OutsideDirectory. It is empty where the link itself was already
// outside, since no redirect was seen.
void TestEntryPage::requests_data()
{
    QTest::addColumn<QByteArray>("link"); // "%1": the directory's "http://127.0.0.1:port"
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<QByteArrayList>("requestLines");
    QTest::addColumn<net::EntryPageEnd>("end");
    QTest::addColumn<QByteArray>("text"); // the body, the status text or the redirect's target

    using End = net::EntryPageEnd;
    const QByteArray entry = page("<a href=\"http://moja-firma.pl/\">Moja firma</a>");
    // requests() places the link on the page /szukaj/moja-firma.pl. Its last segment is replaced,
    // which gives /szukaj/wpis/12.html.
    QTest::newRow("relative link") << QByteArray("wpis/12.html") << QByteArrayList {entry}
                                   << QByteArrayList {"GET /szukaj/wpis/12.html HTTP/1.1"} << End::Loaded
                                   << QByteArray("<a href=\"http://moja-firma.pl/\">Moja firma</a>");
    QTest::newRow("absolute link on the directory")
        << QByteArray("%1/katalog/12") << QByteArrayList {entry} << QByteArrayList {"GET /katalog/12 HTTP/1.1"}
        << End::Loaded << QByteArray("<a href=\"http://moja-firma.pl/\">Moja firma</a>");
    // Three redirects, one with a path, one absolute and one relative: "w4" seen from /w3 is /w4.
    // This is the longest chain that still loads.
    QTest::newRow("redirects within the directory")
        << QByteArray("/w1") << QByteArrayList {redirectTo("/w2"), redirectTo("%1/w3"), redirectTo("w4"), entry}
        << QByteArrayList {"GET /w1 HTTP/1.1", "GET /w2 HTTP/1.1", "GET /w3 HTTP/1.1", "GET /w4 HTTP/1.1"}
        << End::Loaded << QByteArray("<a href=\"http://moja-firma.pl/\">Moja firma</a>");
    // The first three redirects are followed and the fourth is not, so /w5 is never asked for. The
    // outcome is the status line of that last 302.
    QTest::newRow("one redirect too many")
        << QByteArray("/w1")
        << QByteArrayList {redirectTo("/w2"), redirectTo("/w3"), redirectTo("/w4"), redirectTo("/w5"), entry}
        << QByteArrayList {"GET /w1 HTTP/1.1", "GET /w2 HTTP/1.1", "GET /w3 HTTP/1.1", "GET /w4 HTTP/1.1"}
        << End::Failed << QByteArray("HTTP/1.1 302 Found");
    // A repeated address gets no treatment of its own. The limit on redirects ends the loop after
    // the same four requests, and the fifth answer stays unused.
    QTest::newRow("redirect loop") << QByteArray("/w1")
                                   << QByteArrayList {redirectTo("/w1"), redirectTo("/w1"), redirectTo("/w1"),
                                                      redirectTo("/w1"), redirectTo("/w1")}
                                   << QByteArrayList {"GET /w1 HTTP/1.1", "GET /w1 HTTP/1.1", "GET /w1 HTTP/1.1",
                                                      "GET /w1 HTTP/1.1"}
                                   << End::Failed << QByteArray("HTTP/1.1 302 Found");
    // The redirect is read but not followed. Its target is handed back, so the caller learns where
    // the directory's link leads without a request to that site.
    QTest::newRow("redirect to the user's site")
        << QByteArray("/out.php?id=7") << QByteArrayList {redirectTo("http://www.moja-firma.pl/")}
        << QByteArrayList {"GET /out.php?id=7 HTTP/1.1"} << End::OutsideDirectory
        << QByteArray("http://www.moja-firma.pl/");
    // The name leads to the same server and port, so a request sent there would show in its log.
    // The rule compares names, not the machines behind them.
    QTest::newRow("redirect to another name of the same server")
        << QByteArray("/out") << QByteArrayList {redirectTo("http://localhost:%2/tajne")}
        << QByteArrayList {"GET /out HTTP/1.1"} << End::OutsideDirectory << QByteArray("http://localhost:%2/tajne");
    // The body "brak" is dropped: a page that failed to load has only its status text.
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
    // The address takes the place of "%1" and the bare port that of "%2". The lambda's return type
    // is deduced without the reference that replace() gives, so it returns a copy and nothing
    // points into its parameter.
    const auto filled = [&](QByteArray bytes) { return bytes.replace("%1", base).replace("%2", port); };
    for (const QByteArray& answer : answers)
        server.Append({.bytes = filled(answer).toStdString()});

    const net::EntryPageOutcome outcome = net::FetchEntryPage(
        filled(link).toStdString(), server.Url("/szukaj/moja-firma.pl"), server.Url("/"), QuickLimits());

    QCOMPARE(outcome.end, end);
    // The whole list is compared, which catches a missing, an additional or a reordered request.
    // For the links outside the directory it has to be empty.
    QByteArrayList made;
    for (const auto& request : server.Requests())
        made << QByteArray::fromStdString(request.RequestLine());
    QCOMPARE(made, requestLines);
    switch (end) {
    case net::EntryPageEnd::Loaded:
        QCOMPARE(BytesOf(outcome.body), text);
        // The address must be that of the last request, after any redirects. The second word of
        // its request line is the path: "GET /w4 HTTP/1.1" gives /w4. A row that ends in Loaded
        // therefore needs at least one request line.
        QCOMPARE(BytesOf(outcome.address), filled("%1") + requestLines.last().split(' ').at(1));
        break;
    case net::EntryPageEnd::Failed:
        QCOMPARE(BytesOf(outcome.statusText), text);
        QVERIFY(outcome.body.empty());
        break;
    case net::EntryPageEnd::OutsideDirectory:
        // The placeholders are filled in here too, because the target was sent with the real port
        // in it.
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
    // The names differ in case and the last value has blanks around it. The lists below expect
    // names matched without regard to case and values without the outer blanks.
    directory.Append({.bytes = page("katalog", {"X-Robots-Tag: noindex", "Link: </kanon>; rel=canonical",
                                                "X-Robots-Tag: nofollow", "link:  </a.css>; rel=preload "})
                                   .toStdString()});
    ScriptedHttpServer elsewhere;
    // An answer is ready, so a request sent here by mistake would succeed and not fail for some
    // other reason.
    elsewhere.Append({.bytes = page("gdzie indziej").toStdString()});
    const net::EntryPageOutcome off
        = net::FetchEntryPage(elsewhere.Url("/wpis"), directory.Url("/szukaj"), directory.Url("/"), QuickLimits());
    QCOMPARE(off.end, net::EntryPageEnd::OutsideDirectory);
    // The two servers share the host and differ in the port alone, which is enough to make the
    // address foreign. Counting connections also rules out one opened without a request.
    QCOMPARE(elsewhere.ConnectionCount(), std::size_t {0});

    const net::EntryPageOutcome on
        = net::FetchEntryPage("/wpis", directory.Url("/szukaj"), directory.Url("/"), QuickLimits());
    QCOMPARE(on.end, net::EntryPageEnd::Loaded);
    // Repeated headers are kept as separate values in the order they came, although a header of
    // the other kind stood between them.
    QCOMPARE(on.robotsTags, (std::vector<std::string> {"noindex", "nofollow"}));
    QCOMPARE(on.links, (std::vector<std::string> {"</kanon>; rel=canonical", "</a.css>; rel=preload"}));
    QCOMPARE(elsewhere.ConnectionCount(), std::size_t {0});
}

// The directory is known by its Unicode name; the search asked for it
// under the IDNA form, and the results page came from there.
void TestEntryPage::internationalDirectory_data()
{
    // A row has either a Host or a status text. An empty host tells internationalDirectory() to
    // expect a failure with that text and no connection.
    QTest::addColumn<QByteArray>("link"); // "%2": the port
    QTest::addColumn<QByteArray>("host"); // the request's Host, "" for none sent
    QTest::addColumn<QByteArray>("statusText");

    const QByteArray idna = QByteArray(kIdnaHost) + ":%2";
    QTest::newRow("relative") << QByteArray("/wpis/1") << idna << QByteArray();
    QTest::newRow("the Unicode name") << QByteArray("http://") + kIdnHost + ":%2/wpis/1" << idna << QByteArray();
    QTest::newRow("the IDNA name") << QByteArray("http://") + kIdnaHost + ":%2/wpis/1" << idna << QByteArray();
    QTest::newRow("its www. name") << QByteArray("http://www.") + kIdnHost + ":%2/wpis/1" << QByteArray("www.") + idna
                                   << QByteArray();
    // The extra byte in front is the acute accent in Windows-1250, which leaves the name without
    // an IDNA form. This ends as Failed with the text for such names, not as OutsideDirectory.
    QTest::newRow("no IDNA form") << QByteArray("http://\xb4") + kIdnHost + ":%2/wpis/1" << QByteArray()
                                  << QByteArray(net::kInvalidIdnHostText.data());
    QTest::newRow("a number in other letters")
        << QByteArray("http://127.0.0.1\xad:%2/wpis/1") << QByteArray() << QByteArray(net::kInvalidIdnHostText.data());
}

void TestEntryPage::internationalDirectory()
{
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, statusText);

    ScriptedHttpServer server;
    server.Append({.bytes = page("wpis").toStdString()});
    const std::uint16_t port = server.Port();
    const std::string portText = std::to_string(port);
    const auto filled = [&](QByteArray bytes) { return bytes.replace("%2", QByteArray::fromStdString(portText)); };
    // Both names are mapped to the scripted server, so the Host header is what tells them apart.
    const net::ClientSettings settings
        = resolving({entry(kIdnaHost, port), entry(std::string("www.") + kIdnaHost, port)});

    // The page address has the IDNA name and the directory's address the Windows-1250 one. The two
    // have to be recognised as the same host, or even the relative link would count as outside.
    const net::EntryPageOutcome outcome = net::FetchEntryPage(
        filled(link).toStdString(), "http://" + std::string(kIdnaHost) + ":" + portText + "/szukaj",
        "http://" + std::string(kIdnHost) + ":" + portText + "/", settings);

    if (host.isEmpty()) {
        QCOMPARE(outcome.end, net::EntryPageEnd::Failed);
        QCOMPARE(BytesOf(outcome.statusText), statusText);
        QCOMPARE(server.ConnectionCount(), std::size_t {0});
        return;
    }
    QCOMPARE(outcome.end, net::EntryPageEnd::Loaded);
    QCOMPARE(outcome.body, std::string("wpis"));
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), std::size_t {1});
    QCOMPARE(QByteArray::fromStdString(requests[0].RequestLine()), QByteArray("GET /wpis/1 HTTP/1.1"));
    QCOMPARE(QByteArray::fromStdString(requests[0].Header("Host")), filled(host));
}

// A rebinding resolver, played by the settings: the search's answer is
// 127.0.0.1, every later one 127.0.0.2. The row's entry page still goes to
// the address the search reached, and the second address hears nothing.
void TestEntryPage::pinnedToTheSearchedAddress()
{
    // The search uses the first three answers, for its two POSTs and its GET. The fourth is the
    // entry page.
    ScriptedHttpServer directory;
    directory.Append({.bytes = BytesOf(HttpAnswer("HTTP/1.1 302 Found", {"Location: /szukaj2"})).toStdString()});
    directory.Append({.bytes = BytesOf(HttpAnswer("HTTP/1.1 302 Found", {"Location: /wyniki"})).toStdString()});
    directory.Append({.bytes = page("<a href=\"/wpis/1\">Moja firma</a>").toStdString()});
    directory.Append({.bytes = page("wpis").toStdString()});
    const std::uint16_t port = directory.Port();
    const Listener rebound("127.0.0.2", port);
    // Without this check a port that could not be opened would let the test pass with nothing
    // watching the second address.
    QVERIFY(rebound.Listening());
    const std::string base = "http://katalog.test:" + std::to_string(port);
    const std::string rebinding = "katalog.test:" + std::to_string(port) + ":127.0.0.2";

    const net::SearchOutcome search
        = net::SearchDirectory(base + "/szukaj", "moja-firma.pl", resolving({entry("katalog.test", port)}));
    QVERIFY(search.hasPage);
    // The next line dereferences the pins, and the fetch below takes them over from the search.
    QVERIFY(search.pins);
    QCOMPARE(search.pins->AddressOf("katalog.test", port), std::optional<std::string>("127.0.0.1"));

    // The settings now map the name to the second address, while the pins hold the first. The
    // pinned one must win, and the host name in the address stays as it was.
    const net::EntryPageOutcome outcome
        = net::FetchEntryPage("/wpis/1", search.pageAddress, base + "/", resolving({rebinding}, search.pins));
    QCOMPARE(outcome.end, net::EntryPageEnd::Loaded);
    QCOMPARE(outcome.body, std::string("wpis"));
    // Three requests of the search and one for the entry page.
    QCOMPARE(directory.Requests().size(), std::size_t {4});
    QVERIFY(!rebound.ConnectionWaiting());

    // Without the search's pins the same settings reach the second address:
    // the witness above can see a connection.
    net::ClientSettings unpinned = resolving({rebinding});
    // The listener takes the connection but sends nothing, so this fetch has to run into the read
    // limit. The short one keeps that wait brief.
    unpinned.readTimeout = std::chrono::milliseconds(200);
    const net::EntryPageOutcome astray = net::FetchEntryPage("/wpis/1", search.pageAddress, base + "/", unpinned);
    QCOMPARE(astray.end, net::EntryPageEnd::Failed);
    QVERIFY(rebound.ConnectionWaiting());
}

// A host of the site that the search did not reach is resolved once, by
// the row's first request to it, and kept for the row's later requests.
void TestEntryPage::otherHostPinnedOnce()
{
    ScriptedHttpServer directory;
    // The fallback answers both fetches with the same page, so the test needs no script for each.
    directory.SetFallback({.bytes = page("wpis").toStdString()});
    const std::uint16_t port = directory.Port();
    const Listener rebound("127.0.0.2", port);
    QVERIFY(rebound.Listening());
    const std::string base = "http://katalog.test:" + std::to_string(port);
    const std::string other = "http://www.katalog.test:" + std::to_string(port) + "/wpis/";
    const auto pins = std::make_shared<net::HostPins>();
    pins->Pin("katalog.test", port, "127.0.0.1");

    const net::EntryPageOutcome first = net::FetchEntryPage(other + "1", base + "/szukaj", base + "/",
                                                            resolving({entry("www.katalog.test", port)}, pins));
    QCOMPARE(first.end, net::EntryPageEnd::Loaded);
    // The fetch itself added this pin to the shared object. It is stored under the exact host name
    // and port.
    QCOMPARE(pins->AddressOf("www.katalog.test", port), std::optional<std::string>("127.0.0.1"));

    const std::string rebinding = "www.katalog.test:" + std::to_string(port) + ":127.0.0.2";
    // The name table has changed, but the pin of the first fetch decides. With the second address
    // in use this would end at the silent listener and not as Loaded.
    const net::EntryPageOutcome second
        = net::FetchEntryPage(other + "2", base + "/szukaj", base + "/", resolving({rebinding}, pins));
    QCOMPARE(second.end, net::EntryPageEnd::Loaded);
    QCOMPARE(directory.Requests().size(), std::size_t {2});
    QVERIFY(!rebound.ConnectionWaiting());
}

// The directory's own host was reached at an address of the Internet; its
// other name answering with loopback is a way into the user's own network.
void TestEntryPage::ownNetworkAfterAnInternetDirectory_data()
{
    QTest::addColumn<QByteArray>("directoryAddress");
    QTest::addColumn<net::EntryPageEnd>("end");
    // The rows differ only in where the directory was reached. What matters is whether a loopback
    // answer leads from the Internet inwards: coming from a private or loopback address it is
    // allowed.
    QTest::newRow("an Internet directory") << QByteArray("93.184.216.34") << net::EntryPageEnd::OutsideDirectory;
    QTest::newRow("a directory on the user's network") << QByteArray("192.168.1.10") << net::EntryPageEnd::Loaded;
    QTest::newRow("a directory on this machine") << QByteArray("127.0.0.1") << net::EntryPageEnd::Loaded;
}

void TestEntryPage::ownNetworkAfterAnInternetDirectory()
{
    QFETCH(QByteArray, directoryAddress);
    QFETCH(net::EntryPageEnd, end);

    ScriptedHttpServer server;
    server.SetFallback({.bytes = page("wpis").toStdString()});
    const std::uint16_t port = server.Port();
    const auto pins = std::make_shared<net::HostPins>();
    pins->Pin("katalog.test", port, directoryAddress.toStdString());
    const std::string base = "http://katalog.test:" + std::to_string(port);

    const net::EntryPageOutcome outcome
        = net::FetchEntryPage("http://www.katalog.test:" + std::to_string(port) + "/wpis", base + "/szukaj", base + "/",
                              resolving({entry("www.katalog.test", port)}, pins));
    QCOMPARE(outcome.end, end);
    // In the refused case not even a connection is made, so the decision has to fall after the
    // name is resolved and before the address is contacted.
    QCOMPARE(server.ConnectionCount(), std::size_t {end == net::EntryPageEnd::Loaded ? 1u : 0u});
}

QTEST_GUILESS_MAIN(TestEntryPage)
#include "TestEntryPage.moc"
