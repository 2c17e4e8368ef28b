/*
 * Drives HistoryWindow, and TForm1 where a menu item is involved, against a real SQLite file that
 * init() writes before each test row. A test may add runs or spoil the file, then opens the
 * window, waits for runsShown or changesCounted, and compares models, chart series and buttons
 * with values worked out from the file or the fixture. Work on the history may go on after a call
 * returns, so checks follow a signal, a QTRY macro or a settled queue. The fixture and ids run
 * oldest first while the table and recorded() run latest first: with the four fixture runs, table
 * row r is fixture run 3 - r.
 */
#include "core/RunComparison.h"
#include "history/HistoryDatabase.h"
#include "history/JobQueue.h"
#include "historyview/ChangesWindow.h"
#include "historyview/HistoryWindow.h"
#include "historyview/RunHistory.h"
#include "historyview/TimeAxis.h"
#include "mainwindow/Unit1.h"
#include "support/HistorySettled.h"
#include "support/WindowTestBase.h"
#include "toolkit/Dialogs.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/QtText.h"

#include <QAction>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTextDocument>
#include <sqlite3.h>

// The window of a domain's history over a history written beforehand: its
// table and chart against the recorded runs, the comparison of runs picked
// in it, their removal, a history it cannot read, and the menu item that
// opens it.
class TestHistoryWindow : public GuiTestBase {
    Q_OBJECT
private slots:
    void init() override;
    void cleanup() override;

    void tableAndChartShowTheRecordedRuns();
    void longHistoryComesInParts();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row
    // declared there. QFETCH finds a column by name and type, so renaming or retyping one means
    // changing both functions.
    void columnsFitTheDefaultSize_data();
    void columnsFitTheDefaultSize();
    void listCellShowsTheFileName_data();
    void listCellShowsTheFileName();
    void chartLabelsTellTheRunsApart_data();
    void chartLabelsTellTheRunsApart();
    void tableSortsByValue_data();
    void tableSortsByValue();
    void comparesTheRunsPicked_data();
    void comparesTheRunsPicked();
    void removesOnlyOnceConfirmed_data();
    void removesOnlyOnceConfirmed();
    void unreadableHistoryIsToldAndLeftAlone_data();
    void unreadableHistoryIsToldAndLeftAlone();
    void menuItemFollowsTheHistory_data();
    void menuItemFollowsTheHistory();
    void followedLinksMakeTheirSeries();
    void comparisonTellsLinkChanges();
    void reportOfTheRunPicked_data();
    void reportOfTheRunPicked();

private:
    // Opens the window for the domain and waits until its runs and their
    // changes are shown.
    std::unique_ptr<HistoryWindow> openWindow(const std::string& domain = kDomain);
    // The runs as the file holds them, the latest first, with their rows.
    static std::vector<history::RunRecord> recorded();
    // The path as bytes in the file system's encoding, as both HistoryDatabase and the raw SQLite
    // calls take it here.
    static std::string historyFile() { return QFile::encodeName(RunHistory::DatabasePath()).toStdString(); }
    static QByteArray fileBytes();
    void select(HistoryWindow& window, const QList<int>& rows);

    // Also the default argument of openWindow(). Its four runs give the tests their row counts, so
    // a test that needs another number of runs records them under a domain of its own or adds to
    // these.
    static inline const std::string kDomain = "moja-firma.pl";
    // Filled by init() for kDomain alone; the run of the other domain is left out. ids.back() is
    // therefore the run in the table's top row.
    std::vector<std::int64_t> ids; // the fixture's runs, the oldest first
};

namespace {

const std::string kOk = "HTTP/1.1 200 OK";
// The fixture's runs, the oldest first: address and verdict, "---" for a
// directory that gave none.
const std::vector<QStringList> kRuns {
    {"a:Jest", "b:Nie", "c:---", "d:Nie"},
    {"a:Jest", "b:Jest", "c:Nie", "d:---"},
    {"a:Nie", "b:Jest", "c:Jest", "d:Nie", "a:Jest"},
    {"a:Nie", "b:Nie", "c:Jest", "d:Jest", "e:Jest", "a:---"},
};
// Local time, like the formatting in the checks, so the expected texts read 09:30 whatever the
// machine's time zone.
const std::int64_t kFirstStart = QDateTime(QDate(2026, 3, 2), QTime(9, 30)).toMSecsSinceEpoch();
constexpr std::int64_t kDay = 24LL * 3600 * 1000;

history::RunRecord runOf(const std::string& key, const std::string& domain, std::int64_t startedAt,
                         const QStringList& cells)
{
    history::RunRecord run;
    run.key = key;
    run.domain = domain;
    run.listFile = text::Utf8String("/home/u/lista-" + key + ".txt");
    run.startedAt = startedAt;
    run.endedAt = startedAt + 60000;
    run.workers = 4;
    for (const QString& cell : cells) {
        // A cell must hold a colon, since the second part is read without a check.
        const QStringList parts = cell.split(':');
        const std::string verdict = parts[1].toStdString();
        run.rows.push_back({"http://" + parts[0].toStdString() + ".pl",
                            verdict == "---" ? "HTTP/1.1 503 Service Unavailable" : kOk,
                            "0,2 s.",
                            core::VerdictOfWords(verdict),
                            verdict == "Jest" ? "http://" + parts[0].toStdString() + ".pl/wpis/1.html" : "",
                            {}});
    }
    return run;
}

// Compares the verdict as it is worded in a cell, so the callers can pass the same words as the
// fixture uses. Rows without a verdict are counted as what remains after "Jest" and "Nie".
int countOf(const history::RunRecord& run, const std::string& verdict)
{
    return static_cast<int>(std::count_if(run.rows.begin(), run.rows.end(), [&](const core::ResultRow& row) {
        return core::VerdictCellText(row.verdict) == verdict;
    }));
}

int kindsOf(const std::vector<core::ChangedRow>& rows, core::ChangeKind kind)
{
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [&](const core::ChangedRow& row) { return row.kind == kind; }));
}

} // namespace

