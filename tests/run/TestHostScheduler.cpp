// The order of a pass over many domains, polite to each directory's host,
// driven by virtual workers on a simulated clock: each hand-out is checked
// against a model of what the hosts allow at that moment.

#include "run/HostScheduler.h"
#include "text/Site.h"

#include <QTest>
#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

using Clock = HostScheduler::Clock;
using Duration = HostScheduler::Duration;
using std::chrono::milliseconds;
using std::chrono::seconds;

// One host of a pass as the simulation plays it.
struct HostShape {
    int pairs = 1;
    int answerMs = 1000; // how long an exchange with it takes
    int expectedMs = -1; // what the history says; -1 when it knows nothing
    int retryAfterMs = -1; // a 429 with this Retry-After; -1 for none
    bool retryEvery = false; // on every exchange, else on the first only
};
using Shape = std::vector<HostShape>;

// `hosts` hosts of `pairs` pairs each, answer times spread from `fastMs` to
// `slowMs`, most of them near the fast end when `skewed`: a real list has
// many quick directories and a few slow ones. The same seed gives the same
// pass on any machine.
Shape Spread(int hosts, int pairs, int fastMs, int slowMs, bool skewed, std::uint32_t seed = 34)
{
    // The standard fixes this engine's numbers but leaves those of its distributions to the
    // library, so the raw output is scaled by hand below.
    std::mt19937 random(seed);
    Shape shape;
    for (int host = 0; host < hosts; ++host) {
        const double share = static_cast<double>(random()) / static_cast<double>(std::mt19937::max());
        // Squaring a share between 0 and 1 pulls it towards the fast end: a share of 0.5 becomes
        // 0.25, so a range of 100 to 3000 ms gives 825 ms instead of 1550.
        const double placed = skewed ? share * share : share;
        shape.push_back({pairs, fastMs + static_cast<int>(placed * (slowMs - fastMs)), -1, -1, false});
    }
    // The history is made exact here, which lets a pass over these hosts be held against the
    // scheduler's bound.
    for (HostShape& host : shape)
        host.expectedMs = host.answerMs;
    return shape;
}

// What the hosts allow, kept apart from the scheduler's own reckoning.
struct HostModel {
    // Counts the pairs neither in flight nor finished. It drops at a hand-out and rises again when
    // a refused pair goes back.
    int pairsLeft = 0;
    bool busy = false;
    // Set in place of pausedUntil when a pause is too long to wait out. Only releaseDeferred()
    // clears it, and the clock plays no part.
    bool deferred = false;
    // Exchanges that have ended, used to tell the first one from the rest when a host refuses only
    // once.
    int exchanges = 0;
    // Empty until the first hand-out, so the interval does not hold back a host never asked
    // before.
    std::optional<Clock::time_point> lastStart;
    Clock::time_point lastEnd;
    Clock::time_point pausedUntil;
};

// An exchange in flight. The standard heap functions keep the greatest element at the front, so
// ordering by operator> puts the earliest end there.
struct Exchange {
    Clock::time_point end;
    HostScheduler::Pair pair;
    bool operator>(const Exchange& other) const { return end > other.end; }
};

// N virtual workers taking hand-outs until the pass is done. The first
// broken rule ends the simulation with its description.
class Simulation {
public:
    // Each host gets its own key. Its pairs take the domains 0, 1, 2 and so on with the host's
    // index as the directory, so a host of 3 pairs at index 4 gives (0, 4), (1, 4) and (2, 4), and
    // no two pairs of a pass are alike. finish() and handOut() look up m_shape by the scheduler's
    // host number, which works because hosts are numbered from 0 in the order they are first
    // named.
    Simulation(const Shape& shape, int workers, Duration interval)
        : m_shape(shape),
          m_workers(workers),
          m_interval(interval),
          m_scheduler(interval),
          m_hosts(shape.size())
    {
        for (std::size_t host = 0; host < shape.size(); ++host) {
            const std::size_t number = m_scheduler.HostOf("host" + std::to_string(host) + ".example");
            // With -1 the scheduler is told nothing and has to fall back on its own default answer
            // time.
            if (shape[host].expectedMs >= 0)
                m_scheduler.SetAnswerTime(number, milliseconds(shape[host].expectedMs));
            for (int pair = 0; pair < shape[host].pairs; ++pair)
                m_scheduler.AddPair(pair, static_cast<std::int32_t>(host), number);
            m_hosts[number].pairsLeft = shape[host].pairs;
        }
    }

