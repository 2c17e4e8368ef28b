/*
 * Runs the main window through whole searches and then reads back what reached the history
 * database, the list, the memos and the comparison window. Most tests install a scripted search
 * step on the form, load a list of addresses, run to the end and wait for the historyRecorded
 * signal, because the record is written by a job queue after the workers finish. One test searches
 * a local demo server instead, and two feed prepared runs to the comparison. Worker threads and
 * the test thread share the call log and the gate under one mutex. The database and the settings
 * live on disk, so each test has to start and end with them removed.
 */
#include "core/ResultColumns.h"
#include "core/Verdict.h"
#include "directory-server/DirectoryServerProcess.h"
#include "history/JobQueue.h"
#include "historyview/ChangesWindow.h"
#include "historyview/RunHistory.h"
#include "mainwindow/Unit1.h"
#include "support/CsvReader.h"
#include "support/HistorySettled.h"
#include "support/WindowTestBase.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"
#include "toolkit/QtText.h"
#include "toolkit/Settings.h"
#include "toolkit/StatusBar.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>

// The history of runs as the main window keeps it, the re-check of failed
// rows, and the comparison window, against stand-in searches and against
// the demo directories.
class TestRunHistory : public GuiTestBase {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, while init() and cleanup() run around each
    // test and around each row of its data table.
    void initTestCase();
    void init() override;
    void cleanup() override;

    // By Qt Test's naming rule, a slot ending in _data fills the table for the slot of the same
    // name, which then runs once per row and reads it with QFETCH.
    void recordsEveryRunThatEnds_data();
    void recordsEveryRunThatEnds();
    void historyOffAtFirst();
    void nothingAskedWhileTyping();
    void historyThatCannotBeWrittenCostsOnlyTheRecording_data();
    void historyThatCannotBeWrittenCostsOnlyTheRecording();
    void recheckTurnsAFailureIntoAVerdict();
    void comparisonWindowAgainstTheDemoDirectories();
    void comparisonWindowSorts_data();
    void comparisonWindowSorts();
    void comparisonTellsLinkChanges_data();
    void comparisonTellsLinkChanges();

private:
    // Answers by address: each address's answers in turn, the last one again.
    SearchStep scripted(std::map<std::string, std::vector<ExchangeResult>> answers);
    // Takes the mutex because worker threads append to the log while a test polls this count.
    std::size_t callCount()
    {
        std::lock_guard lock(callsMutex);
        return calls.size();
    }
    void loadList(const QByteArray& lines);
    void runToEnd(const QString& workers = QStringLiteral("2"));
    std::vector<history::RunRecord> recorded(const std::string& domain);
    static QByteArray fileBytes(const QString& path);

    // Shared by the whole class, so whatever the demo directories remember of earlier searches
    // carries over from test to test.
    DirectoryServerProcess server;
    // Rebuilt in init() for each test. It must be gone before the history folder is deleted and
    // must not outlive a running worker.
    std::unique_ptr<TForm1> form;
    // Guards calls and gateOpen, and also the answer counters inside scripted().
    std::mutex callsMutex;
    std::condition_variable gateChanged;
    bool gateOpen = true; // closed, the search of "http://b.pl" waits for it
    // One address per search, in the order the searches began. An address is added before its
    // answer is ready, so a search held at the gate is already counted.
    std::vector<std::string> calls;
};

namespace {

// Must stay above the answers below: they are built from it, and constants in one source file are
// initialised from top to bottom.
const std::string kOk = "HTTP/1.1 200 OK";
// A results page without any entry, which the window turns into the verdict Missing ("Nie").
const ExchangeResult kNoData {"<h1>Wyniki wyszukiwania</h1><p>brak danych</p>", kOk};
// A failed exchange: the row gets no verdict ("---") but keeps this status line, which is what
// makes it a candidate for the re-check.
const ExchangeResult kUnavailable {"<h1>Przerwa</h1>", "HTTP/1.1 503 Service Unavailable"};
const std::string kDomain = "moja-firma.pl";

// Builds a results page with one entry heading. The window reads it as Found ("Jest") and takes
// the href as the row's link.
ExchangeResult found(const std::string& link)
{
    return {"Wyniki wyszukiwania <h2><a href=\"" + link + "\" title=\"x\">x</a></h2>", kOk};
}

std::string historyFile() { return QFile::encodeName(RunHistory::DatabasePath()).toStdString(); }

} // namespace

void TestRunHistory::initTestCase() { QVERIFY(server.Start()); }

