/*
 * Runs the window's search workers against a scripted search step and checks which rows they
 * claim, how many are alive and what reaches the table, the memos, the counts and the status bar.
 * A test fills the table, starts a run through StartRun and waits until ActiveWorkerCount is 0.
 * Where timing matters, replaceSearch(true) holds the search calls until ReleaseUpTo or
 * ReleaseAll, so it is known which rows are in hand. Some tests make thread creation or the
 * copying of the search step fail; cleanup takes the thread hook out again after each test.
 */
#include "core/ResultColumns.h"
#include "mainwindow/Unit1.h"
#include "support/WindowTestBase.h"
#include "toolkit/HiddenEdit.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"
#include "toolkit/StatusBar.h"
#include "toolkit/SystemThreads.h"
#include "toolkit/Thread.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {
// Has the signature of pthread_create, so it can be put in its place through SetCreateFunction. It
// starts nothing and leaves the thread handle unset.
int refuseThread(pthread_t* /*thread*/, const pthread_attr_t* /*attributes*/, void* (* /*start*/)(void*),
                 void* /*argument*/)
{
    // The pthread functions return their error code instead of setting errno. EAGAIN is what a
    // system short of threads answers, and the tests expect its strerror text with a period added.
    return EAGAIN;
}

// A search step that cannot be copied: the spawn step fails where it copies
// the window's step into a new worker.
struct UncopyableSearch {
    // Has to be spelled out, because the other constructors declared here suppress the implicit
    // default one.
    UncopyableSearch() = default;
    // Moving works, so a temporary can be put into the window's Search without an exception; the
    // failure waits for the first copy.
    UncopyableSearch(UncopyableSearch&&) noexcept = default;
    // The constructor exists, so the type still counts as copyable when compiled and fails only
    // when a copy is made at run time.
    UncopyableSearch(const UncopyableSearch& /*other*/) { throw std::runtime_error("kopia nieudana"); }
    ExchangeResult operator()(const std::string& /*address*/, const std::string& /*domain*/) const { return {}; }
};
} // namespace

using testsupport::StartRun;

class TestRunControl : public WindowTestBase {
    Q_OBJECT
private slots:
    void cleanup() override;

    void oneWorkerClaimsRowsInOrder();
    void moreWorkersThanRows();
    void emptyTableEndsWorkersAtOnce();
    void stopFinishesTheRowInHand();
    void failedClaimStillEndsTheWorker();
    void startChecks_data();
    void startChecks();
    void startWhileRunningGoesThroughTheTableAgain();
    void earlierRunsReportsAreDropped_data();
    void earlierRunsReportsAreDropped();
    void startWithoutWorkersShowsNoProgress_data();
    void startWithoutWorkersShowsNoProgress();
    void reloadMidRunWritesNothingIntoTheNewList();
    void refusedThreadEndsStartAndKeepsEarlierWorkers();
    void failedSpawnStepGivesItsWorkerBack();
    void countTypedMakesThreadsReady();

private:
    void loadRows(int count);
    std::vector<std::string> column(int subItem) const;
};

// Qt Test calls this after each test function, also after one that a failed check ended early. A
// refusing create function therefore cannot leak into the next test.
void TestRunControl::cleanup()
{
    toolkit::SystemThreads::SetCreateFunction(nullptr);
    WindowTestBase::cleanup();
}

void TestRunControl::loadRows(int count)
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += "http://k" + QByteArray::number(i) + ".pl/\n";
    loadList(list);
}

// Collects one result column over all rows. The index leaves out the address, which is the
// caption: 0 is the status line and 2 the verdict.
std::vector<std::string> TestRunControl::column(int subItem) const
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(form->ListView1->RowCount()));
    for (int row = 0; row < form->ListView1->RowCount(); ++row)
        texts.push_back(form->ListView1->SubItem(row, subItem));
    return texts;
}