    QString Run();
    const HostScheduler& Scheduler() const { return m_scheduler; }
    // Meaningful once Run() has returned, when the clock stands at the last event it handled.
    Duration Took() const { return m_now - kStart; }
    // The hosts of the first hand-outs, in their order.
    const std::vector<std::size_t>& Order() const { return m_order; }
    // Gives 0 for a pair never handed out. The lookup uses find() because operator[] would add an
    // entry.
    int Asks(std::int32_t domain, std::int32_t directory) const
    {
        const auto at = m_asks.find({domain, directory});
        return at == m_asks.end() ? 0 : at->second;
    }

    static constexpr Clock::time_point kStart {};

private:
    // Returns the broken rule, or an empty string when none was broken. `free` is lowered by one
    // for each pair taken.
    QString handOut(int& free);
    QString checkAsk(const HostScheduler::Pair& pair);
    QString checkIdle(const HostScheduler::HandOut& handOut) const;
    void finish(const Exchange& exchange);
    bool mayGo(std::size_t host) const;
    void releaseDeferred();

    Shape m_shape;
    int m_workers;
    Duration m_interval;
    HostScheduler m_scheduler;
    std::vector<HostModel> m_hosts;
    std::vector<Exchange> m_inFlight; // a heap, the earliest end first
    std::map<std::pair<std::int32_t, std::int32_t>, int> m_asks;
    std::vector<std::size_t> m_order;
    Clock::time_point m_now = kStart;
    // Holds a time only after a worker was told to wait until one. When empty, only the end of an
    // exchange can move the clock.
    std::optional<Clock::time_point> m_wakeAt;
};

bool Simulation::mayGo(std::size_t host) const
{
    const HostModel& h = m_hosts[host];
    return h.pairsLeft > 0 && !h.busy && !h.deferred && m_now >= h.pausedUntil
           && (!h.lastStart || m_now >= *h.lastStart + m_interval);
}

// The hosts that asked for a long pause come back together once every
// other host with a pair left is in an exchange.
void Simulation::releaseDeferred()
{
    // A host in an exchange does not count as waiting, even with more pairs to come, so a deferred
    // host can return long before the others have run out of pairs.
    const bool otherWaits = std::ranges::any_of(
        m_hosts, [](const HostModel& host) { return !host.deferred && !host.busy && host.pairsLeft > 0; });
    if (otherWaits)
        return;
    // pausedUntil was never set for these hosts, so once released they are held only by the
    // interval since their last start.
    for (HostModel& host : m_hosts) {
        if (host.deferred && host.pairsLeft > 0)
            host.deferred = false;
    }
}

QString Simulation::checkAsk(const HostScheduler::Pair& pair)
{
    if (pair.host >= m_hosts.size())
        return QStringLiteral("a pair of no host");
    // The checks below read the state before this hand-out, and the model is changed only after
    // all of them pass.
    HostModel& h = m_hosts[pair.host];
    const QString where = QStringLiteral(" (host %1 at %2 ms)")
                              .arg(pair.host)
                              .arg(std::chrono::duration_cast<milliseconds>(m_now - kStart).count());
    if (h.busy)
        return QStringLiteral("two exchanges at once") + where;
    if (h.lastStart && m_now < *h.lastStart + m_interval)
        return QStringLiteral("the interval broken") + where;
    if (!h.deferred && m_now < h.pausedUntil)
        return QStringLiteral("a pause broken") + where;
    if (h.deferred)
        return QStringLiteral("a long pause's host before another's pair") + where;
    if (h.pairsLeft == 0)
        return QStringLiteral("a pair more than the host has") + where;
    // A new entry starts at 0, so the first ask must be told as 1. Counting before comparing also
    // catches an ask beyond kMostAsks.
    int& asks = m_asks[{pair.domain, pair.directory}];
    if (++asks != pair.ask || asks > HostScheduler::kMostAsks)
        return QStringLiteral("ask %1 told as %2").arg(asks).arg(pair.ask) + where;
    h.busy = true;
    h.lastStart = m_now;
    // Taken off at the hand-out, not at the end, so a pair in flight is not counted as still
    // waiting. finish() puts it back if it is to be asked again.
    --h.pairsLeft;
    return {};
}