// Qt Test calls this before each row of each test function, so a run removed or a file damaged in
// one row does not reach the next.
void TestHistoryWindow::init()
{
    GuiTestBase::init();
    QFile::remove(RunHistory::DatabasePath());
    // The tests with a locked file wait for the history to give up on the lock; a short timeout
    // keeps that wait well inside their 30 s limits.
    RunHistory::SetBusyTimeout(std::chrono::milliseconds(300));
    // The same test object serves all the rows, so ids of the previous fixture would otherwise
    // stay in front.
    ids.clear();
    // Local to this function, so the writing connection is gone before a test opens, locks or
    // overwrites the file.
    history::HistoryDatabase database(historyFile(), "historia", history::HistoryDatabase::Access::Write);
    for (std::size_t i = 0; i < kRuns.size(); ++i)
        ids.push_back(database.Record(
            runOf("r" + std::to_string(i), kDomain, kFirstStart + static_cast<std::int64_t>(i) * kDay, kRuns[i])));
    // Starts at the same moment as the first run of kDomain. It shows up in tests as the domain
    // with a single run and as the run that a removal must leave in place.
    database.Record(runOf("inna", "inna-firma.pl", kFirstStart, {"a:Jest"}));
}

void TestHistoryWindow::cleanup()
{
    // The confirmer set by the removal test refers to that test's local variables, which no longer
    // exist here.
    toolkit::SetConfirmer(nullptr);
    // Comes before the directory is deleted, so that no queued job is still using the file or
    // creates it again afterwards.
    QVERIFY(history::JobQueue::Instance().WaitIdle(std::chrono::seconds(30)));
    QDir(QFileInfo(RunHistory::DatabasePath()).absolutePath()).removeRecursively();
    GuiTestBase::cleanup();
}

// The spy is made before show(), and wait() counts what arrives while its own event loop runs. On
// a timeout the window is still returned after a warning, so the failure then appears in the
// caller's comparisons.
std::unique_ptr<HistoryWindow> TestHistoryWindow::openWindow(const std::string& domain)
{
    auto window = std::make_unique<HistoryWindow>(domain);
    QSignalSpy counted(window.get(), &HistoryWindow::changesCounted);
    window->show();
    if (!counted.wait(30000))
        qWarning("the changes were not counted within 30 s");
    return window;
}

// Reads through a connection of its own rather than through the window, which makes it an
// independent source for the expected values. At most 100 runs come back, so it does not suit a
// test with a longer history.
std::vector<history::RunRecord> TestHistoryWindow::recorded()
{
    history::HistoryDatabase database(historyFile(), "historia", history::HistoryDatabase::Access::Read);
    return database.LatestRuns(kDomain, 100);
}