void TestRunControl::oneWorkerClaimsRowsInOrder()
{
    loadRows(3);
    StartRun(*form, "przyklad.pl", "1");
    QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("Aktywnych wątków: 1"));
    QTRY_COMPARE(form->ActiveWorkerCount, 0);

    std::vector<std::string> addresses;
    for (const auto& call : search->Calls()) {
        addresses.push_back(call.address);
        QCOMPARE(call.domain, std::string("przyklad.pl"));
    }
    // One worker claims row after row, so the order of the calls is the order of the table.
    QCOMPARE(addresses, (std::vector<std::string> {"http://k0.pl", "http://k1.pl", "http://k2.pl"}));
    QCOMPARE(column(0), std::vector<std::string>(3, "HTTP/1.1 200 OK"));
    // The cursor starts at -1 and moves with each claim: 0, 1 and 2 give rows, and 3 is past the
    // end and makes the worker stop.
    QCOMPARE(form->Edit1->text(), QStringLiteral("3"));
    // The text for no workers is worded differently from the one shown while some are running.
    QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("Watków : 0"));
    QVERIFY(form->Workers.empty());
}

void TestRunControl::moreWorkersThanRows()
{
    loadRows(3);
    StartRun(*form, "przyklad.pl", "10");
    // All ten are counted before the first can end.
    QCOMPARE(form->ActiveWorkerCount, 10);
    // Workers holds the ones that Start has made, and must be empty again once they have all
    // ended.
    QCOMPARE(form->Workers.size(), size_t(10));
    // Shown as Start ends, not merely queued.
    QCOMPARE(form->StatusBar1->Panel(1)->text(), QStringLiteral("Aktywnych wątków: 10"));
    QTRY_COMPARE(form->ActiveWorkerCount, 0);

    QStringList addresses;
    for (const auto& call : search->Calls())
        addresses << QString::fromStdString(call.address);
    // Ten workers reach the search in no fixed order. Sorted, the list still shows that each row
    // was searched exactly once and that the surplus workers got none.
    addresses.sort();
    QCOMPARE(addresses, (QStringList {"http://k0.pl", "http://k1.pl", "http://k2.pl"}));
    QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("Watków : 0"));
    QVERIFY(form->Workers.empty());
}

void TestRunControl::emptyTableEndsWorkersAtOnce()
{
    // Start refuses an empty table with a message (see startChecks), so the workers are made here
    // through the handler of the hidden button instead.
    form->LabeledEdit1->SetText("przyklad.pl");
    for (int i = 0; i < 3; ++i)
        form->BitBtn1Click();
    QTRY_COMPARE(form->ActiveWorkerCount, 0);
    QCOMPARE(search->CallCount(), size_t(0));
    // A claim on an empty table leaves the cursor at -1, unlike the claim past the end of a filled
    // one.
    QCOMPARE(form->Edit1->text(), QStringLiteral("-1"));
}

void TestRunControl::stopFinishesTheRowInHand()
{
    replaceSearch(true);
    loadRows(3);
    StartRun(*form, "przyklad.pl", "1");
    // Waits until the worker is inside the search with row 0; a Stop before that could catch it
    // without a row in hand.
    QTRY_COMPARE(search->CallCount(), size_t(1));
    // Stands in the status column from the claim until the answer comes.
    QCOMPARE(form->ListView1->SubItem(0, core::kStatusColumn), std::string("Start..."));

    form->Button2->click();
    form->Button2->click(); // a second Stop does nothing more
    // Stop empties Workers at once, although the thread is still in its search. ActiveWorkerCount
    // keeps counting it until it has really ended.
    QVERIFY(form->Workers.empty());
    QCOMPARE(form->ActiveWorkerCount, 1);
    QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("Aktywnych wątków: 1"));

    search->ReleaseAll();
    QTRY_COMPARE(form->ActiveWorkerCount, 0);
    QCOMPARE(search->CallCount(), size_t(1));
    // The row in hand is finished and written as usual, and the two rows behind it were never
    // claimed.
    QCOMPARE(column(0), (std::vector<std::string> {"HTTP/1.1 200 OK", "---", "---"}));
    QVERIFY(form->ListView1->SubItem(0, core::kTimeColumn).ends_with(" s."));
    QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("Watków : 0"));
}

void TestRunControl::failedClaimStillEndsTheWorker()
{
    loadRows(3);
    StartRun(*form, "przyklad.pl", "2");
    // No claim has run yet; each one now fails on a cursor that is no number.
    form->RunData().SetCursorText("x");
    // Both workers have to be counted down although their claim threw. If the count were lowered
    // only after a good claim, this wait would time out.
    QTRY_COMPARE(form->ActiveWorkerCount, 0);
    QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("Watków : 0"));
    QVERIFY(form->Workers.empty());
    QCOMPARE(search->CallCount(), size_t(0));
    QCOMPARE(column(0), std::vector<std::string>(3, "---"));
    // A worker's failure shows no box.
    QVERIFY(errors.isEmpty());
}

