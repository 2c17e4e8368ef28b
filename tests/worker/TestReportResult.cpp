/*
 * Feeds a prepared server reply through a whole run of the main window and reads back what the
 * window then shows. The reply is set on search before the run starts, and every address of that
 * run gets it. The list loaded by init() has one address, so row 0 is the row under test. The last
 * case differs: it loads three addresses and turns the event loop itself, to look at the window as
 * soon as the workers are done.
 */
#include "core/ResultColumns.h"
#include "mainwindow/Unit1.h"
#include "support/CsvReader.h"
#include "support/MarkupBait.h"
#include "support/WindowTestBase.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"
#include "toolkit/QtText.h"
#include "toolkit/StatusBar.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <memory>

// How a worker's report lands in the window: the verdict column, the two
// lists, the counts and the status panel. What the verdict is for a given
// page is TestVerdict's business; here each kind of outcome is applied once.
class TestReportResult : public WindowTestBase {
    Q_OBJECT
private slots:
    void init() override;

    void outcome_data();
    void outcome();
    void noVerdictKeepsTheEarlierOne();
    void markupFromTheServerStaysText();
    void lastOutcomesShownAsTheRunEnds();

private:
    void runOnce(const ExchangeResult& result);
};

void TestReportResult::init()
{
    WindowTestBase::init();
    loadList("http://katalog.pl/\n");
}

// The result has to be set before the run whose workers ask for it. The list is not loaded again,
// so a second call works on the row the first one left.
void TestReportResult::runOnce(const ExchangeResult& result)
{
    search->SetResult(result);
    runToEnd(QStringLiteral("przyklad.pl"));
}

void TestReportResult::outcome_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<QStringList>("missingLines");
    QTest::addColumn<QStringList>("foundLines");
    QTest::addColumn<QString>("panel2");

    const QByteArray ok = "HTTP/1.1 200 OK";
    const QString untouched = QStringLiteral("Nie: 7 Tak: 7"); // left from an earlier run
    QTest::newRow("no data") << QByteArray("<h1>Wyniki wyszukiwania</h1><p>brak danych</p>") << ok << QByteArray("Nie")
                             << QStringList {"http://katalog.pl"} << QStringList {} << "Nie: 1 Tak: 0";
    QTest::newRow("entry found") << QByteArray("Wyniki wyszukiwania <h2><a href=\"katalog/123\" title=\"x\">x</a></h2>")
                                 << ok << QByteArray("Jest") << QStringList {} << QStringList {"katalog/123"}
                                 << "Nie: 0 Tak: 1";
    // The link has 10 characters, one fewer than katalog/123 above, and does not count as an
    // entry. The status is still 200, so the panel is written anew with zeros instead of being
    // left alone.
    QTest::newRow("link too short") << QByteArray(
        "Wyniki wyszukiwania <h2><a href=\"katalog/12\" title=\"x\">x</a></h2>")
                                    << ok << QByteArray("---") << QStringList {} << QStringList {} << "Nie: 0 Tak: 0";
    // The link is 8 + 1048576 characters long. The list shows the first 2048, that is the 8 of
    // katalog/ and 2040 letters, followed by the mark of a cut.
    const QByteArray longLink = "katalog/" + QByteArray(1 << 20, 'a');
    QTest::newRow("entry link of a megabyte shown cut")
        << "Wyniki wyszukiwania <h2><a href=\"" + longLink + "\" title=\"x\">x</a></h2>" << ok << QByteArray("Jest")
        << QStringList {} << QStringList {QString::fromLatin1(longLink.left(2048)) + QStringLiteral(" […]")}
        << "Nie: 0 Tak: 1";
    // The page says brak danych, yet with a 404 status it gives no verdict and leaves the panel as
    // it was.
    QTest::newRow("not found status") << QByteArray("Wyniki wyszukiwania brak danych")
                                      << QByteArray("HTTP/1.1 404 Not Found") << QByteArray("---") << QStringList {}
                                      << QStringList {} << untouched;
    QTest::newRow("failed exchange") << QByteArray() << QByteArray("Socket Error # 111\r\nConnection refused.")
                                     << QByteArray("---") << QStringList {} << QStringList {} << untouched;
}

void TestReportResult::outcome()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, verdict);
    QFETCH(QStringList, missingLines);
    QFETCH(QStringList, foundLines);
    QFETCH(QString, panel2);

    // The same text as untouched in the data, so a panel left alone can be told from one written
    // with zeros.
    form->StatusBar1->SetPanelText(2, QStringLiteral("Nie: 7 Tak: 7"));
    runOnce({page.toStdString(), status.toStdString()});

    QCOMPARE(QByteArray::fromStdString(form->ListView1->SubItem(0, core::kStatusColumn)), status);
    const QString time = toolkit::ToQString(form->ListView1->SubItem(0, core::kTimeColumn));
    // The time differs from run to run, so just its form is checked.
    QVERIFY2(testsupport::IsShownTime(time), qPrintable(time));
    QCOMPARE(QByteArray::fromStdString(form->ListView1->SubItem(0, core::kVerdictColumn)), verdict);
    QCOMPARE(form->Memo1->toPlainText(), missingLines.join('\n'));
    QCOMPARE(form->Memo2->toPlainText(), foundLines.join('\n'));
    QCOMPARE(form->RunData().MissingCount(), int(missingLines.size()));
    QCOMPARE(form->RunData().FoundCount(), int(foundLines.size()));
    QCOMPARE(form->StatusBar1->PanelText(2), panel2);
}