// The order matters: the database and the settings are wiped before the form is built, since a new
// form takes the history option from the stored settings.
void TestRunHistory::init()
{
    GuiTestBase::init();
    // Every test starts without a history and with the option as shipped.
    QFile::remove(RunHistory::DatabasePath());
    QSettings().clear();
    QFile::remove(toolkit::Settings::FileName());
    // Keeps the "locked" case short: a write that meets a held lock gives up after 0.3 seconds.
    RunHistory::SetBusyTimeout(std::chrono::milliseconds(300));
    calls.clear();
    gateOpen = true;
    form = std::make_unique<TForm1>();
    // The tests here are about a history that is kept: the option is off
    // at first (historyOffAtFirst).
    form->UseHistoryForThisRun(true);
}

// Teardown goes from the threads inwards: first the workers, which call back into this object,
// then the queued history jobs, then the form, and the files last. Deleting the folder earlier
// could let a late job create it again.
void TestRunHistory::cleanup()
{
    QVERIFY(testsupport::WaitForRunEnd(*form));
    QVERIFY(history::JobQueue::Instance().WaitIdle(std::chrono::seconds(30)));
    form.reset();
    const QString folder = QFileInfo(RunHistory::DatabasePath()).absolutePath();
    // Deleting the entries of a folder needs write and execute rights on it, so the owner's rights
    // are restored first.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(folder).removeRecursively();
    GuiTestBase::cleanup();
}

SearchStep TestRunHistory::scripted(std::map<std::string, std::vector<ExchangeResult>> answers)
{
    // The script and the counters are held by shared pointers, so copies of the returned step draw
    // on the same sequence, whichever worker calls them.
    auto shared = std::make_shared<std::map<std::string, std::vector<ExchangeResult>>>(std::move(answers));
    auto asked = std::make_shared<std::map<std::string, std::size_t>>();
    return [this, shared, asked](const std::string& address, const std::string&) {
        // The lock is held until the answer is picked, which also protects the counters. While a
        // search waits at the gate the condition variable releases it, so callCount() still works.
        std::unique_lock lock(callsMutex);
        calls.push_back(address);
        if (address == "http://b.pl")
            gateChanged.wait(lock, [this] { return gateOpen; });
        const auto& list = shared->at(address);
        const std::size_t n = (*asked)[address]++;
        // With two answers the index goes 0, 1, 1 and so on: the third call has n = 2, and min(2,
        // 1) gives 1. Each list needs at least one answer, as size() - 1 on an empty one would
        // wrap around.
        return list[std::min(n, list.size() - 1)];
    };
}

// Loads through the window's own click handler, so the list gets in the way it does for a user.
// Tests can call it before any run.
void TestRunHistory::loadList(const QByteArray& lines)
{
    pickFileWith(lines);
    form->Wgrajadresy1Click();
}

// Returns when the workers are done, which is earlier than the moment the run is in the history.
// Callers that need the record wait for historyRecorded or go through recorded().
void TestRunHistory::runToEnd(const QString& workers)
{
    testsupport::StartRun(*form, QString::fromStdString(kDomain), workers);
    // A failed check here leaves this helper but not the calling test, which goes on to its own
    // checks.
    QVERIFY2(testsupport::WaitForRunEnd(*form), "the run did not end within a minute");
}

// Reads the database over a connection of its own, so the tests see what is really on disk and not
// what the window remembers. The limit of 100 is far above the number of runs a test makes.
std::vector<history::RunRecord> TestRunHistory::recorded(const std::string& domain)
{
    // A queue still busy leaves records out, which the caller's checks then report.
    static_cast<void>(history::JobQueue::Instance().WaitIdle(std::chrono::seconds(30)));
    // Lets the window handle whatever the finished jobs have posted to this thread before the file
    // is read.
    QCoreApplication::processEvents();
    history::HistoryDatabase database(historyFile(), "historia", history::HistoryDatabase::Access::Read);
    return database.LatestRuns(domain, 100);
}

QByteArray TestRunHistory::fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void TestRunHistory::recordsEveryRunThatEnds_data()
{
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("https");

    QTest::newRow("every row done") << false << false;
    QTest::newRow("every row done, https on") << false << true;
    QTest::newRow("stopped") << true << false;
}

