// Workers over a run without any window: they claim its rows through its
// cursor, report into its rows and counts, and drop what belongs to an
// earlier Start or to a list since replaced.
#include "core/ResultColumns.h"
#include "run/Run.h"
#include "support/ScriptedSearch.h"
#include "worker/WatekSprawdzaj.h"

#include <QTest>
#include <memory>

namespace {

// A search result whose link target, katalog/123, is the text the run later hands to verdictLine;
// a verdict from this page raises FoundCount.
const std::string kFoundPage = "Wyniki wyszukiwania <h2><a href=\"katalog/123\" title=\"x\">x</a></h2>";
// Has the same heading words but no link, and leads to Verdict::Missing, shown as "Nie" in the
// verdict column.
const std::string kMissingPage = "<h1>Wyniki wyszukiwania</h1><p>brak danych</p>";

// What the run told, in the order it told it.
struct Told {
    std::vector<std::string> cursors;
    std::vector<std::string> lines;
    std::vector<std::pair<int, int>> counts;
    std::vector<int> outcomes;
};

std::vector<std::string> addresses(int count)
{
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row)
        rows.push_back("http://k" + std::to_string(row) + ".pl");
    return rows;
}

} // namespace

class TestWorkerRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void workersReportIntoTheRun_data();
    void workersReportIntoTheRun();
    void reportOfAnEarlierStartIsDropped();
    void reportForAReplacedListGoesNowhere();

private:
    // Starts `count` workers over the run, as the window's Start does.
    void startWorkers(int count);
    [[nodiscard]] bool waitForWorkers();

    std::unique_ptr<ScriptedSearch> m_search;
    std::unique_ptr<Run> m_run;
    Told m_told;
    // Workers started but not yet ended. It is a plain int with no lock, so the increments, the
    // decrements in OnTerminate and the wait must share one thread.
    int m_active = 0;
};

// Qt Test calls this before each test and each data row, so counts, cursor and recorded events
// start afresh. The handlers capture this rather than the vectors, and so write to whatever m_told
// holds at the time.
void TestWorkerRun::init()
{
    m_search = std::make_unique<ScriptedSearch>();
    m_run = std::make_unique<Run>();
    m_told = {};
    Run::Events& events = m_run->events;
    events.cursorChanged = [this](const std::string& cursor) { m_told.cursors.push_back(cursor); };
    events.verdictLine = [this](core::Verdict, const std::string& line) { m_told.lines.push_back(line); };
    events.countsChanged = [this](int missing, int found) { m_told.counts.emplace_back(missing, found); };
    events.outcomeApplied = [this](int row) { m_told.outcomes.push_back(row); };
}

// Runs after a failed test too, when searches may still be held. They must be released before the
// wait, or it would time out, and the wait must end before the next init() replaces the Run that
// the workers point to.
void TestWorkerRun::cleanup()
{
    m_search->ReleaseAll();
    QVERIFY(waitForWorkers());
}

void TestWorkerRun::startWorkers(int count)
{
    // The cursor names the last row claimed, so -1 makes row 0 the first claim.
    m_run->SetCursorText("-1");
    m_run->NoteStart();
    m_run->Begin({"przyklad.pl", false, false, nullptr}, count, text::Utf8String("lista.txt"), false, false);
    for (int i = 0; i < count; ++i) {
        auto* worker = new MyWatek(true);
        worker->CheckRun = m_run.get();
        worker->Domain = "przyklad.pl";
        // The step comes from the current m_search, so a test that wants another ScriptedSearch
        // must install it before calling startWorkers().
        worker->Search = m_search->Step();
        worker->OnTerminate = [this](toolkit::TThread*) { --m_active; };
        // Counted before Resume(), so that even a worker that ends at once is already in the
        // count.
        ++m_active;
        worker->Resume();
    }
}

bool TestWorkerRun::waitForWorkers()
{
    // qWaitFor keeps processing events while it polls, for up to 30 seconds; it gives false on
    // timeout and returns at once when no worker is active.
    return QTest::qWaitFor([this] { return m_active == 0; }, 30000);
}

void TestWorkerRun::workersReportIntoTheRun_data()
{
    QTest::addColumn<int>("workers");
    QTest::newRow("one worker") << 1;
    QTest::newRow("two workers") << 2;
    QTest::newRow("more workers than rows") << 5;
}