// A worker told to wait: no host may go now, and the wait ends when the
// first one may, no later.
QString Simulation::checkIdle(const HostScheduler::HandOut& handOut) const
{
    std::optional<Clock::time_point> firstReady;
    for (std::size_t host = 0; host < m_hosts.size(); ++host) {
        if (mayGo(host))
            return QStringLiteral("a worker idle while host %1 could go").arg(host);
        const HostModel& h = m_hosts[host];
        // Busy and deferred hosts have no time of their own to wait for: the one depends on an
        // exchange ending, the other on what the remaining hosts do.
        if (h.pairsLeft > 0 && !h.busy && !h.deferred) {
            // Both limits must have passed, so the later one counts: a start at 0 ms with a 1000
            // ms interval and a pause until 5200 ms gives 5200. A host never asked could go at
            // once and was reported by mayGo() above.
            const Clock::time_point at = std::max(h.pausedUntil, h.lastStart.value_or(kStart) + m_interval);
            firstReady = std::min(firstReady.value_or(at), at);
        }
    }
    if (handOut.step == HostScheduler::Step::WaitForEnd && firstReady)
        return QStringLiteral("a wait for an end while a host waits for its time");
    // An empty firstReady is unequal to any time, so this also catches a timed wait when no host
    // is waiting for its time.
    if (handOut.step == HostScheduler::Step::WaitUntil && handOut.until != firstReady)
        return QStringLiteral("a wait that ends when no host may go");
    return {};
}

void Simulation::finish(const Exchange& exchange)
{
    const HostShape& shape = m_shape[exchange.pair.host];
    HostModel& h = m_hosts[exchange.pair.host];
    h.busy = false;
    // Has to be worked out before the count goes up, since the first exchange is the one that
    // finds it at 0.
    const bool refused = shape.retryAfterMs >= 0 && (shape.retryEvery || h.exchanges == 0);
    ++h.exchanges;
    if (!refused) {
        m_scheduler.Finish(exchange.pair, m_now);
        return;
    }
    const Duration pause = milliseconds(shape.retryAfterMs);
    // A pair refused on its last ask is not put back, which is what ends a pass whose host refuses
    // every time.
    if (exchange.pair.ask < HostScheduler::kMostAsks)
        ++h.pairsLeft;
    // The comparison is strict: a pause of exactly kLongestPause is waited out like a short one.
    if (pause > HostScheduler::kLongestPause)
        h.deferred = true;
    else
        h.pausedUntil = m_now + pause;
    // The scheduler gets the same end time and pause as the model, so the two can disagree only
    // through their own reckoning.
    m_scheduler.Finish(exchange.pair, m_now, pause);
}

// Free workers take pairs until one is told to wait.
QString Simulation::handOut(int& free)
{
    while (free > 0) {
        // Repeated before each hand-out, because the previous one made a host busy and may have
        // left only deferred hosts to choose from.
        releaseDeferred();
        const HostScheduler::HandOut next = m_scheduler.Next(m_now);
        if (next.step != HostScheduler::Step::Ask) {
            // An exchange in flight may still send its pair back, so the pass cannot be done
            // before the last one has ended.
            if (next.step == HostScheduler::Step::Done)
                return m_inFlight.empty() ? QString() : QStringLiteral("done while exchanges are in flight");
            // Nothing could end such a wait, and real workers would sleep for good.
            if (next.step == HostScheduler::Step::WaitForEnd && m_inFlight.empty())
                return QStringLiteral("a wait for an end with nothing in flight");
            if (QString broken = checkIdle(next); !broken.isEmpty())
                return broken;
            m_wakeAt = next.step == HostScheduler::Step::WaitUntil ? std::optional(next.until) : std::nullopt;
            return {};
        }
        if (QString broken = checkAsk(next.pair); !broken.isEmpty())
            return broken;
        // Keeps one entry per hand-out, not per host, so a host asked again early on would appear
        // twice.
        if (m_order.size() < m_hosts.size())
            m_order.push_back(next.pair.host);
        --free;
        m_inFlight.push_back({m_now + milliseconds(m_shape[next.pair.host].answerMs), next.pair});
        std::ranges::push_heap(m_inFlight, std::greater<>());
    }
    return {};
}

