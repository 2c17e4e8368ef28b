// A pass of several domains over one list: the runs it makes, the order in
// which it hands out the pairs, and the wait of a worker with nothing ready.

#include "run/DomainPass.h"

#include <QTest>
#include <chrono>
#include <thread>
#include <utility>

namespace {

using Step = HostScheduler::Step;
using Claims = QList<std::pair<int, int>>; // (domain, row)

} // namespace

Q_DECLARE_METATYPE(Claims)

class TestDomainPass : public QObject {
    Q_OBJECT

private slots:
    void runsGetTheListPerDomain();
    void claimsInTheSchedulersOrder_data();
    void claimsInTheSchedulersOrder();
    void pauseAskedForGoesBackOnce();
    void waitEndsAtAFinishOrForGood();
};

void TestDomainPass::runsGetTheListPerDomain()
{
    DomainPass pass({"a.pl", "b.pl"}, std::chrono::seconds(1));
    // Two spellings of one host, another host, and no address at all.
    pass.SetRows({"http://Kat.pl/x", "http://inny.pl/", "http://kat.pl./y", "nic"});

    QCOMPARE(pass.DomainCount(), std::size_t {2});
    QCOMPARE(pass.DomainOf(1), std::string("b.pl"));
    for (std::size_t domain = 0; domain < 2; ++domain) {
        QCOMPARE(pass.RunOf(domain).RowCount(), 4);
        QCOMPARE(pass.RunOf(domain).Row(2).address, std::string("http://kat.pl./y"));
    }
    QCOMPARE(pass.Scheduler().PairCount(), std::size_t {8});
    QCOMPARE(pass.Scheduler().HostCount(), std::size_t {3});
}

void TestDomainPass::claimsInTheSchedulersOrder_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<int>("domains");
    QTest::addColumn<Claims>("claims"); // until the first wait, the host interval long

    QTest::newRow("one host") << QStringList {"http://a.pl/1", "http://a.pl/2"} << 2 << Claims {{0, 0}};
    QTest::newRow("busiest host first") << QStringList {"http://a.pl/", "http://b.pl/", "http://b.pl/2"} << 2
                                        << Claims {{0, 1}, {0, 0}};
    QTest::newRow("every host once") << QStringList {"http://a.pl/", "http://b.pl/", "http://c.pl/"} << 3
                                     << Claims {{0, 0}, {0, 1}, {0, 2}};
}

void TestDomainPass::claimsInTheSchedulersOrder()
{
    QFETCH(QStringList, addresses);
    QFETCH(int, domains);
    QFETCH(Claims, claims);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(domains));
    for (int i = 0; i < domains; ++i)
        names.push_back("domena" + std::to_string(i) + ".pl");
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(addresses.size()));
    for (const QString& address : addresses)
        rows.push_back(address.toStdString());
    DomainPass pass(std::move(names), std::chrono::seconds(60));
    pass.SetRows(rows);

    Claims actual;
    std::uint64_t changes = 0;
    HostScheduler::HandOut handOut = pass.Next(changes);
    while (handOut.step == Step::Ask) {
        actual.append({handOut.pair.domain, handOut.pair.directory});
        handOut = pass.Next(changes);
    }
    QCOMPARE(actual, claims);
    QCOMPARE(handOut.step, Step::WaitForEnd);
}

void TestDomainPass::pauseAskedForGoesBackOnce()
{
    DomainPass pass({"a.pl", "b.pl"}, std::chrono::seconds(0));
    pass.SetRows({"http://a.pl/"});
    std::uint64_t changes = 0;
    const HostScheduler::HandOut first = pass.Next(changes);
    QCOMPARE(first.step, Step::Ask);
    QVERIFY(pass.Finish(first.pair, std::chrono::seconds(0)));

    const HostScheduler::HandOut again = pass.Next(changes);
    QCOMPARE(again.step, Step::Ask);
    QCOMPARE(std::pair(again.pair.domain, again.pair.directory), std::pair(first.pair.domain, first.pair.directory));
    QCOMPARE(again.pair.ask, HostScheduler::kMostAsks);
    // The second answer is kept, whatever it asks for.
    QVERIFY(!pass.Finish(again.pair, std::chrono::seconds(0)));

    const HostScheduler::HandOut other = pass.Next(changes);
    QCOMPARE(other.step, Step::Ask);
    QVERIFY(other.pair.domain != first.pair.domain);
    QVERIFY(!pass.Finish(other.pair, std::nullopt));
    QCOMPARE(pass.Next(changes).step, Step::Done);
}

void TestDomainPass::waitEndsAtAFinishOrForGood()
{
    DomainPass pass({"a.pl", "b.pl"}, std::chrono::seconds(60));
    pass.SetRows({"http://a.pl/"});
    std::uint64_t changes = 0;
    const HostScheduler::HandOut first = pass.Next(changes);
    QCOMPARE(first.step, Step::Ask);
    std::uint64_t seen = 0;
    QCOMPARE(pass.Next(seen).step, Step::WaitForEnd);

    // A wait with no end of its own ends when the exchange in flight does.
    std::thread waiter([&] { pass.Wait(seen, DomainPass::Clock::time_point::max()); });
    pass.Finish(first.pair, std::nullopt);
    waiter.join();

    QCOMPARE(pass.Next(seen).step, Step::WaitUntil);
    std::thread stopped([&] { pass.Wait(seen, DomainPass::Clock::time_point::max()); });
    pass.WakeForGood();
    stopped.join();
    // And every wait after the pass is woken for good ends at once.
    pass.Wait(seen, DomainPass::Clock::time_point::max());
}

QTEST_GUILESS_MAIN(TestDomainPass)
#include "TestDomainPass.moc"
