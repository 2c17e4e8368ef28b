// The rules of the run's bookkeeping, without a window: when a run begins
// afresh, which rows a re-check goes over, and what the run's record holds.
#include "core/ResultColumns.h"
#include "run/RunLedger.h"

#include <QDateTime>
#include <QTest>
#include <memory>

namespace {

using Rows = std::vector<std::int32_t>;

// A table of rows as shown: each row's verdict from the words of `shown`
// ("Jest", "Nie", "---" or anything a hand-edited list left: no verdict),
// address "a<row>", status "s<row>", time "t<row>" and link "l<row>".

struct FakeTable {
    // A test raises this number to stand for a replaced list while the rows stay as they are, so
    // the number alone can tell the ledger of it.
    std::uint64_t generation = 1;
    std::vector<core::ResultRow> rows;

    FakeTable(std::uint64_t listGeneration, const QStringList& shown) : generation(listGeneration)
    {
        for (int row = 0; row < shown.size(); ++row) {
            const std::string n = std::to_string(row);
            // Every row gets a link, even one shown as "Nie" or "---", so a record without a link
            // shows that the ledger left it out.
            rows.push_back({"a" + n, "s" + n, "t" + n, core::VerdictOfWords(shown[row].toStdString()), "l" + n, {}});
        }
    }

    // The generation and the row count are copied at the call, while the two functions read this
    // table through its pointer. The table must therefore outlive the view, and a test that
    // changes the generation takes a new view afterwards.
    RunLedger::Table View() const
    {
        return {generation, static_cast<int>(rows.size()),
                [this](int row) { return rows[static_cast<std::size_t>(row)].verdict; },
                [this](int row) { return rows[static_cast<std::size_t>(row)]; }};
    }

    // The 7 workers, the https flag and the list's path come back in
    // recordHoldsTheRunsOwnOutcomes(). Whether links are verified is left at its default here; the
    // test that needs it sets it on the returned value before Begin().
    RunLedger::RunStart Start(const std::string& domain = "example.pl") const
    {
        return {domain, 7, true, text::Utf8String("/lists/katalogi.txt"), generation, static_cast<int>(rows.size())};
    }
};

// Outcomes by row: '.' none in this run, 'J' Found, 'N' Missing, '0' a
// report that gave no verdict.
void noteOutcomes(RunLedger& ledger, const QString& outcomes)
{
    // '.' makes no call at all, whereas '0' notes an outcome of None. The ledger treats the two
    // differently: after '0' a row shown as "Jest" is due for a re-check, after '.' it is not.
    for (int row = 0; row < outcomes.size(); ++row) {
        const char c = outcomes[row].toLatin1();
        if (c != '.')
            ledger.NoteOutcome(row, c == 'J'   ? core::Verdict::Found
                                    : c == 'N' ? core::Verdict::Missing
                                               : core::Verdict::None);
    }
}

} // namespace

class TestRunLedger : public QObject {
    Q_OBJECT
private slots:
    void recheckGoesOver_data();
    void recheckGoesOver();
    void laterStartsMakeClaimsStale_data();
    void laterStartsMakeClaimsStale();
    void beginKeepsOrReplacesTheRun_data();
    void beginKeepsOrReplacesTheRun();
    void recordHoldsTheRunsOwnOutcomes_data();
    void recordHoldsTheRunsOwnOutcomes();
    void recordOfAReplacedListHasNoRows();
    void recordKeepsTheChecksOfItsEntries_data();
    void recordKeepsTheChecksOfItsEntries();
};

