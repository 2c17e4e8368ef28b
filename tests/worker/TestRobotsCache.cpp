// What each host's robots.txt says, read once per run: many rows of one
// host finishing together cost that host one request, another host has its
// own, a new cache reads again, and only rules that forbid the page count.

#include "net/Global.h"
#include "support/Bytes.h"
#include "support/QuickLimits.h"
#include "support/ScriptedHttpServer.h"
#include "worker/RobotsCache.h"

#include <QTest>

#include <atomic>
#include <latch>
#include <thread>

using namespace std::chrono_literals;
using testsupport::BytesOf;
using testsupport::HttpAnswer;
using testsupport::QuickLimits;
using testsupport::ScriptedHttpServer;

namespace {

// Both groups forbid paths under a prefix, but Googlebot's is the narrower /wpis.php. The path
// /wpis/5 therefore tells which group was used: the general one forbids it, Googlebot's does not.
const std::string kRules = HttpAnswer("HTTP/1.1 200 OK", {"Content-Type: text/plain"},
                                      "User-agent: *\nDisallow: /wpis\n\nUser-agent: Googlebot\nDisallow: /wpis.php\n");

} // namespace

class TestRobotsCache : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void judgesPage_data();
    void judgesPage();
    void onceForManyRows();
    void eachHostItsOwn();
    void newCacheReadsAgain();
};

void TestRobotsCache::initTestCase() { net::GlobalInit(); }

void TestRobotsCache::judgesPage_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("disallowed");

    const QByteArray rules = BytesOf(kRules);
    QTest::newRow("Googlebot's group forbids") << rules << QByteArray("/wpis.php?id=5") << true;
    QTest::newRow("Googlebot's group allows") << rules << QByteArray("/wpis/5") << false;
    // The length 31 is given because a view of the bare literal would end at its first NUL. There
    // is no Googlebot group here, so the * group applies, and /wpis/5 begins with its /w.
    QTest::newRow("NUL bytes") << BytesOf(
        HttpAnswer("HTTP/1.1 200 OK", {}, std::string_view("\0\nUser-agent: *\n\0\nDisallow: /w\n", 31)))
                               << QByteArray("/wpis/5") << true;
    // From here on no rules are received, and each of the three rows lets the page through.
    QTest::newRow("404 allows all") << BytesOf(HttpAnswer("HTTP/1.1 404 Not Found")) << QByteArray("/wpis.php?id=5")
                                    << false;
    QTest::newRow("500 says nothing") << BytesOf(HttpAnswer("HTTP/1.1 500 Internal Server Error"))
                                      << QByteArray("/wpis.php?id=5") << false;
    QTest::newRow("no answer says nothing") << QByteArray() << QByteArray("/wpis.php?id=5") << false;
}

void TestRobotsCache::judgesPage()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, page);
    QFETCH(bool, disallowed);

    ScriptedHttpServer server({{.bytes = answer.toStdString()}});
    RobotsCache cache;
    QCOMPARE(cache.Disallows(server.Url(page.toStdString()), QuickLimits()), disallowed);
    // Asked once, whatever the answer: the second page of the host is judged
    // by the same file, or the same lack of one.
    QCOMPARE(cache.Disallows(server.Url(page.toStdString()), QuickLimits()), disallowed);
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), std::size_t {1});
    // The request is for the host's robots.txt, not for the page asked about.
    QVERIFY(requests[0].head.starts_with("GET /robots.txt "));
}

// The answer comes late, so that the rows wait for it together rather than
// find it cached.
void TestRobotsCache::onceForManyRows()
{
    ScriptedHttpServer server({{.bytes = kRules, .delay = 300ms}});
    RobotsCache cache;
    constexpr int kRows = 16;
    // Holds the rows until all 16 have arrived, so that they ask together while the answer is
    // still on its way.
    std::latch start(kRows);
    std::atomic<int> disallowed = 0;
    std::atomic<int> allowed = 0;
    std::vector<std::jthread> rows;
    rows.reserve(kRows);
    for (int row = 0; row < kRows; ++row) {
        // The row number is copied because the loop changes it while the threads run; the latch
        // and the counters are shared by reference.
        rows.emplace_back([&, row] {
            // Even rows ask for a forbidden page, each with its own query, and odd rows for a page
            // no rule names, so the 16 split into 8 and 8.
            const std::string page = server.Url(row % 2 == 0 ? "/wpis.php?id=" + std::to_string(row) : "/inne");
            start.arrive_and_wait();
            // The conditional yields the counter itself and not a copy of its value, so the
            // increment is atomic on the one chosen.
            ++(cache.Disallows(page, QuickLimits()) ? disallowed : allowed);
        });
    }
    // Destroying a jthread joins it, so the counters are final before they are compared.
    rows.clear();
    QCOMPARE(disallowed.load(), kRows / 2);
    QCOMPARE(allowed.load(), kRows / 2);
    QCOMPARE(server.Requests().size(), std::size_t {1});
}

void TestRobotsCache::eachHostItsOwn()
{
    ScriptedHttpServer first({{.bytes = kRules}});
    ScriptedHttpServer second({{.bytes = HttpAnswer("HTTP/1.1 404 Not Found")}});
    RobotsCache cache;
    QVERIFY(cache.Disallows(first.Url("/wpis.php"), QuickLimits()));
    QVERIFY(!cache.Disallows(second.Url("/wpis.php"), QuickLimits()));
    // Asked after the other host's 404, to show that its answer did not replace the first host's
    // rules.
    QVERIFY(cache.Disallows(first.Url("/wpis.php?id=2"), QuickLimits()));
    QCOMPARE(first.Requests().size(), std::size_t {1});
    QCOMPARE(second.Requests().size(), std::size_t {1});
}

void TestRobotsCache::newCacheReadsAgain()
{
    // The answers are given in this order, so the change from forbidden to allowed shows that the
    // second cache took nothing from the first. Each cache is a temporary that ends with its
    // statement.
    ScriptedHttpServer server({{.bytes = kRules}, {.bytes = HttpAnswer("HTTP/1.1 404 Not Found")}});
    QVERIFY(RobotsCache().Disallows(server.Url("/wpis.php"), QuickLimits()));
    QVERIFY(!RobotsCache().Disallows(server.Url("/wpis.php"), QuickLimits()));
    QCOMPARE(server.Requests().size(), std::size_t {2});
}

QTEST_GUILESS_MAIN(TestRobotsCache)
#include "TestRobotsCache.moc"
