// A run's rows as whoever shows them reads them, and the events that tell
// which cells changed, without any window.
#include "core/ResultColumns.h"
#include "run/Run.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Changes = std::vector<std::pair<int, int>>;

core::EntryLinkCells followedLink()
{
    core::EntryLinkCells cells;
    cells.outcome.kind = core::EntryOutcome::Followed;
    cells.anchorText = "Moja firma";
    cells.href = "https://moja-firma.pl/";
    return cells;
}

} // namespace

class TestRun : public QObject {
    Q_OBJECT
private slots:
    void init();

    void newRowsShowNothingChecked();
    void verdictShowsAsItsWord_data();
    void verdictShowsAsItsWord();
    void clearingAnEntryLinkChangesOnlyShownCells_data();
    void clearingAnEntryLinkChangesOnlyShownCells();
    void resultRowsOfCheckedRowsOnly();
    void listThatCannotBeReadLeavesNoRows();

private:
    Run m_run;
    Changes m_changes;
    int m_replaced = 0;
};

// The rows are replaced before the records are cleared, because from the second call on the
// callbacks of the previous call are still installed and would count this replacement.
void TestRun::init()
{
    m_run.ReplaceRows({"http://a.pl", "http://b.pl"});
    m_changes.clear();
    m_replaced = 0;
    m_run.events.cellChanged = [this](int row, int subItem) { m_changes.emplace_back(row, subItem); };
    m_run.events.rowsReplaced = [this] { ++m_replaced; };
}

void TestRun::newRowsShowNothingChecked()
{
    // Compared with its earlier value, not with a fixed number: earlier calls of ReplaceRows() on
    // the shared Run have already raised it.
    const std::uint64_t generation = m_run.Generation();
    m_run.ReplaceRows({"http://c.pl"});
    QCOMPARE(m_replaced, 1);
    QCOMPARE(m_run.Generation(), generation + 1);
    QCOMPARE(m_run.RowCount(), 1);
    QCOMPARE(m_run.RowCountAnyThread(), 1);
    for (const int subItem : {core::kStatusColumn, core::kTimeColumn, core::kVerdictColumn})
        QCOMPARE(m_run.SubItemText(0, subItem), std::string(core::kNotCheckedText));
    for (const int subItem : {core::kEntryLinkColumn, core::kAnchorTextColumn})
        QCOMPARE(m_run.SubItemText(0, subItem), std::string());
}

void TestRun::verdictShowsAsItsWord_data()
{
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QByteArray>("link");
    QTest::newRow("found") << int(core::Verdict::Found) << QByteArray("Jest") << QByteArray("/wpis/1.html");
    QTest::newRow("missing") << int(core::Verdict::Missing) << QByteArray("Nie") << QByteArray();
}

void TestRun::verdictShowsAsItsWord()
{
    QFETCH(int, verdict);
    QFETCH(QByteArray, shown);
    QFETCH(QByteArray, link);
    m_run.SetVerdict(1, static_cast<core::Verdict>(verdict), link.toStdString());
    // One event in all, though SetVerdict() also takes the link: a second event, or one for row 0,
    // would fail the comparison.
    QCOMPARE(m_changes, (Changes {{1, core::kVerdictColumn}}));
    QCOMPARE(QByteArray::fromStdString(m_run.SubItemText(1, core::kVerdictColumn)), shown);
    const core::ResultRow row = m_run.ResultRowOf(1);
    QCOMPARE(row.verdict, static_cast<core::Verdict>(verdict));
    QCOMPARE(QByteArray::fromStdString(row.link), link);
    QCOMPARE(row.address, std::string("http://b.pl"));
}

void TestRun::clearingAnEntryLinkChangesOnlyShownCells_data()
{
    // The pair false and true is left out, since the anchor text is looked at only when a check
    // has left something.
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("anchorText");
    QTest::newRow("nothing left by a check") << false << false;
    QTest::newRow("an outcome without a link's text") << true << false;
    QTest::newRow("an outcome with a link's text") << true << true;
}

void TestRun::clearingAnEntryLinkChangesOnlyShownCells()
{
    QFETCH(bool, checked);
    QFETCH(bool, anchorText);
    if (checked) {
        core::EntryLinkCells cells = followedLink();
        if (!anchorText)
            cells.anchorText.clear();
        m_run.SetEntryLink(0, cells);
        QCOMPARE(m_run.Row(0).entryLink, cells);
        QCOMPARE(m_run.SubItemText(0, core::kEntryLinkColumn), std::string("Link dofollow"));
        // SetEntryLink() reports changes of its own; they are dropped so that the comparison below
        // sees just those of ClearEntryLink().
        m_changes.clear();
    }
    m_run.ClearEntryLink(0);
    // The order matters as well as the cells: the entry link's column comes before the anchor
    // text's. Without a check the list stays empty, so clearing an empty row must report nothing.
    Changes expected;
    if (checked)
        expected.emplace_back(0, core::kEntryLinkColumn);
    if (anchorText)
        expected.emplace_back(0, core::kAnchorTextColumn);
    QCOMPARE(m_changes, expected);
    QVERIFY(m_run.Row(0).entryLink == core::EntryLinkCells {});
}

void TestRun::resultRowsOfCheckedRowsOnly()
{
    // A status and a time without a verdict are enough for row 1 to count as checked. Row 0 stays
    // untouched, so the filtered list has one element and its index 0 is the table's row 1.
    m_run.SetStatus(1, "HTTP/1.1 200 OK");
    m_run.SetTime(1, "0,25 s.");
    QCOMPARE(m_changes, (Changes {{1, core::kStatusColumn}, {1, core::kTimeColumn}}));
    QCOMPARE(m_run.ResultRows().size(), std::size_t {2});
    const std::vector<core::ResultRow> checked = m_run.ResultRows(true);
    QCOMPARE(checked.size(), std::size_t {1});
    QCOMPARE(checked[0].address, std::string("http://b.pl"));
    QCOMPARE(checked[0].status, std::string("HTTP/1.1 200 OK"));
    QCOMPARE(checked[0].time, std::string("0,25 s."));
    QCOMPARE(checked[0].verdict, core::Verdict::None);
}

void TestRun::listThatCannotBeReadLeavesNoRows()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string missing = QFile::encodeName(dir.filePath(QStringLiteral("brak.txt"))).toStdString();
    // The failed load must still replace the list: the two rows from init() go, and rowsReplaced
    // comes once in spite of the exception.
    QVERIFY_THROWS_EXCEPTION(std::exception, m_run.LoadList(core::ListKind::Plain, missing, "brak.txt"));
    QCOMPARE(m_run.RowCount(), 0);
    QCOMPARE(m_replaced, 1);

    const QString list = dir.filePath(QStringLiteral("lista.txt"));
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("http://x.pl/\nhttp://y.pl/\n") > 0);
    // Closing writes out the buffered bytes before LoadList() opens the same path.
    file.close();
    m_run.LoadList(core::ListKind::Plain, QFile::encodeName(list).toStdString(), "lista.txt");
    QCOMPARE(m_run.RowCount(), 2);
    QCOMPARE(m_run.Row(0).address, std::string("http://x.pl"));
}

// No application object is made, so the callbacks have to arrive within the call that causes them.
QTEST_APPLESS_MAIN(TestRun)
#include "TestRun.moc"