// A row's outcome in the current run decides first; without one, the verdict shown does. With the
// usual five rows, 2 ("---") and 3 ("Błąd") show no verdict, hence {2, 3} wherever no outcome
// counts.
void TestRunLedger::recheckGoesOver_data()
{
    QTest::addColumn<bool>("begun");
    QTest::addColumn<QString>("outcomes");
    QTest::addColumn<bool>("listReplaced");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<Rows>("expected");

    const QStringList shown {"Jest", "Nie", "---", "Błąd", "Jest"};
    QTest::newRow("no run yet: by the verdict shown") << false << "" << false << shown << Rows {2, 3};
    QTest::newRow("a run without outcomes: by the verdict shown") << true << "" << false << shown << Rows {2, 3};
    // Row 0 shows "Jest" but its check in this run gave no verdict, so it joins rows 2 and 3,
    // which have no outcome and show none.
    QTest::newRow("no verdict in this run beats an earlier Jest")
        << true << "0...." << false << shown << Rows {0, 2, 3};
    // Rows 2 and 3 get their verdicts in this run and rows 0, 1 and 4 show theirs already, so
    // nothing is left to go over.
    QTest::newRow("a verdict in this run beats the shown text") << true << "..JN." << false << shown << Rows {};
    QTest::newRow("every outcome none: every row") << true << "00000" << false << shown << Rows {0, 1, 2, 3, 4};
    QTest::newRow("outcomes of a replaced list count for nothing") << true << "00J.." << true << shown << Rows {2, 3};
    // Letter case and the trailing space both count, so just row 3 holds a verdict and the other
    // three are gone over again.
    QTest::newRow("only the exact verdict texts count")
        << false << "" << false << QStringList {"jest", "Nie ", "JEST", "Nie"} << Rows {0, 1, 2};
    QTest::newRow("empty table") << true << "" << false << QStringList {} << Rows {};
}

void TestRunLedger::recheckGoesOver()
{
    QFETCH(bool, begun);
    QFETCH(QString, outcomes);
    QFETCH(bool, listReplaced);
    QFETCH(QStringList, shown);
    QFETCH(Rows, expected);

    RunLedger ledger;
    FakeTable table(1, shown);
    if (begun) {
        ledger.Begin(table.Start(), nullptr, false, false);
        noteOutcomes(ledger, outcomes);
    }
    // The replacement comes after the outcomes were noted, so they belong to generation 1 while
    // the view below carries 2.
    if (listReplaced)
        table.generation = 2;
    QCOMPARE(ledger.RowsWithoutVerdict(table.View()), expected);
}

void TestRunLedger::laterStartsMakeClaimsStale_data()
{
    QTest::addColumn<int>("startsBeforeClaim");
    QTest::addColumn<int>("startsAfterClaim");
    QTest::addColumn<bool>("current");

    QTest::newRow("no start since the claim") << 2 << 0 << true;
    QTest::newRow("the first run's claim, one start later") << 0 << 1 << false;
    QTest::newRow("a claim of the third run, a re-check later") << 3 << 1 << false;
    QTest::newRow("several starts later") << 1 << 4 << false;
}

// A claim is the count read when work was taken. It is current as long as the count is the same at
// the report, so a claim made after three starts is stale once a fourth is noted.
void TestRunLedger::laterStartsMakeClaimsStale()
{
    QFETCH(int, startsBeforeClaim);
    QFETCH(int, startsAfterClaim);
    QFETCH(bool, current);

    RunLedger ledger;
    // A worker reads the count through this pointer, at its claim and at
    // its report.
    const std::uint64_t* counter = ledger.StartCounter();
    for (int i = 0; i < startsBeforeClaim; ++i)
        ledger.NoteStart();
    // A copy of the number, not the pointer: the pointer follows later starts and would compare
    // equal to itself.
    const std::uint64_t claimedAt = *counter;
    for (int i = 0; i < startsAfterClaim; ++i)
        ledger.NoteStart();
    QCOMPARE(*counter == claimedAt, current);
    // The counter stays at one address across starts, which lets a worker keep the pointer it was
    // given.
    QCOMPARE(counter, ledger.StartCounter());
}

// A run that is still going on outranks the other conditions. Otherwise the run is kept only for a
// re-check with the same domain and the same list, and a key that stays the same is the sign that
// it was kept.
void TestRunLedger::beginKeepsOrReplacesTheRun_data()
{
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<bool>("recheck");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("listReloaded");
    QTest::addColumn<bool>("runGoesOn");
    QTest::addColumn<bool>("sameRun");

    QTest::newRow("Start begins afresh") << false << false << "example.pl" << false << false << false;
    QTest::newRow("a re-check goes on with its run") << false << true << "example.pl" << false << false << true;
    QTest::newRow("a re-check for another domain begins afresh")
        << false << true << "inna.pl" << false << false << false;
    QTest::newRow("a re-check of a reloaded list begins afresh")
        << false << true << "example.pl" << true << false << false;
    // Everything else here speaks for a fresh run: no re-check, another domain and a reloaded
    // list. The key must stay all the same.
    QTest::newRow("Start over a run still going goes on with it")
        << false << false << "inna.pl" << true << true << true;
    // With no first run the earlier key stays empty, so the new run's key differs from it.
    QTest::newRow("a re-check before any run begins one") << true << true << "example.pl" << false << false << false;
}