QByteArray TestHistoryWindow::fileBytes()
{
    QFile file(RunHistory::DatabasePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Replaces the selection with the given rows. They are rows of the model the table shows, so they
// count in the order on screen, and the order within the list sets the order in which they are
// added.
void TestHistoryWindow::select(HistoryWindow& window, const QList<int>& rows)
{
    QTableView* table = window.Table();
    table->clearSelection();
    // Select without Clear adds to what is already selected, which is what builds up a selection
    // of several rows; Rows widens each index to its whole row.
    for (const int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TestHistoryWindow::tableAndChartShowTheRecordedRuns()
{
    const auto window = openWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Historia sprawdzeń: moja-firma.pl"));
    const std::vector<history::RunRecord> runs = recorded();
    // Guards the indexing below: the table is compared row by row with these runs, and an empty
    // result would let the loops pass without checking anything.
    QCOMPARE(runs.size(), kRuns.size());

    QAbstractItemModel* shown = window->Table()->model();
    const QStringList captions {"Data", "Lista",        "Katalogów",  "Jest",
                                "Nie",  "Bez werdyktu", "Nowe wpisy", "Utracone wpisy"};
    QCOMPARE(shown->columnCount(), captions.size());
    for (int column = 0; column < captions.size(); ++column)
        QCOMPARE(shown->headerData(column, Qt::Horizontal).toString(), captions[column]);
    QCOMPARE(shown->rowCount(), static_cast<int>(runs.size()));
    for (int row = 0; row < shown->rowCount(); ++row) {
        // Both sides run from the latest to the earliest, so row and index are the same number.
        const history::RunRecord& run = runs[static_cast<std::size_t>(row)];
        const auto cell = [&](int column) { return shown->index(row, column).data().toString(); };
        QCOMPARE(cell(0), QDateTime::fromMSecsSinceEpoch(run.startedAt).toString("dd.MM.yyyy HH:mm"));
        QCOMPARE(cell(1), QStringLiteral("lista-%1.txt").arg(QString::fromStdString(run.key)));
        QCOMPARE(cell(2), QString::number(run.rows.size()));
        QCOMPARE(cell(3), QString::number(countOf(run, "Jest")));
        QCOMPARE(cell(4), QString::number(countOf(run, "Nie")));
        // Whatever is neither "Jest" nor "Nie" goes here. For the latest run that is 6 - 3 - 2 =
        // 1, its last row.
        QCOMPARE(cell(5), QString::number(int(run.rows.size()) - countOf(run, "Jest") - countOf(run, "Nie")));
        // The bottom row is the first run of the domain. It has nothing before it to compare with,
        // so the cells show a dash, not a zero, which would mean "compared, no change".
        if (row + 1 == shown->rowCount()) {
            QCOMPARE(cell(6), QStringLiteral("–"));
            QCOMPARE(cell(7), QStringLiteral("–"));
            continue;
        }
        // The run before this one in time stands one row lower. The counts must equal those of the
        // same comparison the program makes elsewhere, so no figures are written out here.
        const auto changed = core::CompareRuns(runs[static_cast<std::size_t>(row) + 1].rows, run.rows);
        QCOMPARE(cell(6), QString::number(kindsOf(changed, core::ChangeKind::NewEntry)));
        QCOMPARE(cell(7), QString::number(kindsOf(changed, core::ChangeKind::LostEntry)));
    }

    // The chart: one point a run, forward in time, and no series of
    // followed links while no run counted them.
    const QList<QLineSeries*> series = window->Series();
    QCOMPARE(series.size(), 3);
    const QStringList names {"Jest", "Nie", "Bez werdyktu"};
    for (int s = 0; s < series.size(); ++s) {
        QCOMPARE(series[s]->name(), names[s]);
        const QList<QPointF> points = series[s]->points();
        QCOMPARE(points.size(), static_cast<qsizetype>(runs.size()));
        for (qsizetype i = 0; i < points.size(); ++i) {
            // The chart runs the other way round from the table: point 0 is the last element, and
            // with four runs point 1 is runs[2]. The first run thus gives the heights 1, 2 and 1
            // in the three series.
            const history::RunRecord& run = runs[runs.size() - 1 - static_cast<std::size_t>(i)];
            const int expected = s == 0   ? countOf(run, "Jest")
                                 : s == 1 ? countOf(run, "Nie")
                                          : int(run.rows.size()) - countOf(run, "Jest") - countOf(run, "Nie");
            QCOMPARE(points[i].x(), static_cast<qreal>(run.startedAt));
            QCOMPARE(points[i].y(), static_cast<qreal>(expected));
        }
    }

    // Said in words to a screen reader: the latest counts, the change since the first.
    QVERIFY(!window->Chart()->accessibleName().isEmpty());
    // Fixed text from the fixture: the latest run has 3, 2 and 1, the first had 1, 2 and 1, which
    // leaves +2, 0 and 0. The plus sign is expected on a rise and no sign on zero.
    QCOMPARE(window->Chart()->accessibleDescription(),
             QStringLiteral("Ostatnie sprawdzenie, 05.03.2026 09:30: Jest 3, Nie 2, Bez werdyktu 1. Zmiana od "
                            "pierwszego sprawdzenia, 02.03.2026 09:30: Jest +2, Nie 0, Bez werdyktu 0."));
    // The chart must be reachable with the Tab key, or a keyboard user would not come to the
    // description above.
    QCOMPARE(window->Chart()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    QVERIFY(!window->Table()->accessibleName().isEmpty());
    for (QPushButton* button : {window->CompareButton(), window->ReportButton(), window->RemoveButton()})
        QVERIFY(!button->accessibleName().isEmpty());
    // The report waits for its handler.
    select(*window, {0});
    QVERIFY(!window->ReportButton()->isEnabled());
    std::int64_t reported = 0;
    window->SetReportHandler([&](std::int64_t run) { reported = run; });
    QVERIFY(window->ReportButton()->isEnabled());
    window->ReportButton()->click();
    // Row 0 is the latest run, hence the last id. The handler receives the database id and not the
    // row number.
    QCOMPARE(reported, ids.back());
}

// Checks the seam between the first read and the later one: the row count, the link from each run
// to the one before it, the change counts and the chart must come out as if everything had been
// read at once.
void TestHistoryWindow::longHistoryComesInParts()
{
    // More runs than the window reads at first: the rest follow.
    const int total = HistoryWindow::kFirstRuns + 10;
    {
        history::HistoryDatabase database(historyFile(), "historia", history::HistoryDatabase::Access::Write);
        // Numbering goes on from the fixture so that keys and dates stay unique and a day apart.
        // Odd and even runs alternate between two patterns, which makes each of the added runs
        // differ from its neighbour.
        for (int i = static_cast<int>(kRuns.size()); i < total; ++i)
            database.Record(runOf("r" + std::to_string(i), kDomain, kFirstStart + std::int64_t {i} * kDay,
                                  i % 2 ? QStringList {"a:Jest", "b:Nie"} : QStringList {"a:Nie", "b:Jest", "c:Jest"}));
    }
    const auto window = openWindow();
    QCOMPARE(window->Model()->rowCount(), total);
    const auto& runs = window->Model()->Runs();
    // Stops one short of the end because the oldest run has no previous one.
    for (int i = 0; i + 1 < total; ++i) {
        QCOMPARE(runs[static_cast<std::size_t>(i)].previousId, runs[static_cast<std::size_t>(i) + 1].id);
        QVERIFY(runs[static_cast<std::size_t>(i)].newEntries.has_value());
    }
    // Where the first read ended: an odd run after an even one.
    const history::RunSummary& edge = runs[HistoryWindow::kFirstRuns - 1];
    // Row kFirstRuns - 1 holds run total - kFirstRuns, that is r10, and its predecessor r9 lies
    // beyond the first read. Between them a goes from "Jest" to "Nie", one entry lost, while b and
    // the newly listed c become "Jest", two entries new. The formula also covers the opposite
    // parity: there a is the one new entry and b the one lost, and c, gone from the list, is not
    // counted as lost.
    QCOMPARE(edge.newEntries, std::optional<int>(edge.found == 1 ? 1 : 2));
    QCOMPARE(edge.lostEntries, std::optional<int>(1));
    for (QLineSeries* series : window->Series())
        QCOMPARE(series->points().size(), static_cast<qsizetype>(total));
    // The last point must be the latest run; runs read later are older and belong in front of
    // those already drawn, not behind them.
    QCOMPARE(window->Series()[0]->points().back().x(),
             static_cast<qreal>(kFirstStart + std::int64_t {total - 1} * kDay));
}

void TestHistoryWindow::columnsFitTheDefaultSize_data()
{
    QTest::addColumn<int>("moreRuns"); // after the fixture's, a day apart each

    QTest::newRow("the fixture") << 0;
    QTest::newRow("a table that scrolls down") << 60;
}

// A vertical scroll bar takes width from the columns, so the fit is checked both without one and
// with one, at 4 and at 64 runs.
void TestHistoryWindow::columnsFitTheDefaultSize()
{
    QFETCH(int, moreRuns);
    {
        history::HistoryDatabase database(historyFile(), "historia", history::HistoryDatabase::Access::Write);
        for (int i = 0; i < moreRuns; ++i) {
            const int at = static_cast<int>(kRuns.size()) + i;
            database.Record(runOf("r" + std::to_string(at), kDomain, kFirstStart + std::int64_t {at} * kDay,
                                  {"a:Jest", "b:Nie", "c:---"}));
        }
    }
    const auto window = openWindow();
    // Section sizes and scroll bar states are settled by the layout of a window that is really on
    // screen; before that they may still be provisional.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTableView* table = window->Table();
    QCOMPARE(table->model()->rowCount(), static_cast<int>(kRuns.size()) + moreRuns);
    QCOMPARE(table->verticalScrollBar()->isVisible(), moreRuns > 0);

    // Nothing to scroll sideways, every column in view and none of them
    // narrower than its caption or its cells.
    QHeaderView* header = table->horizontalHeader();
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    int sum = 0;
    for (int column = 0; column < HistoryModel::ColumnCount; ++column) {
        const int size = header->sectionSize(column);
        const QString caption = table->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(!header->isSectionHidden(column), qPrintable(caption));
        // The hint of the header covers the caption, the one of the table further down covers the
        // cells; a column must satisfy both or its text is cut.
        QVERIFY2(size >= header->sectionSizeHint(column), qPrintable(caption));
        // Public on the base only.
        QVERIFY2(size >= static_cast<QAbstractItemView*>(table)->sizeHintForColumn(column), qPrintable(caption));
        sum += size;
    }
    QVERIFY2(sum <= table->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(sum).arg(table->viewport()->width())));
    // The list's name takes the room the others leave.
    QCOMPARE(header->sectionResizeMode(HistoryModel::List), QHeaderView::Stretch);
    // Equality is stricter than the limit checked before: the stretched column has to fill the
    // viewport to the last pixel, leaving no gap at the right edge.
    QCOMPARE(sum, table->viewport()->width());
}

void TestHistoryWindow::listCellShowsTheFileName_data()
{
    QTest::addColumn<QString>("path"); // as the list was picked
    QTest::addColumn<QString>("name");

    QTest::newRow("in a folder") << "/home/u/listy/katalogi.txt"
                                 << "katalogi.txt";
    QTest::newRow("letters of the language") << "/home/u/Pulpit/Katalogi żółte.txt"
                                             << "Katalogi żółte.txt";
    QTest::newRow("markup, said literally") << "/home/u/<b>gruby</b>/<img src=x>&amp;.txt"
                                            << "<img src=x>&amp;.txt";
    QTest::newRow("no folder") << "lista.txt"
                               << "lista.txt";
    QTest::newRow("a dot folder") << "/home/u/.listy/a"
                                  << "a";
}

// The cell shows the file name alone, the accessible text gives the full path, and the tooltip
// gives the full path as markup.
void TestHistoryWindow::listCellShowsTheFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);

    // A domain of its own makes this run the sole one in the window, so row 0 is certain to be it.
    const std::string domain = "lista.pl";
    {
        history::RunRecord run = runOf("lista", domain, kFirstStart, {"a:Jest"});
        run.listFile = text::Utf8String(path.toStdString());
        history::HistoryDatabase database(historyFile(), "historia", history::HistoryDatabase::Access::Write);
        database.Record(run);
    }
    const auto window = openWindow(domain);
    const QModelIndex cell = window->Table()->model()->index(0, HistoryModel::List);
    QCOMPARE(cell.data().toString(), name);
    QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), path);
    // The tooltip is read as markup: what it shows is the path, word for word.
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    // Only a text taken for markup has its entities decoded. The row with "&amp;amp;" written as
    // "&amp;" in its name depends on this: unescaped it would be shown as a bare ampersand, and
    // the comparison after setHtml() would fail.
    QVERIFY(Qt::mightBeRichText(tip));
    QTextDocument shown;
    shown.setHtml(tip);
    QCOMPARE(shown.toPlainText(), path);
}