// Checks the stored record field by field against the run, for a run that completes and for one
// stopped halfway. One address is found, one is missing and one answers 503, so each kind of
// verdict is covered.
void TestRunHistory::recordsEveryRunThatEnds()
{
    QFETCH(bool, stop);
    QFETCH(bool, https);

    form->SetCheckHttps(https);
    form->Search = scripted({{"http://a.pl", {found("http://a.pl/wpis/1.html")}},
                             {"http://b.pl", {kNoData}},
                             {"http://c.pl", {kUnavailable}}});
    loadList("http://a.pl/\nhttp://b.pl/\nhttp://c.pl/\n");
    // Must be listening before the run starts, or the signal could pass unseen.
    QSignalSpy recordedSpy(form.get(), &TForm1::historyRecorded);
    if (stop) {
        // One worker stopped while it searches the second row: it finishes
        // that row and ends; the third row gets no outcome.
        gateOpen = false;
        testsupport::StartRun(*form, QString::fromStdString(kDomain), QStringLiteral("1"));
        QTRY_COMPARE(callCount(), std::size_t(2));
        form->Button2->click();
        {
            // The flag changes under the mutex the waiting search uses, so the change cannot fall
            // between that search's check of the flag and its going to sleep, where the wake-up
            // would be lost.
            std::lock_guard lock(callsMutex);
            gateOpen = true;
        }
        gateChanged.notify_all();
        QTRY_COMPARE(form->ActiveWorkerCount, 0);
    } else {
        runToEnd();
    }
    // The write happens on the job queue after the last worker ends, hence the wait. The signal's
    // argument is the failure text, empty when the record was stored.
    QTRY_COMPARE(recordedSpy.size(), 1);
    QCOMPARE(recordedSpy.at(0).at(0).toString(), QString());
    QVERIFY(messages.isEmpty());

    const auto runs = recorded(kDomain);
    QCOMPARE(runs.size(), std::size_t(1));
    const history::RunRecord& run = runs.front();
    QCOMPARE(run.domain, kDomain);
    QCOMPARE(QString::fromStdString(run.listFile.bytes()), tempDir.filePath(QStringLiteral("lista.txt")));
    QCOMPARE(run.workers, stop ? 1 : 2);
    QCOMPARE(run.https, https);
    QCOMPARE(run.stopped, stop);
    QVERIFY(run.startedAt > 0 && run.endedAt >= run.startedAt);
    // A row without an outcome is left out of the record: stopped after the second of three rows,
    // the run keeps two.
    QCOMPARE(run.rows.size(), std::size_t(stop ? 2 : 3));
    QCOMPARE(run.rows[0].address, std::string("http://a.pl"));
    QCOMPARE(run.rows[0].verdict, core::Verdict::Found);
    QCOMPARE(run.rows[0].link, std::string("http://a.pl/wpis/1.html"));
    QCOMPARE(run.rows[0].status, kOk);
    // The measured time differs from run to run, so it is compared with what the list shows and
    // not with a fixed text.
    QCOMPARE(run.rows[0].time, form->ListView1->SubItem(0, core::kTimeColumn));
    QCOMPARE(run.rows[1].verdict, core::Verdict::Missing);
    // The third row does not exist in a stopped run, and indexing it would read past the end.
    if (!stop) {
        QCOMPARE(run.rows[2].verdict, core::Verdict::None);
        QCOMPARE(run.rows[2].status, kUnavailable.StatusText);
    }
}

void TestRunHistory::historyOffAtFirst()
{
    // Replaces the form from init(), which had the history switched on for its run, with one that
    // follows the stored settings. The settings are empty at this point.
    form = std::make_unique<TForm1>();
    QVERIFY(!form->Zapamietujwyniki1->isChecked());
    form->Search = scripted({{"http://a.pl", {kNoData}}});
    loadList("http://a.pl/\n");
    runToEnd();
    // Without this wait a job still queued could create the file after the checks below had
    // passed.
    QVERIFY(history::JobQueue::Instance().WaitIdle(std::chrono::seconds(30)));
    QVERIFY(!QFile::exists(RunHistory::DatabasePath()));
    QVERIFY(!QDir(QFileInfo(RunHistory::DatabasePath()).absolutePath()).exists());
    // Nothing stored, the settings file included, until the user asks.
    QVERIFY(!QFile::exists(toolkit::Settings::FileName()));

    // From here on the menu item is used, which stores the choice. A second, temporary TForm1
    // shows that a new window reads it back.
    form->Zapamietujwyniki1->trigger();
    QVERIFY(form->Zapamietujwyniki1->isChecked());
    QCOMPARE(TForm1().Zapamietujwyniki1->isChecked(), true); // kept for the next start
    runToEnd();
    // Of the three runs in this test just the middle one is recorded: the first came before the
    // option was on, and the last comes after it is off again, so the count stays at 1.
    QCOMPARE(recorded(kDomain).size(), std::size_t(1));

    form->Zapamietujwyniki1->trigger();
    QCOMPARE(TForm1().Zapamietujwyniki1->isChecked(), false);
    runToEnd();
    QCOMPARE(recorded(kDomain).size(), std::size_t(1));
}