QString Simulation::Run()
{
    int free = m_workers;
    std::size_t events = 0;
    // Stops a scheduler that keeps sending workers back to wait. One host with 10 pairs may use 4
    // * (10 + 1) + 16 = 60 events, well above the 20 ends that two asks for each pair would make.
    const std::size_t mostEvents = 4 * (m_scheduler.PairCount() + m_hosts.size()) + 16;
    for (;;) {
        // handOut() leaves this alone when the workers run out before any is told to wait, and an
        // old wake time would then pull the clock backwards.
        m_wakeAt.reset();
        if (QString broken = handOut(free); !broken.isEmpty())
            return broken;
        if (m_inFlight.empty() && !m_wakeAt)
            break;
        if (++events > mostEvents)
            return QStringLiteral("no end after %1 events").arg(events);
        // The maximum stands for no wake time. The check above guarantees an exchange in flight in
        // that case, so the next step brings the clock down to a real end.
        m_now = m_wakeAt.value_or(Clock::time_point::max());
        if (!m_inFlight.empty())
            m_now = std::min(m_now, m_inFlight.front().end);
        // Everything that ends at this moment is finished before the next hand-out, so a host
        // whose answer has just come is no longer busy in the model.
        while (!m_inFlight.empty() && m_inFlight.front().end <= m_now) {
            std::ranges::pop_heap(m_inFlight, std::greater<>());
            // Copied out first, because pop_heap only moves the earliest exchange to the back and
            // pop_back then destroys it.
            const Exchange ended = m_inFlight.back();
            m_inFlight.pop_back();
            finish(ended);
            ++free;
        }
    }
    if (!m_scheduler.Done())
        return QStringLiteral("the workers stopped before the pass was done");
    // A check on the model's own count, in case the scheduler reports the pass done with pairs
    // left over.
    for (std::size_t host = 0; host < m_hosts.size(); ++host) {
        if (m_hosts[host].pairsLeft != 0)
            return QStringLiteral("host %1 has pairs never asked").arg(host);
    }
    return {};
}

double Seconds(Duration duration) { return std::chrono::duration<double>(duration).count(); }

} // namespace

// QTest::addColumn and QFETCH need the type known to Qt's meta-type system, and the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Shape)

class TestHostScheduler : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test, except that one ending in _data fills the table
    // for its namesake, which then runs once per row.
    void pass_data();
    void pass();
    void order_data();
    void order();
    void bound_data();
    void bound();
    void oneKeyOneHost();
    void emptyPass();
    void misuseRefused();
};