void TestRunControl::startChecks_data()
{
    // resets tells whether Start got as far as clearing the earlier run, and started how many
    // workers it made. An empty warning or error means that no such box may appear.
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("workers");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("resets");
    QTest::addColumn<int>("started");
    const QString noDomain = QStringLiteral("Proszę wpisać nazwę szukanej domeny");
    const QString noList = QStringLiteral("Proszę wgrać listę adresów do przeszuakania");
    // Three characters are too few; "abcd" further down shows that four are enough.
    QTest::newRow("domain too short") << "abc" << 2 << "1" << noDomain << "" << false << 0;
    // The domain is checked before the table, and the first fault ends Start, so there is one box
    // and not two.
    QTest::newRow("both faults: first box only") << "abc" << 0 << "1" << noDomain << "" << false << 0;
    QTest::newRow("empty table") << "abcd" << 0 << "1" << noList << "" << false << 0;
    QTest::newRow("four characters") << "abcd" << 2 << "1"
                                     << ""
                                     << "" << true << 1;
    // The length is taken before trimming: three blanks and an a make four characters and pass,
    // while the search is handed just "a".
    QTest::newRow("blanks count") << "   a" << 2 << "2"
                                  << ""
                                  << "" << true << 2;
    // Zero and negative counts are no error: Start passes its checks, clears the earlier run and
    // makes no worker.
    QTest::newRow("zero workers") << "abcd" << 2 << "0"
                                  << ""
                                  << "" << true << 0;
    QTest::newRow("negative workers") << "abcd" << 2 << "-3"
                                      << ""
                                      << "" << true << 0;
    // The count is read after the reset. The error therefore comes when the memos, the cursor and
    // the counts of the earlier run are already gone.
    QTest::newRow("count not a number") << "abcd" << 2 << "abc"
                                        << ""
                                        << "'abc' is not a valid integer value." << true << 0;
    QTest::newRow("count empty") << "abcd" << 2 << ""
                                 << ""
                                 << "'' is not a valid integer value." << true << 0;
}

void TestRunControl::startChecks()
{
    QFETCH(QString, domain);
    QFETCH(int, rows);
    QFETCH(QString, workers);
    QFETCH(QString, warning);
    QFETCH(QString, error);
    QFETCH(bool, resets);
    QFETCH(int, started);

    loadRows(rows);
    // Leaves traces of an earlier run in both memos, the cursor and the counts, so that a reset,
    // or its absence, can be seen.
    form->Memo1->AppendLine("old");
    form->Memo2->AppendLine("old");
    form->RunData().SetCursorText("7");
    form->RunData().SetCounts(5, 4);
    StartRun(*form, domain, workers);

    QCOMPARE(messages.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty()) {
        QCOMPARE(messages[0].text, warning);
        QCOMPARE(messages[0].caption, QStringLiteral("Komunikat"));
        QVERIFY(messages[0].warning);
    }
    QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(errors[0].message, error);
    // Read before the event loop runs again, so a worker that will soon find no row is still
    // counted.
    QCOMPARE(form->ActiveWorkerCount, started);
    // Comparing with resets checks both directions: where Start was refused, the old values must
    // still be there.
    QCOMPARE(form->Edit1->text() == "-1", resets);
    QCOMPARE(form->Memo1->toPlainText().isEmpty(), resets);
    QCOMPARE(form->Memo2->toPlainText().isEmpty(), resets);
    QCOMPARE(form->RunData().FoundCount() == 0 && form->RunData().MissingCount() == 0, resets);

    QTRY_COMPARE(form->ActiveWorkerCount, 0);
    if (started > 0) {
        // The domain is trimmed on its way to the search, which the row "blanks count" depends on.
        for (const auto& call : search->Calls())
            QCOMPARE(QString::fromStdString(call.domain), domain.trimmed());
    }
}