// Typing in the domain box asks the history nothing: with two runs of the
// domain on file, the comparison item stays as it was until the menu opens.
void TestRunHistory::nothingAskedWhileTyping()
{
    form->Search = scripted({{"http://a.pl", {kNoData}}});
    loadList("http://a.pl/\n");
    QSignalSpy recordedSpy(form.get(), &TForm1::historyRecorded);
    runToEnd();
    runToEnd();
    QTRY_COMPARE(recordedSpy.size(), 2);
    form->LabeledEdit1->SetText(QString());
    // Sends real key presses one by one, so the box changes once per character and ends at a
    // domain with two runs, the text most likely to enable the item if typing did ask.
    QTest::keyClicks(form->LabeledEdit1->Edit(), QString::fromStdString(kDomain));
    // Waits out any answer still on its way, since the negative check below would otherwise pass
    // too early to mean anything.
    QVERIFY(testsupport::HistorySettled());
    QVERIFY(!form->Porownajzpoprzednim1->isEnabled());
    testsupport::OpenActionsMenu(*form);
    QTRY_VERIFY(form->Porownajzpoprzednim1->isEnabled());
}

void TestRunHistory::historyThatCannotBeWrittenCostsOnlyTheRecording_data()
{
    // "kind" picks how the history is made unwritable, and "reason" is a piece of text the message
    // box must contain for that cause.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("locked") << "locked" << QStringLiteral("zajęty");
    QTest::newRow("not a database") << "garbage" << QStringLiteral("uszkodzony");
    QTest::newRow("folder is a file") << "folder" << QStringLiteral("folderu historii");
}