void TestRunLedger::beginKeepsOrReplacesTheRun()
{
    QFETCH(bool, firstRun);
    QFETCH(bool, recheck);
    QFETCH(QString, domain);
    QFETCH(bool, listReloaded);
    QFETCH(bool, runGoesOn);
    QFETCH(bool, sameRun);

    RunLedger ledger;
    FakeTable table(1, {"---", "---", "---"});
    std::string keyBefore;
    if (!firstRun) {
        ledger.Begin(table.Start(), nullptr, false, false);
        noteOutcomes(ledger, "J0.");
        keyBefore = ledger.CurrentRun(table.View()).key;
    }
    // The reload falls between the two calls of Begin(), so the second start and the views after
    // it carry generation 2 while the first run's outcomes were noted under 1.
    if (listReloaded)
        table.generation = 2;
    const auto passRows = std::make_shared<const Rows>(Rows {1, 2});
    ledger.Begin(table.Start(domain.toStdString()), passRows, recheck, runGoesOn);

    // The pass's rows are the latest Begin's whatever run it belongs to.
    QCOMPARE(ledger.PassRows(), passRows);
    QVERIFY(ledger.HasRun());
    const history::RunRecord run = ledger.CurrentRun(table.View());
    QCOMPARE(run.key == keyBefore, sameRun);
    // A run that goes on keeps its rows' outcomes; a fresh one has none.
    QCOMPARE(run.rows.size(), sameRun && !listReloaded ? std::size_t {2} : std::size_t {0});
    // The first run noted "J0.": row 0 has its verdict, row 1 was checked without one and row 2
    // has no outcome, which leaves {1, 2}. If those outcomes no longer count, the table's three
    // "---" leave every row, even when the run itself goes on over a reloaded list.
    const Rows left = sameRun && !listReloaded ? Rows {1, 2} : Rows {0, 1, 2};
    QCOMPARE(ledger.RowsWithoutVerdict(table.View()), left);
}

void TestRunLedger::recordHoldsTheRunsOwnOutcomes_data()
{
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("outcomes");
    // Per recorded row: address, verdict, link.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no outcome, no row") << QStringList {"---", "---"} << ".." << QStringList {};
    QTest::newRow("found keeps its link, missing has none")
        << QStringList {"Jest", "Nie", "---"} << "JN." << QStringList {"a0|Jest|l0", "a1|Nie|"};
    // Both rows show a verdict from before, but this run's check gave none. The record holds "---"
    // and drops the link, so it never passes off an older result as this run's.
    QTest::newRow("no verdict in this run hides an earlier one and its link")
        << QStringList {"Jest", "Nie"} << "00" << QStringList {"a0|---|", "a1|---|"};
    // Row 0 shows "Nie" but has no outcome, so it is left out. Row 1 is Found in spite of its
    // "---" and keeps l1; row 2 is Missing in spite of its "Jest" and loses l2.
    QTest::newRow("the outcome, not the shown text, names the verdict")
        << QStringList {"Nie", "---", "Jest"} << ".JN" << QStringList {"a1|Jest|l1", "a2|Nie|"};
    QTest::newRow("rows in table order") << QStringList {"Nie", "Nie", "Nie", "Nie"} << "N.N."
                                         << QStringList {"a0|Nie|", "a2|Nie|"};
}