void TestRunControl::startWhileRunningGoesThroughTheTableAgain()
{
    replaceSearch(true);
    loadRows(2);
    StartRun(*form, "przyklad.pl", "1");
    QTRY_COMPARE(search->CallCount(), size_t(1));

    // The second Start sets the cursor back to -1, so its worker claims row 0 while the first
    // worker still holds that row.
    StartRun(*form, "przyklad.pl", "1");
    QCOMPARE(form->ActiveWorkerCount, 2);
    QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("Aktywnych wątków: 2"));
    QTRY_COMPARE(search->CallCount(), size_t(2));
    search->ReleaseAll();
    QTRY_COMPARE(form->ActiveWorkerCount, 0);

    std::vector<std::string> addresses;
    for (const auto& call : search->Calls())
        addresses.push_back(call.address);
    // The two workers share one cursor. Row 0 is searched twice, once per Start, and row 1 goes to
    // whichever of them comes first.
    QCOMPARE(addresses, (std::vector<std::string> {"http://k0.pl", "http://k0.pl", "http://k1.pl"}));
}

// Stop, then Start before the stopped run's rows have answered (or Start
// over a run still under way): the late reports are the earlier run's and
// reach nothing of the new one.
void TestRunControl::earlierRunsReportsAreDropped_data()
{
    QTest::addColumn<bool>("stopFirst");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("found");
    // The two pages lead to different places: one without data counts as "Nie" and lists the row's
    // address in Memo1, one with an entry counts as "Jest" and lists the entry's link in Memo2.
    const QByteArray noData = "Wyniki wyszukiwania: brak danych";
    const QByteArray entry = "Wyniki wyszukiwania <h2><a href=\"http://katalog/wpis/1\" title=\"x\">x</a></h2>";
    QTest::newRow("Stop, then Start; no data") << true << noData << false;
    QTest::newRow("Stop, then Start; entry found") << true << entry << true;
    QTest::newRow("Start over a running run") << false << noData << false;
}

void TestRunControl::earlierRunsReportsAreDropped()
{
    QFETCH(bool, stopFirst);
    QFETCH(QByteArray, page);
    QFETCH(bool, found);
    constexpr int kRows = 10;
    replaceSearch(true);
    search->SetResult({page.toStdString(), "HTTP/1.1 200 OK"});
    loadRows(kRows);
    StartRun(*form, "przyklad.pl", "2");
    // The two calls held here are rows 0 and 1 of the earlier run. Calls three and four, awaited
    // below, are the same rows claimed by the new run.
    QTRY_COMPARE(search->CallCount(), size_t(2));
    if (stopFirst)
        form->Button2->click();
    StartRun(*form, "przyklad.pl", "2");
    QTRY_COMPARE(search->CallCount(), size_t(4));

    // The earlier run's two rows answer.
    search->ReleaseUpTo(2);
    // Stopped workers end after their row, which leaves the new run's two. Workers that were not
    // stopped claim rows 2 and 3 as well, which makes 4 + 2 = 6 calls.
    if (stopFirst)
        QTRY_COMPARE(form->ActiveWorkerCount, 2);
    else // its workers go on, now with rows of the new run
        QTRY_COMPARE(search->CallCount(), size_t(6));
    // Gives late reports still in the queue their chance to arrive, as the checks below would
    // otherwise pass too early.
    QCoreApplication::processEvents();
    QCOMPARE(form->RunData().FoundCount(), 0);
    QCOMPARE(form->RunData().MissingCount(), 0);
    // Memo lines are queued before they are shown. Flushing makes sure that a wrongly accepted
    // line would be seen.
    form->Memo1->FlushQueuedLines();
    form->Memo2->FlushQueuedLines();
    QVERIFY(form->Memo1->Lines().empty());
    QVERIFY(form->Memo2->Lines().empty());
    QCOMPARE(form->RowsDone(), 0);
    for (int row = 0; row < 2; ++row) {
        // Claimed again by the new run, which has not answered yet.
        QCOMPARE(form->ListView1->SubItem(row, core::kStatusColumn), std::string("Start..."));
        QCOMPARE(form->ListView1->SubItem(row, core::kTimeColumn), std::string("---"));
        QCOMPARE(form->ListView1->SubItem(row, core::kVerdictColumn), std::string("---"));
    }

    search->ReleaseAll();
    QTRY_COMPARE(form->ActiveWorkerCount, 0);
    // Exactly ten: had the earlier run's two reports been counted as well, there would be twelve.
    QCOMPARE(found ? form->RunData().FoundCount() : form->RunData().MissingCount(), kRows);
    QCOMPARE(found ? form->RunData().MissingCount() : form->RunData().FoundCount(), 0);
    QCOMPARE(form->StatusBar1->PanelText(2),
             QStringLiteral("Nie: %1 Tak: %2").arg(found ? 0 : kRows).arg(found ? kRows : 0));
    // Each found row lists the same link, since they all got the same page. The rows without data
    // list their own addresses.
    std::vector<std::string> lines = (found ? form->Memo2 : form->Memo1)->Lines();
    std::vector<std::string> expected;
    expected.reserve(kRows);
    for (int row = 0; row < kRows; ++row)
        expected.push_back(found ? "http://katalog/wpis/1" : form->ListView1->Caption(row));
    // The order of the lines depends on which worker answers first, so both sides are sorted.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(lines, expected);
    QCOMPARE(column(0), std::vector<std::string>(kRows, "HTTP/1.1 200 OK"));
    QCOMPARE(column(2), std::vector<std::string>(kRows, found ? "Jest" : "Nie"));
    QCOMPARE(form->RowsDone(), kRows);
}