void TestHostScheduler::pass_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("asks"); // every ask, the second ones included
    // The pass's end against its bound when the history is right and no
    // host pauses: at least the bound, at most this many times it; 0 when
    // the bound says nothing.
    QTest::addColumn<double>("mostOverBound");

    const auto one = [](int pairs, int answerMs) { return HostShape {pairs, answerMs, answerMs, -1, false}; };
    QTest::newRow("one pair") << Shape {one(1, 500)} << 1 << 1000 << 1 << 1.0;
    // Nine intervals of 1 s and a last answer of 0.5 s make 9.5 s. With a single host there is
    // nothing to order badly, so the bound must be met exactly.
    QTest::newRow("one host, the interval longer than its answers") << Shape {one(10, 500)} << 4 << 1000 << 10 << 1.0;
    QTest::newRow("one host slower than the interval") << Shape {one(10, 2000)} << 4 << 1000 << 10 << 1.0;
    QTest::newRow("no interval") << Shape {one(10, 300), one(5, 100)} << 4 << 0 << 15 << 1.0;
    QTest::newRow("the longest interval") << Shape {one(3, 100), one(2, 100)} << 2 << 60000 << 5 << 1.0;
    // One worker has to sit through every answer, 3 + 5 + 0.5 = 8.5 s, which is more than any host
    // needs alone. Waits for the interval may add up to 15 %.
    QTest::newRow("one worker, three hosts")
        << Shape {one(3, 1000), one(1, 5000), one(5, 100)} << 1 << 1000 << 9 << 1.15;
    QTest::newRow("more workers than hosts") << Spread(5, 10, 100, 3000, false) << 100 << 1000 << 50 << 1.0;
    QTest::newRow("the same directory 1000 times") << Shape {one(1000, 200), one(3, 100)} << 10 << 1000 << 1003 << 1.0;
    QTest::newRow("answer times unknown")
        << Shape {{4, 300, -1, -1, false}, {2, 2500, -1, -1, false}} << 2 << 1000 << 6 << 0.0;
    // The history says 1 s where the host takes 300 s, so a bound reckoned from it cannot be
    // compared with the time taken.
    QTest::newRow("a host that answers at the exchange's limit")
        << Shape {{3, 300000, 1000, -1, false}, one(40, 500), one(40, 2000)} << 4 << 1000 << 83 << 0.0;
    QTest::newRow("the history wrong") << Shape {{6, 3000, 100, -1, false}, {6, 100, 3000, -1, false}} << 1 << 1000
                                       << 12 << 0.0;

    // Only the host's first exchange is refused, so one pair is asked twice: 5 + 1 + 5 = 11 asks.
    QTest::newRow("Retry-After short") << Shape {{5, 200, 200, 5000, false}, one(5, 200)} << 2 << 1000 << 11 << 0.0;
    QTest::newRow("Retry-After 0") << Shape {{5, 200, 200, 0, false}, one(5, 200)} << 2 << 1000 << 11 << 0.0;
    QTest::newRow("Retry-After of the longest pause")
        << Shape {{3, 200, 200, 120000, false}, one(30, 200)} << 2 << 1000 << 34 << 0.0;
    // The third host spends 50 s on its only pair. At 1 s the second host is asked again, no other
    // host is waiting, and the deferred one returns at once although the second has 28 pairs left.
    QTest::newRow("Retry-After a year") << Shape {{3, 200, 200, 31536000, false}, one(30, 200), one(1, 50000)} << 3
                                        << 1000 << 35 << 0.0;
    // Each pair of the refusing host is asked twice and then kept: 5 * 2 + 5 = 15.
    QTest::newRow("429 on every request") << Shape {{5, 200, 200, 2000, true}, one(5, 200)} << 3 << 1000 << 15 << 0.0;
    QTest::newRow("429 on every request, a year")
        << Shape {{5, 200, 200, 31536000, true}, {4, 100, 100, 31536000, true}, one(5, 200)} << 3 << 1000 << 23 << 0.0;

    // 20 domains against one list of 500 directories, each on its own host.
    QTest::newRow("20 x 500, 0.1-3 s, N 100") << Spread(500, 20, 100, 3000, false) << 100 << 1000 << 10000 << 1.15;
    QTest::newRow("20 x 500, mostly quick, N 100") << Spread(500, 20, 100, 3000, true) << 100 << 1000 << 10000 << 1.15;
    // Here the workers are the limit: 10000 answers of at least 0.1 s over 10 workers take 100 s
    // or more, while no single host needs over 20 * 3 = 60 s.
    QTest::newRow("20 x 500, N 10") << Spread(500, 20, 100, 3000, false) << 10 << 1000 << 10000 << 1.15;
    // A host takes one exchange at a time, so with 500 hosts at least half of these workers are
    // idle at any moment.
    QTest::newRow("20 x 500, N 1000") << Spread(500, 20, 100, 3000, false) << 1000 << 1000 << 10000 << 1.15;
    // 480 * 20 pairs and two shared hosts of 200 keep the total at 10000. The first shared host
    // sets the bound, 200 * 1.5 = 300 s, as all the answers over 100 workers come to less than 292
    // s.
    Shape shared = Spread(480, 20, 100, 3000, false, 7);
    shared.push_back(one(200, 1500)); // one shared host behind ten directories
    shared.push_back(one(200, 400));
    QTest::newRow("20 x 500, shared hosts, N 100") << shared << 100 << 1000 << 10000 << 1.15;
}