void TestRunLedger::recordHoldsTheRunsOwnOutcomes()
{
    QFETCH(QStringList, shown);
    QFETCH(QString, outcomes);
    QFETCH(QStringList, expected);

    RunLedger ledger;
    const FakeTable table(5, shown);
    // Taken before Begin() and again after NoteEnded(), so the record's start and end times must
    // lie between the two readings, whatever the clock says.
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
    ledger.Begin(table.Start(), nullptr, false, false);
    noteOutcomes(ledger, outcomes);
    // Rows outside the table are no row of the run.
    ledger.NoteOutcome(-1, core::Verdict::Found);
    // The row count is the first index past the end. Neither this outcome nor the one for -1 may
    // add a row to the expected list.
    ledger.NoteOutcome(static_cast<std::int32_t>(shown.size()), core::Verdict::Found);
    ledger.NoteStopped();
    ledger.NoteEnded();
    const std::int64_t after = QDateTime::currentMSecsSinceEpoch();

    const history::RunRecord run = ledger.CurrentRun(table.View());
    QCOMPARE(run.id, 0);
    QCOMPARE(run.key.size(), std::size_t {36});
    QCOMPARE(run.domain, "example.pl");
    QCOMPARE(run.listFile.bytes(), std::string("/lists/katalogi.txt"));
    QCOMPARE(run.workers, 7);
    QVERIFY(run.https);
    QVERIFY(run.stopped);
    QVERIFY(before <= run.startedAt && run.startedAt <= run.endedAt && run.endedAt <= after);
    QStringList recorded;
    // The row's number is cut from its address to check the cells that the expected strings leave
    // out: "a2" must come with "s2" and "t2".
    for (const core::ResultRow& row : run.rows) {
        // Status and time are the row's as shown.
        QCOMPARE("s" + row.address.substr(1), row.status);
        QCOMPARE("t" + row.address.substr(1), row.time);
        recorded << QString::fromStdString(row.address + "|" + std::string(core::VerdictCellText(row.verdict)) + "|"
                                           + row.link);
    }
    QCOMPARE(recorded, expected);
}

void TestRunLedger::recordOfAReplacedListHasNoRows()
{
    RunLedger ledger;
    QVERIFY(!ledger.HasRun());
    FakeTable table(1, {"---", "---"});
    ledger.Begin(table.Start(), nullptr, false, false);
    noteOutcomes(ledger, "JN");
    const std::string key = ledger.CurrentRun(table.View()).key;
    // Both rows are in the record at first, so their absence further down can come only from the
    // new generation.
    QCOMPARE(ledger.CurrentRun(table.View()).rows.size(), std::size_t {2});
    table.generation = 2;
    const history::RunRecord run = ledger.CurrentRun(table.View());
    // The run keeps its identity and its domain; just the rows go, since the outcomes' row numbers
    // now point into another list.
    QCOMPARE(run.key, key);
    QCOMPARE(run.domain, "example.pl");
    QVERIFY(run.rows.empty());
}

// A row shows the check of its entry page from whichever run last made one;
// the record keeps it for a "Jest" of a run that checked entry pages only.
void TestRunLedger::recordKeepsTheChecksOfItsEntries_data()
{
    QTest::addColumn<bool>("verifyLinks");
    QTest::addColumn<QStringList>("expected"); // per row: failure text|anchor text|href
    // Only row 0 is Found. Rows 1 and 2 carry cells in the table too, but their outcomes are
    // Missing and None, so the record leaves theirs blank.
    QTest::newRow("checked") << true << QStringList {"o0|t0|h0", "||", "||"};
    QTest::newRow("not checked: an earlier run's cells go") << false << QStringList {"||", "||", "||"};
}

void TestRunLedger::recordKeepsTheChecksOfItsEntries()
{
    QFETCH(bool, verifyLinks);
    QFETCH(QStringList, expected);

    FakeTable table(3, {"Jest", "Nie", "---"});
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        const std::string n = std::to_string(row);
        // Each row gets texts with its own number, such as "o1", "t1" and "h1", so cells that
        // wrongly reach the record can be traced to their row.
        table.rows[row].entryLink = {{core::EntryOutcome::PageFailed, 0, "o" + n}, "t" + n, "h" + n};
    }
    RunLedger ledger;
    RunLedger::RunStart start = table.Start();
    // Set before Begin(), which takes the start's values into the run.
    start.verifyLinks = verifyLinks;
    ledger.Begin(start, nullptr, false, false);
    noteOutcomes(ledger, "JN0");

    const history::RunRecord run = ledger.CurrentRun(table.View());
    QCOMPARE(run.verifiedLinks, verifyLinks);
    QCOMPARE(ledger.VerifiedLinks(table.View()), verifyLinks);
    QStringList recorded;
    for (const core::ResultRow& row : run.rows)
        recorded << QString::fromStdString(row.entryLink.outcome.failure + "|" + row.entryLink.anchorText + "|"
                                           + row.entryLink.href);
    QCOMPARE(recorded, expected);
    // A save of another list writes no columns of this run's check.
    table.generation = 4;
    // The table is now of generation 4 while the run began on 3, so the answer is false even for
    // the run that did verify links.
    QVERIFY(!ledger.VerifiedLinks(table.View()));
}

QTEST_APPLESS_MAIN(TestRunLedger)
#include "TestRunLedger.moc"