// A Start that starts no worker shows no progress bar, nor keeps that of
// an earlier run, whose counts it has reset.
void TestRunControl::startWithoutWorkersShowsNoProgress_data()
{
    QTest::addColumn<QString>("workers");
    QTest::addColumn<bool>("refuseThreads");
    QTest::addColumn<bool>("uncopyableSearch");
    QTest::addColumn<QString>("error");
    QTest::newRow("zero workers") << "0" << false << false << "";
    QTest::newRow("negative workers") << "-3" << false << false << "";
    QTest::newRow("count not a number") << "abc" << false << false << "'abc' is not a valid integer value.";
    // strerror answers in the encoding of the locale, hence fromLocal8Bit. The period is added to
    // the system's text when the error is shown.
    QTest::newRow("first thread refused")
        << "2" << true << false << QString::fromLocal8Bit(std::strerror(EAGAIN)) + '.';
    QTest::newRow("first spawn step fails") << "2" << false << true << "kopia nieudana.";
}

void TestRunControl::startWithoutWorkersShowsNoProgress()
{
    QFETCH(QString, workers);
    QFETCH(bool, refuseThreads);
    QFETCH(bool, uncopyableSearch);
    QFETCH(QString, error);
    auto* bar = form->findChild<QProgressBar*>();
    QVERIFY(bar);
    loadRows(3);
    // An earlier run, whose bar shows its end.
    StartRun(*form, "przyklad.pl", "1");
    QTRY_COMPARE(form->ActiveWorkerCount, 0);
    // isHidden() tells the bar's own state, whereas isVisible() would also be false while the
    // window around it is not shown.
    QVERIFY(!bar->isHidden());
    QCOMPARE(bar->text(), QStringLiteral("3 / 3"));
    // Kept for the last check: a Start that makes no worker leaves the text of the worker panel
    // alone.
    const QString panel1 = form->StatusBar1->Panel(1)->text();

    if (refuseThreads) {
        // No thread is kept ready, and the system gives none.
        form->LabeledEdit2->SetText("0");
        // Idle threads go away in their own time. The wait matters because a Start can be served
        // from waiting threads without asking for a new one, and the refusal would then go
        // unnoticed.
        QTRY_COMPARE(toolkit::SystemThreads::CountOf(toolkit::TThreadPriority::Lower).total, 0);
        toolkit::SystemThreads::SetCreateFunction(&refuseThread);
    }
    if (uncopyableSearch)
        form->Search = UncopyableSearch();
    // Made after the earlier run, so it counts the signals of the second Start alone.
    QSignalSpy progress(form.get(), &TForm1::runProgress);
    StartRun(*form, "przyklad.pl", workers);

    QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(errors[0].message, error);
    QCOMPARE(form->ActiveWorkerCount, 0);
    QVERIFY(bar->isHidden());
    QCOMPARE(form->RowsOfRun(), 0);
    QCOMPARE(progress.size(), 0);
    QCOMPARE(form->StatusBar1->Panel(1)->text(), panel1);
}