void TestHostScheduler::pass()
{
    QFETCH(Shape, shape);
    QFETCH(int, workers);
    QFETCH(int, intervalMs);
    QFETCH(int, asks);
    QFETCH(double, mostOverBound);
    Simulation simulation(shape, workers, milliseconds(intervalMs));
    const QString broken = simulation.Run();
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    int asked = 0;
    for (std::size_t host = 0; host < shape.size(); ++host) {
        for (int pair = 0; pair < shape[host].pairs; ++pair) {
            // The pair's number is the domain and the host's index the directory, as the
            // Simulation constructor added them.
            const int asksOfPair = simulation.Asks(pair, static_cast<std::int32_t>(host));
            QVERIFY(asksOfPair >= 1 && asksOfPair <= HostScheduler::kMostAsks);
            asked += asksOfPair;
        }
    }
    QCOMPARE(asked, asks);
    if (mostOverBound > 0) {
        const double bound = Seconds(simulation.Scheduler().Bound(static_cast<std::size_t>(workers)));
        const double took = Seconds(simulation.Took());
        qInfo("%s: %.1f s against a bound of %.1f s (%.3f)", QTest::currentDataTag(), took, bound, took / bound);
        // The tolerance covers rounding in the conversion to double, since some rows meet their
        // bound exactly.
        QVERIFY(took >= bound - 1e-9);
        QVERIFY2(took <= mostOverBound * bound, qPrintable(QString::number(took / bound)));
    }
}

void TestHostScheduler::order_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<std::vector<std::size_t>>("order");
    // Own bounds: 3 s, 5 s, 4.1 s.
    QTest::newRow("the longest own bound first")
        << Shape {{3, 1000, 1000, -1, false}, {1, 5000, 5000, -1, false}, {5, 100, 100, -1, false}}
        << std::vector<std::size_t> {1, 2, 0};
    // 9.1 s against 20 s.
    QTest::newRow("a slow host before many quick pairs")
        << Shape {{10, 100, 100, -1, false}, {2, 10000, 10000, -1, false}} << std::vector<std::size_t> {1, 0};
    // The tie goes to the host named first, which keeps the order the same from run to run.
    QTest::newRow("equal bounds in the order of the hosts")
        << Shape {{2, 500, 500, -1, false}, {2, 500, 500, -1, false}, {2, 500, 500, -1, false}}
        << std::vector<std::size_t> {0, 1, 2};
    // Unknown: 1 s, so 2 s against 1.5 s.
    QTest::newRow("an unknown host takes the default")
        << Shape {{2, 500, 500, -1, false}, {2, 500, -1, -1, false}} << std::vector<std::size_t> {1, 0};
}

void TestHostScheduler::order()
{
    QFETCH(Shape, shape);
    QFETCH(std::vector<std::size_t>, order);
    // With a worker for each host and one exchange at a time per host, the first hand-outs all
    // fall at the start, one to a host, and show the scheduler's ranking alone.
    Simulation simulation(shape, static_cast<int>(shape.size()), seconds(1));
    const QString broken = simulation.Run();
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    QCOMPARE(simulation.Order(), order);
}

void TestHostScheduler::bound_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("boundMs");
    // Ten starts 1000 ms apart put the last at 9000 ms, and its answer takes 500 more.
    QTest::newRow("the busiest host, the interval longer")
        << Shape {{10, 500, 500, -1, false}, {1, 900, 900, -1, false}} << 10 << 1000 << 9500;
    QTest::newRow("the busiest host, its answers longer")
        << Shape {{10, 2000, 2000, -1, false}, {1, 900, 900, -1, false}} << 10 << 1000 << 20000;
    // Twelve answers of 1000 ms over 2 workers take 6000 ms, more than the 4000 any one host
    // needs.
    QTest::newRow("the answers shared by the workers")
        << Shape {{4, 1000, 1000, -1, false}, {4, 1000, 1000, -1, false}, {4, 1000, 1000, -1, false}} << 2 << 1000
        << 6000;
    QTest::newRow("no workers counts as one") << Shape {{2, 1000, 1000, -1, false}} << 0 << 0 << 2000;
    // The interval is cut to 60000 ms. With answers of 0 ms, the one gap between the two starts is
    // the whole bound.
    QTest::newRow("an interval beyond the longest") << Shape {{2, 0, 0, -1, false}} << 1 << 90000 << 60000;
    // A negative interval counts as none, leaving three answers of 100 ms one after another.
    QTest::newRow("an interval below 0") << Shape {{3, 100, 100, -1, false}} << 1 << -5000 << 300;
    // Two answers at the default of 1 s each. The host's real answer time of 0 ms is not known to
    // the scheduler.
    QTest::newRow("an unknown answer time") << Shape {{2, 0, -1, -1, false}} << 1 << 0 << 2000;
    QTest::newRow("no pairs") << Shape {} << 4 << 1000 << 0;
}