void TestHistoryWindow::chartLabelsTellTheRunsApart_data()
{
    // Five runs span four steps, and five evenly spaced ticks then fall on the runs themselves.
    // Steps of 40 minutes run from 09:30 to 12:10, where a bare date would give the same label
    // five times; steps of 5 seconds stay within one minute and need the seconds as well.
    QTest::addColumn<qint64>("step"); // between the runs, five of them
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("ticks");

    QTest::newRow("a day apart") << qint64 {kDay} << "dd.MM.yyyy" << 5;
    QTest::newRow("three days apart") << qint64 {3 * kDay} << "dd.MM.yyyy" << 5;
    QTest::newRow("the same day") << qint64 {40} * 60 * 1000 << "dd.MM HH:mm" << 5;
    QTest::newRow("the same minute") << qint64 {5} * 1000 << "dd.MM HH:mm:ss" << 5;
}

void TestHistoryWindow::chartLabelsTellTheRunsApart()
{
    QFETCH(qint64, step);
    QFETCH(QString, format);
    QFETCH(int, ticks);

    const std::string domain = "pieciokrotnie.pl";
    {
        history::HistoryDatabase database(historyFile(), "historia", history::HistoryDatabase::Access::Write);
        for (int i = 0; i < 5; ++i)
            database.Record(runOf("p" + std::to_string(i), domain, kFirstStart + i * step, {"a:Jest"}));
    }
    const auto window = openWindow(domain);
    // One horizontal axis is expected for all the series together; the casts and checks that
    // follow read just the first.
    const auto axes = window->Chart()->chart()->axes(Qt::Horizontal);
    QCOMPARE(axes.size(), 1);
    const auto* dates = qobject_cast<QDateTimeAxis*>(axes.front());
    QVERIFY(dates);
    QCOMPARE(dates->min().toMSecsSinceEpoch(), kFirstStart);
    QCOMPARE(dates->max().toMSecsSinceEpoch(), kFirstStart + 4 * step);
    QCOMPARE(dates->format(), format);
    QCOMPARE(dates->tickCount(), ticks);
    // The labels are asked for directly, from the same two ends as the axis, because the axis
    // exposes its format and tick count but not the finished texts.
    const QStringList labels = historyview::TimeLabels(kFirstStart, kFirstStart + 4 * step);
    QCOMPARE(labels.size(), ticks);
    QCOMPARE(labels.front(), QDateTime::fromMSecsSinceEpoch(kFirstStart).toString(format));
    // A set drops repeated texts, so equal sizes mean that no two labels are the same.
    QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
}