void TestRunHistory::historyThatCannotBeWrittenCostsOnlyTheRecording()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString path = RunHistory::DatabasePath();
    const QString folder = QFileInfo(path).absolutePath();
    sqlite3* locker = nullptr;
    if (kind == "locked") {
        {
            history::HistoryDatabase database(historyFile(), "historia", history::HistoryDatabase::Access::Write);
        }
        QCOMPARE(sqlite3_open(historyFile().c_str(), &locker), SQLITE_OK);
        // BEGIN IMMEDIATE takes SQLite's write lock at once without changing any data. Another
        // writer finds the database busy until the ROLLBACK at the end.
        QCOMPARE(sqlite3_exec(locker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else if (kind == "garbage") {
        QVERIFY(QDir().mkpath(folder));
        // The text is 25 bytes, repeated to 5000, well beyond SQLite's 100-byte header, so the
        // file is refused for its content and not for being short. It is closed at the end of this
        // block, before the run.
        QFile garbage(path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray("To nie jest baza danych.\n").repeated(200));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        // An ordinary file takes the folder's name, so the folder cannot be created. Its parent
        // has to exist first for the file to be written.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QByteArray before = fileBytes(path);

    form->Search = scripted({{"http://a.pl", {found("http://a.pl/wpis/1.html")}}, {"http://b.pl", {kNoData}}});
    loadList("http://a.pl/\nhttp://b.pl/\n");
    QSignalSpy recordedSpy(form.get(), &TForm1::historyRecorded);
    runToEnd();
    // The signal comes for a failed recording too, so the wait also covers the message box checked
    // below.
    QTRY_COMPARE(recordedSpy.size(), 1);

    // One plain box after the run says so; the run is whole.
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].warning);
    QVERIFY2(messages[0].text.startsWith(QStringLiteral("Nie udało się zapisać historii sprawdzeń")),
             qPrintable(messages[0].text));
    QVERIFY2(messages[0].text.contains(reason), qPrintable(messages[0].text));
    QVERIFY(errors.isEmpty());
    QCOMPARE(form->ListView1->SubItem(0, core::kVerdictColumn), std::string("Jest"));
    QCOMPARE(form->ListView1->SubItem(1, core::kVerdictColumn), std::string("Nie"));
    QCOMPARE(form->RunData().FoundCount(), 1);
    QCOMPARE(form->RunData().MissingCount(), 1);
    QCOMPARE(form->Memo2->Lines(), std::vector<std::string> {"http://a.pl/wpis/1.html"});
    QCOMPARE(form->RowsDone(), 2);
    // The failed attempt must leave the file byte for byte as it was, damaged or not: it is
    // neither replaced nor repaired.
    QCOMPARE(fileBytes(path), before);

    // Undoes the obstacle. The blocking file is removed here because cleanup() deletes a folder,
    // and a plain file left under that name would spoil the tests after this one.
    if (locker) {
        sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(locker);
    } else if (kind == "folder") {
        QFile::remove(folder);
    }
}

void TestRunHistory::recheckTurnsAFailureIntoAVerdict()
{
    form->Search = scripted({
        {"http://a.pl", {found("http://a.pl/wpis/1.html")}},
        {"http://b.pl", {kUnavailable, found("http://b.pl/wpis/2.html")}},
        {"http://c.pl", {kNoData}},
        {"http://d.pl", {kUnavailable, kUnavailable}},
    });
    loadList("http://a.pl/\nhttp://b.pl/\nhttp://c.pl/\nhttp://d.pl/\n");
    QSignalSpy recordedSpy(form.get(), &TForm1::historyRecorded);
    runToEnd();
    QTRY_COMPARE(recordedSpy.size(), 1);
    QCOMPARE(form->RowsWithoutVerdict(), (std::vector<std::int32_t> {1, 3}));
    const std::string firstTimeOfA = form->ListView1->SubItem(0, core::kTimeColumn);
    {
        std::lock_guard lock(callsMutex);
        calls.clear();
    }

    form->LabeledEdit2->SetText(QStringLiteral("3"));
    form->Sprawdzponownie1->trigger();
    QCOMPARE(form->RowsOfRun(), 2); // the bar counts the re-checked rows
    QTRY_COMPARE(form->ActiveWorkerCount, 0);
    QTRY_COMPARE(recordedSpy.size(), 2);

    {
        std::lock_guard lock(callsMutex);
        // The workers may begin the two searches in either order, so the log is sorted before
        // comparing.
        std::sort(calls.begin(), calls.end());
        QCOMPARE(calls, (std::vector<std::string> {"http://b.pl", "http://d.pl"}));
    }
    QCOMPARE(form->RowsDone(), 2);
    QCOMPARE(form->ListView1->SubItem(0, core::kVerdictColumn), std::string("Jest"));
    QCOMPARE(form->ListView1->SubItem(0, core::kTimeColumn), firstTimeOfA); // untouched
    QCOMPARE(form->ListView1->SubItem(1, core::kStatusColumn), kOk);
    QCOMPARE(form->ListView1->SubItem(1, core::kVerdictColumn), std::string("Jest"));
    QCOMPARE(form->ListView1->SubItem(2, core::kVerdictColumn), std::string("Nie"));
    QCOMPARE(form->ListView1->SubItem(3, core::kStatusColumn), kUnavailable.StatusText);
    QCOMPARE(form->ListView1->SubItem(3, core::kVerdictColumn), std::string("---"));
    // The lists and the counts grew by what the re-check gave.
    QCOMPARE(form->RunData().FoundCount(), 2);
    QCOMPARE(form->RunData().MissingCount(), 1);
    QCOMPARE(form->Memo2->Lines(), (std::vector<std::string> {"http://a.pl/wpis/1.html", "http://b.pl/wpis/2.html"}));
    QCOMPARE(form->Memo1->Lines(), std::vector<std::string> {"http://c.pl"});
    QCOMPARE(form->StatusBar1->PanelText(2), QStringLiteral("Nie: 1 Tak: 2"));
    QCOMPARE(form->RowsWithoutVerdict(), std::vector<std::int32_t> {3});

    // One run in the history, with each row's last outcome.
    const auto runs = recorded(kDomain);
    QCOMPARE(runs.size(), std::size_t(1));
    QCOMPARE(runs[0].rows.size(), std::size_t(4));
    QCOMPARE(runs[0].rows[1].verdict, core::Verdict::Found);
    QCOMPARE(runs[0].rows[1].link, std::string("http://b.pl/wpis/2.html"));
    QCOMPARE(runs[0].rows[3].status, kUnavailable.StatusText);
    QVERIFY(messages.isEmpty());
}

// Works through three runs of one list, and each comparison must set the latest run against the
// one before it. No other test here searches the demo directories, so zmienny-katalog starts at
// its first answer.
void TestRunHistory::comparisonWindowAgainstTheDemoDirectories()
{
    // zmienny- answers "Jest" to its first search and "Nie" to its second.
    QByteArray list;
    for (const char* directory : {"jest-firmy", "zmienny-katalog", "nie-slask", "blad-404"})
        list += server.Address(directory) + "/\n";
    loadList(list);
    QVERIFY(!form->Porownajzpoprzednim1->isEnabled());
    QSignalSpy recordedSpy(form.get(), &TForm1::historyRecorded);
    runToEnd();
    QTRY_COMPARE(recordedSpy.size(), 1);
    // One run: nothing to compare.
    testsupport::OpenActionsMenu(*form);
    QVERIFY(testsupport::HistorySettled());
    QVERIFY(!form->Porownajzpoprzednim1->isEnabled());
    runToEnd();
    QTRY_COMPARE(recordedSpy.size(), 2);
    testsupport::OpenActionsMenu(*form);
    QTRY_VERIFY(form->Porownajzpoprzednim1->isEnabled());
    // Another domain has no runs to compare.
    form->LabeledEdit1->SetText(QStringLiteral("inna-firma.pl"));
    testsupport::OpenActionsMenu(*form);
    // Checked twice: at once, because the state found for the previous domain must not linger
    // while the history is asked, and again when the answer is in.
    QVERIFY(!form->Porownajzpoprzednim1->isEnabled());
    QVERIFY(testsupport::HistorySettled());
    QVERIFY(!form->Porownajzpoprzednim1->isEnabled());
    form->LabeledEdit1->SetText(QString::fromStdString(kDomain));
    testsupport::OpenActionsMenu(*form);
    QTRY_VERIFY(form->Porownajzpoprzednim1->isEnabled());

    form->Porownajzpoprzednim1->trigger();
    // The comparison is read in the background and the window opens when it arrives, so the
    // pointer is polled.
    QTRY_VERIFY(form->LastChangesWindow);
    ChangesWindow* window = form->LastChangesWindow;
    QCOMPARE(window->windowTitle(), QStringLiteral("Zmiany od poprzedniego sprawdzenia"));
    QVERIFY(window->CountsText().startsWith(QStringLiteral("Nowy wpis: 0, Utracony wpis: 1, ")));
    QVERIFY(window->DatesText().contains(QString::fromStdString(kDomain)));
    QAbstractItemModel* shown = window->Table()->model();
    // Rows with the same outcome in both runs are left out, so of the four addresses one remains.
    QCOMPARE(shown->rowCount(), 1);
    QCOMPARE(shown->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Sprawdzany adres"));
    QCOMPARE(shown->index(0, 0).data().toString(), QString::fromLatin1(server.Address("zmienny-katalog")));
    QCOMPARE(shown->index(0, 1).data().toString(), QStringLiteral("Jest"));
    QCOMPARE(shown->index(0, 2).data().toString(), QStringLiteral("Nie"));
    QCOMPARE(shown->index(0, 3).data().toString(), QStringLiteral("Utracony wpis"));
    QVERIFY(!window->Table()->accessibleName().isEmpty());
    QCOMPARE(window->Table()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);

    // A third run: zmienny answers 503 and the comparison moves on.
    window->close();
    runToEnd();
    QTRY_COMPARE(recordedSpy.size(), 3);
    // Cleared so that the wait below ends with the new window and not with the pointer to the one
    // just closed.
    form->LastChangesWindow = nullptr;
    form->Porownajzpoprzednim1->trigger();
    QTRY_VERIFY(form->LastChangesWindow);
    window = form->LastChangesWindow;
    // Now the second run is the earlier side: "Nie" against a failed search, which has no verdict
    // and shows its status line instead.
    QCOMPARE(window->Model()->rowCount(), 1);
    QCOMPARE(window->Model()->index(0, 1).data().toString(), QStringLiteral("Nie"));
    QCOMPARE(window->Model()->index(0, 2).data().toString(), QStringLiteral("HTTP/1.1 503 Service Unavailable"));
    QCOMPARE(window->Model()->index(0, 3).data().toString(), QStringLiteral("Przestał odpowiadać"));

    // Saved as the results file is.
    const QString saved = tempDir.filePath(QStringLiteral("zmiany.csv"));
    QString proposed;
    // Answers the save dialog in place of a user. The lambda refers to local variables, so it is
    // taken off again right after the click.
    toolkit::TSaveDialog::SetChooser([&](const QString& name) {
        proposed = name;
        return std::optional<QString>(saved);
    });
    window->SaveButton()->click();
    toolkit::TSaveDialog::SetChooser(nullptr);
    QVERIFY2(proposed.startsWith(QStringLiteral("trawlik-zmiany-moja-firma.pl-")), qPrintable(proposed));
    const auto records = testsupport::ReadCsv(fileBytes(saved));
    QVERIFY(records);
    // The header and the one changed row, with the same texts as in the table.
    QCOMPARE(*records, (QList<QStringList> {{"Sprawdzany adres", "Poprzednio", "Teraz", "Zmiana"},
                                            {QString::fromLatin1(server.Address("zmienny-katalog")), "Nie",
                                             "HTTP/1.1 503 Service Unavailable", "Przestał odpowiadać"}}));

    // Never over the list being checked.
    QVERIFY(pickedFile);
    const QByteArray listBytes = fileBytes(*pickedFile);
    // Offers the loaded list as the place to save. The window must refuse with one error box and
    // leave the list's bytes alone.
    toolkit::TSaveDialog::SetChooser([&](const QString&) { return pickedFile; });
    window->SaveButton()->click();
    toolkit::TSaveDialog::SetChooser(nullptr);
    QCOMPARE(fileBytes(*pickedFile), listBytes);
    QCOMPARE(errors.size(), 1);
    errors.clear();
    window->close();
}

void TestRunHistory::comparisonWindowSorts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("addresses"); // as shown, top to bottom

    // Column -1 means that no sorting is asked for, and the rows then keep the order of the later
    // run.
    QTest::newRow("as the run went") << -1 << int(Qt::AscendingOrder)
                                     << QStringList {"http://c.pl", "http://a.pl", "http://d.pl", "http://b.pl"};
    QTest::newRow("by address") << 0 << int(Qt::AscendingOrder)
                                << QStringList {"http://a.pl", "http://b.pl", "http://c.pl", "http://d.pl"};
    QTest::newRow("by address, descending")
        << 0 << int(Qt::DescendingOrder) << QStringList {"http://d.pl", "http://c.pl", "http://b.pl", "http://a.pl"};
    // Sorts by the Polish text: Nowy, Przestał, Utracony, Znowu gives c, b, a, d. The order used
    // in the counts line has Utracony before Przestał and would give c, a, b, d.
    QTest::newRow("by change") << 3 << int(Qt::AscendingOrder)
                               << QStringList {"http://c.pl", "http://b.pl", "http://a.pl", "http://d.pl"};
}

void TestRunHistory::comparisonWindowSorts()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, addresses);

    RunChanges changes;
    changes.before.domain = changes.now.domain = kDomain;
    // Built from local time, the same clock the expected text below uses, so the test does not
    // depend on the time zone of the machine.
    changes.before.startedAt = QDateTime(QDate(2026, 12, 14), QTime(9, 30)).toMSecsSinceEpoch();
    changes.now.startedAt = QDateTime(QDate(2026, 12, 15), QTime(18, 5)).toMSecsSinceEpoch();
    // Each row shows a different change: c is absent before and found now, a goes from found to
    // missing, d from a timeout to an answer, and b from an answer to a timeout.
    changes.rows = core::CompareRuns({{"http://a.pl", kOk, "1 s.", core::Verdict::Found, "", {}},
                                      {"http://b.pl", kOk, "1 s.", core::Verdict::Missing, "", {}},
                                      {"http://d.pl", "Read Timeout", "30 s.", core::Verdict::None, "", {}}},
                                     {{"http://c.pl", kOk, "1 s.", core::Verdict::Found, "", {}},
                                      {"http://a.pl", kOk, "1 s.", core::Verdict::Missing, "", {}},
                                      {"http://d.pl", kOk, "1 s.", core::Verdict::Missing, "", {}},
                                      {"http://b.pl", "Read Timeout", "30 s.", core::Verdict::None, "", {}}});
    ChangesWindow window(std::move(changes));
    QCOMPARE(window.CountsText(),
             QStringLiteral("Nowy wpis: 1, Utracony wpis: 1, Przestał odpowiadać: 1, Znowu odpowiada: 1"));
    QCOMPARE(
        window.DatesText(),
        QStringLiteral("Domena moja-firma.pl: sprawdzenie z 15.12.2026 18:05 wobec sprawdzenia z 14.12.2026 09:30"));

    if (column >= 0)
        window.Table()->sortByColumn(column, Qt::SortOrder(order));
    // Read from the table's own model, which follows the sorting.
    QStringList shown;
    for (int row = 0; row < window.Table()->model()->rowCount(); ++row)
        shown << window.Table()->model()->index(row, 0).data().toString();
    QCOMPARE(shown, addresses);
}