void TestWorkerRun::workersReportIntoTheRun()
{
    QFETCH(int, workers);
    constexpr int kRows = 3;
    m_run->ReplaceRows(addresses(kRows));
    m_search->SetResult({kMissingPage, "HTTP/1.1 200 OK"});
    startWorkers(workers);
    QVERIFY(waitForWorkers());

    for (int row = 0; row < kRows; ++row) {
        const RunRow& shown = m_run->Row(row);
        QCOMPARE(shown.status, std::string("HTTP/1.1 200 OK"));
        // The elapsed time differs from run to run, so just its unit is checked.
        QVERIFY2(shown.time.ends_with(" s."), shown.time.c_str());
        QCOMPARE(shown.verdict, core::Verdict::Missing);
        QCOMPARE(m_run->SubItemText(row, core::kVerdictColumn), std::string("Nie"));
    }
    QCOMPARE(m_run->MissingCount(), kRows);
    QCOMPARE(m_run->FoundCount(), 0);
    // The cursor set before the first claim, each row claimed once, in
    // order, and every worker then failing one claim past the end.
    std::vector<std::string> cursors;
    // With 3 rows and 2 workers this gives -1, 0, 1, 2, 3, 4: the starting cursor, three rows, and
    // one failed claim for each worker.
    for (int claim = -1; claim < kRows + workers; ++claim)
        cursors.push_back(std::to_string(claim));
    QCOMPARE(m_told.cursors, cursors);
    QCOMPARE(m_told.counts.back(), std::make_pair(kRows, 0));
    QCOMPARE(m_told.outcomes.size(), std::size_t {kRows});
    QCOMPARE(m_told.lines.size(), std::size_t {kRows});
    // The record holds every row of the run.
    QCOMPARE(m_run->CurrentRun().rows.size(), std::size_t {kRows});
    QVERIFY(m_run->RowsWithoutVerdict().empty());
}

void TestWorkerRun::reportOfAnEarlierStartIsDropped()
{
    // This search holds its calls until ReleaseAll(), which lets the test act while a worker is in
    // the middle of a row.
    m_search = std::make_unique<ScriptedSearch>(true);
    m_run->ReplaceRows(addresses(1));
    m_search->SetResult({kFoundPage, "HTTP/1.1 200 OK"});
    startWorkers(1);
    // Once the call is counted, the worker has claimed row 0 and is waiting in its search, so the
    // next NoteStart() surely falls between claim and report.
    QTRY_COMPARE(m_search->CallCount(), std::size_t {1});
    QCOMPARE(m_run->Row(0).status, std::string("Start..."));
    // A new start alone makes the held worker's report stale; the list stays the same and no
    // second worker is needed.
    m_run->NoteStart();
    m_search->ReleaseAll();
    QVERIFY(waitForWorkers());

    QCOMPARE(m_run->Row(0).status, std::string("Start..."));
    QCOMPARE(m_run->Row(0).verdict, core::Verdict::None);
    QCOMPARE(m_run->FoundCount(), 0);
    QVERIFY(m_told.counts.empty());
    QVERIFY(m_told.outcomes.empty());
}

void TestWorkerRun::reportForAReplacedListGoesNowhere()
{
    m_search = std::make_unique<ScriptedSearch>(true);
    m_run->ReplaceRows(addresses(1));
    m_search->SetResult({kFoundPage, "HTTP/1.1 200 OK"});
    startWorkers(1);
    QTRY_COMPARE(m_search->CallCount(), std::size_t {1});
    // The new list also has a row 0, so a report matched by index alone would land on the wrong
    // address. No NoteStart() here: the worker still belongs to the current start.
    m_run->ReplaceRows({"http://nowa.pl"});
    m_search->ReleaseAll();
    QVERIFY(waitForWorkers());

    // The new list's row is untouched; the verdict still counts, as the
    // window's lists and panel always counted it.
    QCOMPARE(m_run->Row(0).status, std::string(core::kNotCheckedText));
    QCOMPARE(m_run->Row(0).verdict, core::Verdict::None);
    QCOMPARE(m_run->FoundCount(), 1);
    QCOMPARE(m_told.lines, std::vector<std::string> {"katalog/123"});
    QVERIFY(m_told.outcomes.empty());
}

QTEST_GUILESS_MAIN(TestWorkerRun)
#include "TestWorkerRun.moc"