void TestHistoryWindow::tableSortsByValue_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("keys"); // the runs' list files as the table shows them

    // The two other rows contain ties. Runs r1 and r0 both have 4 directories, and r3 and r2 both
    // have 3 found; in each pair the later run stays first, whichever way the column is sorted.
    QTest::newRow("date, oldest first") << int(HistoryModel::Date) << Qt::AscendingOrder
                                        << QStringList {"r0", "r1", "r2", "r3"};
    QTest::newRow("directories, as numbers")
        << int(HistoryModel::Directories) << Qt::DescendingOrder << QStringList {"r3", "r2", "r1", "r0"};
    QTest::newRow("found") << int(HistoryModel::Found) << Qt::AscendingOrder << QStringList {"r0", "r1", "r3", "r2"};
}

void TestHistoryWindow::tableSortsByValue()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, keys);

    const auto window = openWindow();
    // Sorting stays stable among equals: the order read, the latest first.
    window->Table()->sortByColumn(column, order);
    QStringList shown;
    for (int row = 0; row < window->Table()->model()->rowCount(); ++row) {
        const QString list = window->Table()->model()->index(row, HistoryModel::List).data().toString();
        // Recovers the key from the shown file name: "lista-r2.txt" gives "r2.txt" after the last
        // hyphen and "r2" before the first dot.
        shown << list.section('-', -1).section('.', 0, 0);
    }
    QCOMPARE(shown, keys);
}

void TestHistoryWindow::comparesTheRunsPicked_data()
{
    QTest::addColumn<QList<int>>("rows"); // as the table shows them, the latest first
    QTest::addColumn<int>("before"); // the fixture's runs, the oldest 0
    QTest::addColumn<int>("now");
    QTest::addColumn<bool>("byKeyboard");

    // Rows are turned into runs by 3 - row: rows 0 and 2 are runs 3 and 1. The earlier run must
    // come out as "before" in whatever order the rows were picked, which the next case tries with
    // the oldest row first. A single row 1 is run 2 and is compared with run 1.
    QTest::newRow("two runs: the earlier against the later") << QList<int> {0, 2} << 1 << 3 << false;
    QTest::newRow("the oldest and the latest") << QList<int> {3, 0} << 0 << 3 << false;
    QTest::newRow("one run: against the run before it") << QList<int> {1} << 1 << 2 << false;
    QTest::newRow("by keyboard: two rows from the top") << QList<int> {} << 2 << 3 << true;
}

void TestHistoryWindow::comparesTheRunsPicked()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, before);
    QFETCH(int, now);
    QFETCH(bool, byKeyboard);

    const auto window = openWindow();
    if (byKeyboard) {
        window->activateWindow();
        window->Table()->setFocus();
        // Home puts the current row at the top and Shift+Down extends the selection by one, giving
        // rows 0 and 1. The table needs the focus first for the keys to act as a user's would.
        QTest::keyClick(window->Table(), Qt::Key_Home);
        QTest::keyClick(window->Table(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(window->SelectedRuns().size(), std::size_t {2});
    } else {
        select(*window, rows);
    }
    QVERIFY(window->CompareButton()->isEnabled());
    window->CompareButton()->click();
    // The window with the changes does not have to exist as soon as the click returns, so this
    // polls for it before the pointer is used.
    QTRY_VERIFY(window->LastChangesWindow);
    ChangesWindow* changes = window->LastChangesWindow;

    const std::vector<history::RunRecord> runs = recorded(); // the latest first
    // Turns an index that counts from the oldest into one that counts from the latest: with four
    // runs, 1 becomes 2.
    const history::RunRecord& earlier = runs[runs.size() - 1 - static_cast<std::size_t>(before)];
    const history::RunRecord& later = runs[runs.size() - 1 - static_cast<std::size_t>(now)];
    const auto expected = core::CompareRuns(earlier.rows, later.rows);
    // An empty comparison would match an empty model and prove nothing.
    QVERIFY(!expected.empty());
    const ChangesModel* model = changes->Model();
    QCOMPARE(model->rowCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int row = static_cast<int>(i);
        QCOMPARE(model->index(row, 0).data().toString(), toolkit::ToQString(expected[i].address));
        QCOMPARE(model->index(row, 1).data().toString(), toolkit::ToQString(expected[i].before));
        QCOMPARE(model->index(row, 2).data().toString(), toolkit::ToQString(expected[i].now));
        QCOMPARE(model->index(row, 3).data().toString(), toolkit::ToQString(core::ChangeKindText(expected[i].kind)));
    }
    // Names the later run first and the earlier one second, so a mix-up of the two sides shows
    // here even where the rows look plausible.
    QVERIFY(changes->DatesText().contains(
        QDateTime::fromMSecsSinceEpoch(later.startedAt).toString("dd.MM.yyyy HH:mm") + " wobec sprawdzenia z "
        + QDateTime::fromMSecsSinceEpoch(earlier.startedAt).toString("dd.MM.yyyy HH:mm")));
    changes->close();
}

void TestHistoryWindow::removesOnlyOnceConfirmed_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("locked"); // another program writes the file meanwhile

    QTest::newRow("confirmed") << true << false;
    QTest::newRow("cancelled") << false << false;
    QTest::newRow("confirmed, the file locked") << true << true;
}