void TestRunControl::reloadMidRunWritesNothingIntoTheNewList()
{
    replaceSearch(true);
    search->SetResult({"Wyniki wyszukiwania: brak danych", "HTTP/1.1 200 OK"});
    loadRows(5);
    StartRun(*form, "przyklad.pl", "2");
    // Two claims have moved the cursor from -1 to 1, and rows 0 and 1 of the old list are in hand.
    QTRY_COMPARE(search->CallCount(), size_t(2));

    pickFileWith("http://nowy.pl/\n", QStringLiteral("nowa.txt"));
    form->Wgrajadresy1Click();
    search->ReleaseAll();
    QTRY_COMPARE(form->ActiveWorkerCount, 0);

    // The load leaves the cursor at 1, so the next claim is already past the end of the one-row
    // table and no third search takes place.
    QCOMPARE(search->CallCount(), size_t(2));
    QCOMPARE(form->ListView1->Caption(0), std::string("http://nowy.pl"));
    // Row 0 exists in both lists, so a late answer that went by the row number alone would land
    // here.
    for (int subItem = 0; subItem < 3; ++subItem)
        QCOMPARE(form->ListView1->SubItem(0, subItem), std::string("---"));
    // The results themselves still count.
    QCOMPARE(form->RunData().MissingCount(), 2);
    QCOMPARE(form->Memo1->Lines().size(), size_t(2));
    QCOMPARE(form->StatusBar1->PanelText(2), QStringLiteral("Nie: 2 Tak: 0"));
}

void TestRunControl::refusedThreadEndsStartAndKeepsEarlierWorkers()
{
    using toolkit::SystemThreads::CountOf;
    replaceSearch(true);
    loadRows(5);
    // Two threads ready, and the system gives no further one.
    form->LabeledEdit2->SetText("2");
    // Typing a count makes that many threads ready. The refusal may be set only after both are
    // waiting, or they could not be created themselves.
    QTRY_COMPARE(CountOf(toolkit::TThreadPriority::Lower).waiting, 2);
    toolkit::SystemThreads::SetCreateFunction(&refuseThread);

    // Four are asked for: the two ready threads serve the first two workers, and the third needs a
    // new thread and is refused.
    StartRun(*form, "przyklad.pl", "4");
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].message, QString::fromLocal8Bit(std::strerror(EAGAIN)) + '.');
    // The failure ends Start but takes back nothing: the two workers already made stay counted and
    // listed.
    QCOMPARE(form->ActiveWorkerCount, 2);
    QCOMPARE(form->Workers.size(), size_t(2));
    // A Start that a failure ends shows the count of the workers it made.
    QCOMPARE(form->StatusBar1->Panel(1)->text(), QStringLiteral("Aktywnych wątków: 2"));

    // The two go on through the whole table.
    QTRY_COMPARE(search->CallCount(), size_t(2));
    search->ReleaseAll();
    QTRY_COMPARE(form->ActiveWorkerCount, 0);
    // All five rows are searched although only two of the four workers exist, because workers go
    // on claiming until the table ends.
    QCOMPARE(search->CallCount(), size_t(5));
}

void TestRunControl::failedSpawnStepGivesItsWorkerBack()
{
    loadRows(3);
    form->Search = UncopyableSearch();
    StartRun(*form, "przyklad.pl", "3");
    // Three workers were asked for, but the first failure ends Start, so there is a single error
    // box.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].message, QStringLiteral("kopia nieudana."));
    // The worker whose setup failed must not stay counted, or the window would wait for one that
    // never reports its end.
    QCOMPARE(form->ActiveWorkerCount, 0);
    QVERIFY(form->Workers.empty());
    // No thread is left for the end of the program to wait for.
    QTRY_VERIFY(toolkit::TThread::WaitForAll(std::chrono::milliseconds(0)));
}

void TestRunControl::countTypedMakesThreadsReady()
{
    using toolkit::SystemThreads::CountOf;
    // Typing the count is enough; Start has not been pressed when the threads appear.
    form->LabeledEdit2->SetText("7");
    QTRY_COMPARE(CountOf(toolkit::TThreadPriority::Lower).waiting, 7);
    // A Start of that many then creates no thread.
    toolkit::SystemThreads::SetCreateFunction(&refuseThread);
    replaceSearch(true);
    loadRows(3);
    StartRun(*form, "przyklad.pl", "7");
    // Seven workers start while each new thread would be refused, so all of them must have come
    // from the waiting ones.
    QVERIFY(errors.isEmpty());
    QCOMPARE(form->ActiveWorkerCount, 7);
    search->ReleaseAll();
    QTRY_COMPARE(form->ActiveWorkerCount, 0);

    // What is not a count keeps nothing ready: the threads go once idle.
    form->LabeledEdit2->SetText("abc");
    // total also takes in threads that are not waiting, so 0 means that none is left at all.
    QTRY_COMPARE(CountOf(toolkit::TThreadPriority::Lower).total, 0);
}

TRAWLIK_WINDOW_TEST_MAIN(TestRunControl)
#include "TestRunControl.moc"