void TestReportResult::noVerdictKeepsTheEarlierOne()
{
    runOnce({"Wyniki wyszukiwania <h2><a href=\"katalog/123\" title=\"x\">x</a></h2>", "HTTP/1.1 200 OK"});
    QCOMPARE(form->ListView1->SubItem(0, core::kVerdictColumn), std::string("Jest"));
    // The page has the results heading but neither brak danych nor an entry link, so it decides
    // nothing and the column keeps its Jest.
    runOnce({"Wyniki wyszukiwania, ale bez wpisu", "HTTP/1.1 200 OK"});
    QCOMPARE(form->ListView1->SubItem(0, core::kVerdictColumn), std::string("Jest"));
    // Start emptied the list of found links; the new run found none.
    QVERIFY(form->Memo2->toPlainText().isEmpty());
    QCOMPARE(form->StatusBar1->PanelText(2), QStringLiteral("Nie: 0 Tak: 0"));
}

void TestReportResult::markupFromTheServerStaysText()
{
    MarkupBait bait(tempDir.path());
    // Rich text would show the two spaces before the markup as one, so the exact comparison of the
    // tip's text would fail if the status were taken for markup.
    const QString status = QStringLiteral("HTTP/1.1 200  ") + bait.Markup();
    const QString link = QStringLiteral("katalog/") + bait.Markup();
    runOnce({"Wyniki wyszukiwania <h2><a href=\"" + toolkit::FromQString(link) + "\" title=\"x\">x</a></h2>",
             toolkit::FromQString(status)});
    QCOMPARE(form->ListView1->SubItem(0, core::kVerdictColumn), std::string("Jest"));
    QCOMPARE(form->Memo2->toPlainText(), link);

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QModelIndex cell = form->ListView1->model()->index(0, 1);
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), status);
    const QPoint at = form->ListView1->visualRect(cell).center();
    // An event sent straight to the viewport spares the wait for a resting mouse. It takes the
    // point twice, in the viewport's coordinates and in the screen's.
    QHelpEvent help(QEvent::ToolTip, at, form->ListView1->viewport()->mapToGlobal(at));
    QApplication::sendEvent(form->ListView1->viewport(), &help);
    // QTipLabel is private to Qt, so the tip is found by its class name among the top-level
    // widgets and handled as the QLabel it derives from.
    QLabel* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = qobject_cast<QLabel*>(widget);
    QVERIFY(tip);
    tip->grab(); // drawn as the user would see it
    // Comes after the drawing, so that anything opened by the drawing is noticed too.
    QVERIFY(!bait.Opened());
    QCOMPARE(TextShownBy(tip), status);
    QToolTip::hideText();
}

// Reports reach the lists and the counts panel a few times a second; the
// moment the last worker ends, the window shows every outcome of the run.
void TestReportResult::lastOutcomesShownAsTheRunEnds()
{
    loadList("http://katalog-1.pl/\nhttp://katalog-2.pl/\nhttp://katalog-3.pl/\n");
    search->SetResult({"<h1>Wyniki wyszukiwania</h1><p>brak danych</p>", "HTTP/1.1 200 OK"});
    testsupport::StartRun(*form, QStringLiteral("przyklad.pl"), QStringLiteral("1"));
    // One turn of the event loop at a time, so that the check comes right
    // after the turn in which the last worker ended; the timer only ends a
    // wait that would otherwise have no end.
    QDeadlineTimer deadline(30000);
    // A QDeadlineTimer sends no event of its own, so without this timer the loop could sleep in
    // WaitForMoreEvents past the deadline and not look at it.
    QTimer::singleShot(30000, [] {});
    while (form->ActiveWorkerCount > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Tells a finished run from a loop that ended on the deadline.
    QCOMPARE(form->ActiveWorkerCount, 0);
    // Compared at once, with no further turn of the loop, because a check that waits would also
    // accept a late update.
    QCOMPARE(form->Memo1->toPlainText(),
             QStringLiteral("http://katalog-1.pl\nhttp://katalog-2.pl\nhttp://katalog-3.pl"));
    QCOMPARE(form->StatusBar1->Panel(2)->text(), QStringLiteral("Nie: 3 Tak: 0"));
}

TRAWLIK_WINDOW_TEST_MAIN(TestReportResult)
#include "TestReportResult.moc"