void TestHistoryWindow::removesOnlyOnceConfirmed()
{
    QFETCH(bool, confirmed);
    QFETCH(bool, locked);

    const auto window = openWindow();
    QStringList questions;
    // Stands in for the question box: it keeps the text and answers at once. It refers to local
    // variables, so it must be taken away again before they are missed, which cleanup() does on
    // each way out.
    toolkit::SetConfirmer([&](const QString& text) {
        questions << text;
        return confirmed;
    });
    sqlite3* locker = nullptr;
    if (locked) {
        QCOMPARE(sqlite3_open(historyFile().c_str(), &locker), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock without changing a row. Others can still read the
        // file, so the window keeps its runs while the removal cannot get through.
        QCOMPARE(sqlite3_exec(locker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const QByteArray before = fileBytes();
    // The two runs in the middle.
    select(*window, {1, 2});
    // Both spies start after the window has finished loading, so a signal they record comes from
    // the removal and not from the opening.
    QSignalSpy shown(window.get(), &HistoryWindow::runsShown);
    QSignalSpy counted(window.get(), &HistoryWindow::changesCounted);
    window->RemoveButton()->click();
    // Checked right after the click: the question has to be put, once, before anything is handed
    // on.
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions[0].contains(QStringLiteral("2 zaznaczonych sprawdzeń domeny moja-firma.pl")),
             qPrintable(questions[0]));
    if (!confirmed) {
        // An absence can be tested only when no work is left that could still bring the signal or
        // change the file.
        QVERIFY(testsupport::HistorySettled());
        QCOMPARE(shown.size(), 0);
        QCOMPARE(window->Model()->rowCount(), 4);
        QCOMPARE(recorded().size(), std::size_t {4});
        QCOMPARE(fileBytes(), before);
        return;
    }
    if (locked) {
        // runsShown is expected even though the removal fails: the window reads again and ends
        // with the same four runs beside the message.
        QVERIFY(shown.wait(30000));
        sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].text.contains(QStringLiteral("zajęty")), qPrintable(messages[0].text));
        QCOMPARE(window->Model()->rowCount(), 4);
        // Compared while the locking connection is still open; recorded() waits until it is
        // closed.
        QCOMPARE(fileBytes(), before);
        sqlite3_close(locker);
        QCOMPARE(recorded().size(), std::size_t {4});
        return;
    }
    QVERIFY(counted.wait(30000));
    QVERIFY(messages.isEmpty());
    const std::vector<history::RunRecord> runs = recorded();
    QCOMPARE(runs.size(), std::size_t {2});
    // Rows 1 and 2 were runs 2 and 1, so runs 3 and 0 remain.
    QCOMPARE(runs[0].id, ids[3]);
    QCOMPARE(runs[1].id, ids[0]);
    // The table and the chart read anew: the latest now follows the oldest.
    QCOMPARE(window->Model()->rowCount(), 2);
    QCOMPARE(window->Model()->Runs()[0].previousId, ids[0]);
    const auto changed = core::CompareRuns(runs[1].rows, runs[0].rows);
    QCOMPARE(window->Model()->Runs()[0].newEntries, std::optional<int>(kindsOf(changed, core::ChangeKind::NewEntry)));
    for (QLineSeries* series : window->Series())
        QCOMPARE(series->points().size(), 2);
    // Their rows went with them; another domain's run stays.
    sqlite3* db = nullptr;
    // Asks the tables directly, since recorded() would show neither orphaned result rows nor the
    // run of another domain. One statement returns both totals.
    QCOMPARE(sqlite3_open_v2(historyFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    QCOMPARE(
        sqlite3_prepare_v2(db, "SELECT count(*), (SELECT count(*) FROM runs) FROM results", -1, &statement, nullptr),
        SQLITE_OK);
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    const int rows = sqlite3_column_int(statement, 0);
    const int runCount = sqlite3_column_int(statement, 1);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    QCOMPARE(runCount, 3);
    // Four rows of the first run, six of the last and one of the other domain make 11.
    QCOMPARE(rows, int(kRuns[0].size() + kRuns[3].size()) + 1);
}

void TestHistoryWindow::unreadableHistoryIsToldAndLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("locked") << "locked" << QStringLiteral("zajęty");
    QTest::newRow("not a database") << "garbage" << QStringLiteral("uszkodzony");
    QTest::newRow("damaged pages") << "damaged" << QStringLiteral("uszkodzony");
    QTest::newRow("planted trigger") << "trigger" << QStringLiteral("zawiera wyzwalacz „x”");
    QTest::newRow("the history a link") << "link" << QStringLiteral("(to dowiązanie symboliczne)");
}

// Each case makes the file unreadable in its own way and expects the same outcome: one warning
// with the matching reason, repeated in the status label, an empty table, and a file with the same
// bytes as before.
void TestHistoryWindow::unreadableHistoryIsToldAndLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    sqlite3* locker = nullptr;
    QFile file(RunHistory::DatabasePath());
    if (kind == "locked") {
        // A writer that keeps every reader out, as no copy of this program does.
        QCOMPARE(sqlite3_open(historyFile().c_str(), &locker), SQLITE_OK);
        // In WAL mode BEGIN EXCLUSIVE alone still admits readers; the exclusive locking mode is
        // what shuts them out there too.
        QCOMPARE(sqlite3_exec(locker, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                 SQLITE_OK);
    } else if (kind == "trigger") {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(historyFile().c_str(), &db), SQLITE_OK);
        // Writes the trigger straight into the schema table instead of running CREATE TRIGGER. Had
        // it been left to act, recording one more run would delete the others. Its name is what
        // the expected reason quotes.
        const int planted = sqlite3_exec(db,
                                         "PRAGMA writable_schema = ON;"
                                         "INSERT INTO sqlite_schema (type, name, tbl_name, rootpage, sql) VALUES"
                                         " ('trigger', 'x', 'runs', 0, 'CREATE TRIGGER x AFTER INSERT ON runs"
                                         " BEGIN DELETE FROM runs WHERE id <> new.id; END');"
                                         "PRAGMA writable_schema = OFF",
                                         nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(planted, SQLITE_OK);
    } else if (kind == "link") {
        const QString real = RunHistory::DatabasePath() + QStringLiteral(".prawdziwa");
        QVERIFY(QFile::rename(RunHistory::DatabasePath(), real));
        // The path now leads to intact data under another name, so it is the link itself that must
        // be refused. Reading the bytes follows the link and therefore watches the real file.
        QVERIFY(QFile::link(real, RunHistory::DatabasePath()));
    } else if (kind == "garbage") {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first bytes are not the SQLite header, so this fails as not being a database at all,
        // unlike the damaged case below.
        file.write(QByteArray("To nie jest baza danych.\n").repeated(200));
        file.close();
    } else {
        // The header stands; the pages after the first do not.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Makes sure that more than 4096 bytes are left to overwrite; with a shorter file the
        // damage could miss what the window reads.
        QVERIFY(file.size() > 8192);
        file.seek(4096);
        file.write(QByteArray(file.size() - 4096, '\xA5'));
        file.close();
    }
    const QByteArray before = fileBytes();

    auto window = std::make_unique<HistoryWindow>(kDomain);
    // Does not use openWindow(), which waits for changesCounted. Here runsShown has to come
    // although nothing could be read.
    QSignalSpy shown(window.get(), &HistoryWindow::runsShown);
    window->show();
    QVERIFY(shown.wait(30000));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].warning);
    QVERIFY2(messages[0].text.startsWith(QStringLiteral("Nie można odczytać historii sprawdzeń")),
             qPrintable(messages[0].text));
    QVERIFY2(messages[0].text.contains(reason), qPrintable(messages[0].text));
    QCOMPARE(window->StatusLabel()->text(), messages[0].text);
    // The message may quote a trigger's name taken from the file; plain text keeps such a name
    // from being interpreted as markup.
    QCOMPARE(window->StatusLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(window->Model()->rowCount(), 0);
    QVERIFY(!window->RemoveButton()->isEnabled());
    // The window goes first and the queue is then drained, so the byte comparison also covers what
    // closing or a late job might do to the file. The lock is held until after that.
    window.reset();
    QVERIFY(history::JobQueue::Instance().WaitIdle(std::chrono::seconds(30)));
    QCOMPARE(fileBytes(), before);
    if (locker) {
        sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(locker);
    }
}

void TestHistoryWindow::menuItemFollowsTheHistory_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("a domain with runs") << "moja-firma.pl" << true;
    QTest::newRow("in other letters, spaces around") << "  MOJA-Firma.pl " << true;
    QTest::newRow("a domain of one run") << "inna-firma.pl" << true;
    QTest::newRow("a domain without runs") << "trzecia.pl" << false;
    QTest::newRow("nothing typed") << "" << false;
}