void TestRunHistory::comparisonTellsLinkChanges_data()
{
    QTest::addColumn<bool>("verifiedBefore");
    QTest::addColumn<bool>("verifiedNow");
    QTest::addColumn<QStringList>("kinds"); // of the changed rows, in order
    QTest::addColumn<QString>("counts");

    // The entry counts are the same in all four cases. The two link counts are added just when
    // both runs checked the entry pages, so a link nobody looked at is not reported as zero
    // changes.
    const QString entryCounts = QStringLiteral("Nowy wpis: 0, Utracony wpis: 1, Przestał odpowiadać: 0, Znowu "
                                               "odpowiada: 0");
    QTest::newRow("both runs checked entry pages")
        << true << true << QStringList {"Utracony link", "Nowy link", "Utracony wpis"}
        << entryCounts + QStringLiteral(", Utracony link: 1, Nowy link: 1");
    QTest::newRow("only the earlier run") << true << false << QStringList {"Utracony wpis"} << entryCounts;
    QTest::newRow("only the later run") << false << true << QStringList {"Utracony wpis"} << entryCounts;
    QTest::newRow("neither") << false << false << QStringList {"Utracony wpis"} << entryCounts;
}

// Between the runs a goes from followed to ugc (lost link), b from no link to followed (new link),
// c from found to missing (lost entry). For d the entry page failed to load, which says nothing
// about the link and so gives no change.
void TestRunHistory::comparisonTellsLinkChanges()
{
    QFETCH(bool, verifiedBefore);
    QFETCH(bool, verifiedNow);
    QFETCH(QStringList, kinds);
    QFETCH(QString, counts);

    // Two runs of the domain as the history keeps them. Both hold entry
    // cells, so that only the runs' own word decides whether links compare.
    const auto runOf = [](const char* key, std::int64_t endedAt, bool verified, std::vector<core::ResultRow> rows) {
        history::RunRecord record;
        record.key = key;
        record.domain = kDomain;
        record.listFile = text::Utf8String("/tmp/lista.txt");
        // With ends at 2000 and 4000 the runs start at 1000 and 3000, so they do not overlap and
        // "teraz" is clearly the later one.
        record.startedAt = endedAt - 1000;
        record.endedAt = endedAt;
        record.workers = 2;
        record.verifiedLinks = verified;
        record.rows = std::move(rows);
        return record;
    };
    {
        // Written straight to the file without a run. The block closes this connection before the
        // window's history reads the records.
        history::HistoryDatabase database(historyFile(), "historia", history::HistoryDatabase::Access::Write);
        database.Record(runOf("przed", 2000, verifiedBefore,
                              {{"http://a.pl",
                                kOk,
                                "1 s.",
                                core::Verdict::Found,
                                "http://a.pl/1",
                                {{core::EntryOutcome::Followed, 0, {}}, "x", "/"}},
                               {"http://b.pl",
                                kOk,
                                "1 s.",
                                core::Verdict::Found,
                                "http://b.pl/1",
                                {{core::EntryOutcome::NoLink, 0, {}}, "", ""}},
                               {"http://c.pl",
                                kOk,
                                "1 s.",
                                core::Verdict::Found,
                                "http://c.pl/1",
                                {{core::EntryOutcome::Followed, 0, {}}, "x", "/"}},
                               {"http://d.pl",
                                kOk,
                                "1 s.",
                                core::Verdict::Found,
                                "http://d.pl/1",
                                {{core::EntryOutcome::Followed, 0, {}}, "x", "/"}}}));
        database.Record(runOf("teraz", 4000, verifiedNow,
                              {{"http://a.pl",
                                kOk,
                                "1 s.",
                                core::Verdict::Found,
                                "http://a.pl/1",
                                {{core::EntryOutcome::Ugc, 0, {}}, "x", "/"}},
                               {"http://b.pl",
                                kOk,
                                "1 s.",
                                core::Verdict::Found,
                                "http://b.pl/1",
                                {{core::EntryOutcome::Followed, 0, {}}, "x", "/"}},
                               {"http://c.pl", kOk, "1 s.", core::Verdict::Missing, "", {}},
                               {"http://d.pl",
                                kOk,
                                "1 s.",
                                core::Verdict::Found,
                                "http://d.pl/1",
                                {{core::EntryOutcome::PageFailed, 0, "HTTP/1.1 404 Not Found"}, "", ""}}}));
    }
    std::optional<RunHistory::Comparison> comparison;
    // The result comes later through the callback, which writes into the local variable above.
    // That variable has to stay alive until the wait below is over.
    form->History()->Compare(kDomain, std::nullopt,
                             [&](RunHistory::Comparison result) { comparison = std::move(result); });
    QTRY_VERIFY(comparison.has_value());
    QVERIFY2(comparison->changes, qPrintable(comparison->Failure()));
    QStringList shownKinds;
    // The kinds are collected before the changes are moved into the window further down.
    for (const core::ChangedRow& row : comparison->changes->rows)
        shownKinds << toolkit::ToQString(core::ChangeKindText(row.kind));
    QCOMPARE(shownKinds, kinds);

    ChangesWindow window(std::move(*comparison->changes));
    QCOMPARE(window.CountsText(), counts);
    if (verifiedBefore && verifiedNow) {
        // The link's change shows the two outcomes.
        QCOMPARE(window.Model()->index(0, 0).data().toString(), QStringLiteral("http://a.pl"));
        QCOMPARE(window.Model()->index(0, 1).data().toString(), QStringLiteral("Link dofollow"));
        QCOMPARE(window.Model()->index(0, 2).data().toString(), QStringLiteral("Link ugc"));
    }
}

// The moc output is included after this because the Q_OBJECT class is defined in a .cpp and not in
// a header.
TRAWLIK_WINDOW_TEST_MAIN(TestRunHistory)
#include "TestRunHistory.moc"