void TestHostScheduler::bound()
{
    QFETCH(Shape, shape);
    QFETCH(int, workers);
    QFETCH(int, intervalMs);
    QFETCH(int, boundMs);
    // Run() is not called: the bound comes from the pairs and answer times given in the
    // constructor.
    const Simulation simulation(shape, workers, milliseconds(intervalMs));
    QCOMPARE(simulation.Scheduler().Bound(static_cast<std::size_t>(workers)), Duration(milliseconds(boundMs)));
}

// A list that names one directory a thousand times, or its host in other
// letters, keeps the host once and each pair as two numbers.
void TestHostScheduler::oneKeyOneHost()
{
    HostScheduler scheduler;
    // The spellings differ in letter case, a trailing dot, the www prefix, the default port
    // written out and the scheme, and all must give one key.
    const std::vector<std::string> addresses {"http://katalog.example/szukaj", "HTTP://Katalog.EXAMPLE./szukaj",
                                              "http://www.katalog.example:80/", "https://katalog.example/"};
    for (std::int32_t directory = 0; directory < 1000; ++directory) {
        const auto key = text::HostKeyOf(addresses[static_cast<std::size_t>(directory) % addresses.size()]);
        // On failure QVERIFY returns from the test, so the key is not dereferenced below when it
        // is missing.
        QVERIFY(key);
        scheduler.AddPair(0, directory, scheduler.HostOf(*key));
    }
    QCOMPARE(scheduler.HostCount(), std::size_t {1});
    QCOMPARE(scheduler.PairCount(), std::size_t {1000});
    // Another port makes another host. HostOf() adds a key it has not seen, so the count of 1 had
    // to be checked before this call.
    QCOMPARE(scheduler.HostOf(*text::HostKeyOf("http://katalog.example:8080/")), std::size_t {1});
    QCOMPARE(scheduler.HostOf("katalog.example"), std::size_t {0});
}

void TestHostScheduler::emptyPass()
{
    HostScheduler scheduler;
    QVERIFY(scheduler.Done());
    QCOMPARE(scheduler.Next(Simulation::kStart).step, HostScheduler::Step::Done);
    // A host named without any pair must not keep the pass open.
    scheduler.HostOf("no-pairs.example");
    QCOMPARE(scheduler.Next(Simulation::kStart).step, HostScheduler::Step::Done);
}

void TestHostScheduler::misuseRefused()
{
    HostScheduler scheduler;
    const std::size_t host = scheduler.HostOf("a.example");
    scheduler.AddPair(0, 0, host);
    // Numbers start at 0 and one host exists, so host + 1 is one no host has been given.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, scheduler.AddPair(0, 1, host + 1));
    const HostScheduler::HandOut first = scheduler.Next(Simulation::kStart);
    QCOMPARE(first.step, HostScheduler::Step::Ask);
    // The first Next() closes the list, and from then on no pair can be added.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, scheduler.AddPair(0, 1, host));
    QCOMPARE(scheduler.Next(Simulation::kStart).step, HostScheduler::Step::WaitForEnd);
    scheduler.Finish(first.pair, Simulation::kStart + seconds(1));
    // Also shows that the two refused pairs left nothing behind: the single accepted one was all
    // there was to finish.
    QVERIFY(scheduler.Done());
    // The pair is no longer in flight, so finishing it a second time is an error and not silently
    // ignored.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, scheduler.Finish(first.pair, Simulation::kStart + seconds(2)));
}

// The clock is simulated and no event loop is needed, so the tests run without an application
// object.
QTEST_APPLESS_MAIN(TestHostScheduler)
#include "TestHostScheduler.moc"