// Follows the item through typing, opening the menu and retyping. The answer is taken when the
// menu opens, and spaces and letter case do not matter for finding the domain.
void TestHistoryWindow::menuItemFollowsTheHistory()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);

    TForm1 form;
    QVERIFY(!form.Historiadomeny1->isEnabled());
    // Typing asks nothing: the item changes only as the menu opens.
    QTest::keyClicks(form.LabeledEdit1->Edit(), typed);
    QVERIFY(testsupport::HistorySettled());
    QVERIFY(!form.Historiadomeny1->isEnabled());
    testsupport::OpenActionsMenu(form);
    if (enabled) {
        QTRY_VERIFY(form.Historiadomeny1->isEnabled());
    } else {
        // A disabled item looks the same before and after the answer, so this branch waits for the
        // answer before it checks; the other can simply poll for the change.
        QVERIFY(testsupport::HistorySettled());
        QVERIFY(!form.Historiadomeny1->isEnabled());
        return;
    }
    // The comparison item asks the same question: two runs or more.
    QCOMPARE(form.Porownajzpoprzednim1->isEnabled(), typed.trimmed().toLower() == "moja-firma.pl");
    // A domain typed over after the menu opened: the item is asked anew next time.
    form.LabeledEdit1->SetText(QStringLiteral("trzecia.pl"));
    testsupport::OpenActionsMenu(form);
    // Not polled: the item must be disabled by the time OpenActionsMenu returns, or it would still
    // carry the answer for the domain typed earlier.
    QVERIFY(!form.Historiadomeny1->isEnabled());
    form.LabeledEdit1->SetText(typed);
    testsupport::OpenActionsMenu(form);
    QTRY_VERIFY(form.Historiadomeny1->isEnabled());

    form.Historiadomeny1->trigger();
    QTRY_VERIFY(form.LastHistoryWindow);
    HistoryWindow* window = form.LastHistoryWindow;
    // The title keeps the letters as typed and drops just the spaces: "  MOJA-Firma.pl " gives
    // "MOJA-Firma.pl".
    QCOMPARE(window->windowTitle(), QStringLiteral("Historia sprawdzeń: %1").arg(typed.trimmed()));
    QTRY_VERIFY(window->Model()->rowCount() >= 1);
    window->close();
}

// A run that checked its entries' pages adds the count of followed links,
// from the file's own sums, as a fourth line.
void TestHistoryWindow::followedLinksMakeTheirSeries()
{
    history::RunRecord run = runOf("linki", kDomain, kFirstStart + 10 * kDay, {"a:Jest", "b:Jest", "c:Jest", "d:Nie"});
    // Without this mark the link outcomes below would not count as checked, and the chart would
    // stay at three lines.
    run.verifiedLinks = true;
    // One of the three links counts. The second is followed but carries the noindex flag, the
    // third is nofollow, so the expected height is 1 and not 2 or 3.
    run.rows[0].entryLink = {{core::EntryOutcome::Followed, 0, {}}, "Moja", "http://moja-firma.pl/"};
    run.rows[1].entryLink = {{core::EntryOutcome::Followed, core::kNoindexFlag, {}}, "Moja", "http://moja-firma.pl/"};
    run.rows[2].entryLink = {{core::EntryOutcome::NoFollow, 0, {}}, "Moja", "http://moja-firma.pl/"};
    // A temporary, so the connection is closed at the end of the statement, before the window
    // opens.
    history::HistoryDatabase(historyFile(), "historia", history::HistoryDatabase::Access::Write).Record(run);

    const auto window = openWindow();
    const QList<QLineSeries*> series = window->Series();
    QCOMPARE(series.size(), 4);
    QCOMPARE(series[3]->name(), QStringLiteral("Linki dofollow"));
    // Only the run that counted them has a point.
    const QList<QPointF> points = series[3]->points();
    QCOMPARE(points.size(), 1);
    QCOMPARE(points[0], QPointF(static_cast<qreal>(run.startedAt), 1.0));
}

// Two runs picked that both checked their entries' pages: the comparison
// tells a link lost, as the one of the latest two runs does.
void TestHistoryWindow::comparisonTellsLinkChanges()
{
    history::HistoryDatabase database(historyFile(), "historia", history::HistoryDatabase::Access::Write);
    // Both runs hold the same address with the verdict "Jest", so the link is the one difference.
    // It is followed in the earlier run and nofollow in the later, which must give a single
    // changed row. Days 10 and 11 place them above the fixture, in rows 1 and 0.
    for (int i = 0; i < 2; ++i) {
        history::RunRecord run = runOf("linki" + std::to_string(i), kDomain, kFirstStart + (10 + i) * kDay, {"a:Jest"});
        run.verifiedLinks = true;
        run.rows[0].entryLink = {{i == 0 ? core::EntryOutcome::Followed : core::EntryOutcome::NoFollow, 0, {}},
                                 "Moja",
                                 "http://moja-firma.pl/"};
        database.Record(run);
    }
    const auto window = openWindow();
    select(*window, {0, 1});
    window->CompareButton()->click();
    QTRY_VERIFY(window->LastChangesWindow);
    const std::vector<core::ChangedRow>& rows = window->LastChangesWindow->Model()->Rows();
    QCOMPARE(rows.size(), std::size_t {1});
    QCOMPARE(rows[0].kind, core::ChangeKind::LinkLost);
    QCOMPARE(rows[0].before, std::string("Link dofollow"));
    QCOMPARE(rows[0].now, std::string("Link nofollow"));
    window->LastChangesWindow->close();
}

void TestHistoryWindow::reportOfTheRunPicked_data()
{
    QTest::addColumn<bool>("fromWindow"); // else Akcje -> "Zapisz raport PDF..."
    QTest::addColumn<bool>("damaged");
    QTest::newRow("the latest run, from the menu") << false << false;
    QTest::newRow("an earlier run, from the history window") << true << false;
    QTest::newRow("a damaged history") << false << true;
}

// The two ways of asking for a report must lead to different runs, which is told from the date
// printed in the PDF. The damaged case expects a reason and no file.
void TestHistoryWindow::reportOfTheRunPicked()
{
    QFETCH(bool, fromWindow);
    QFETCH(bool, damaged);

    const QString pdf = QFileInfo(RunHistory::DatabasePath()).absolutePath() + QStringLiteral("/raport.pdf");
    // Answers the save dialog. A proposed name without the .pdf ending gets no path back, as if
    // cancelled, and the wait for reportWritten would then run out. The target lies in the
    // history's directory, which cleanup() deletes.
    toolkit::TSaveDialog::SetChooser([pdf](const QString& proposed) {
        return proposed.endsWith(QStringLiteral(".pdf")) ? std::optional<QString>(pdf) : std::nullopt;
    });
    // The inner block closes the file, and so writes it out in full, before the form opens the
    // history.
    if (damaged) {
        QFile file(RunHistory::DatabasePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("To nie jest baza danych.\n").repeated(200));
    }
    TForm1 form;
    form.LabeledEdit1->SetText(QString::fromStdString(kDomain));
    QSignalSpy written(&form, &TForm1::reportWritten);
    // The report of the second run: the window picks it; the menu's item
    // writes the latest.
    std::size_t run = kRuns.size() - 1;
    if (fromWindow) {
        testsupport::OpenActionsMenu(form);
        QTRY_VERIFY(form.Historiadomeny1->isEnabled());
        form.Historiadomeny1->trigger();
        QTRY_VERIFY(form.LastHistoryWindow);
        HistoryWindow* window = form.LastHistoryWindow;
        // The rows must have arrived before one can be selected; the window object alone is not
        // enough.
        QTRY_COMPARE(window->Model()->rowCount(), static_cast<int>(kRuns.size()));
        run = 1;
        // Run 1 stands in row 4 - 1 - 1 = 2. It is neither the latest nor the oldest, so a report
        // that ignored the selection would carry another date.
        select(*window, {static_cast<int>(kRuns.size() - 1 - run)});
        window->ReportButton()->click();
    } else {
        form.Zapiszraport1Click();
    }
    QVERIFY(written.wait(60000));
    toolkit::TSaveDialog::SetChooser(nullptr);
    // The signal's first argument is the reason of a failure and is empty on success.
    const QString failure = written.at(0).at(0).toString();
    if (damaged) {
        QVERIFY2(failure.startsWith(QStringLiteral("Nie zapisano raportu: ")), qPrintable(failure));
        QCOMPARE(messages.size(), 1);
        QVERIFY(!QFile::exists(pdf));
        return;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QProcess pdftotext;
    // Needs the pdftotext tool on the path; without it the next check fails. The "-" sends the
    // text to standard output.
    pdftotext.start(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
    QVERIFY(pdftotext.waitForFinished(60000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("Wpisy w katalogach stron: moja-firma.pl")), qPrintable(text.left(500)));
    // Repeats the sum made in runOf(), start plus one minute. Run 1 gives 2026-03-03 and run 3
    // gives 2026-03-05, so the date tells which run was written.
    const std::int64_t endedAt = kFirstStart + static_cast<std::int64_t>(run) * kDay + 60000;
    const QString date = QDateTime::fromMSecsSinceEpoch(endedAt).toString(QStringLiteral("yyyy-MM-dd"));
    QVERIFY2(text.contains(date), qPrintable(date + " in " + text.left(500)));
    QVERIFY(messages.isEmpty());
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included at
// the end, where the class is already known.
TRAWLIK_WINDOW_TEST_MAIN(TestHistoryWindow)
#include "TestHistoryWindow.moc"
