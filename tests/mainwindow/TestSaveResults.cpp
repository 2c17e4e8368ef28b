/*
 * Drives the main window's save command the way a user would, then checks what the saved CSV file
 * holds, what the error list says and which files on disk changed. A test loads a list, in most
 * cases lets a run give it verdicts, calls save() and reads the file back through savedRecords().
 * The save dialog's chooser is shared by the whole process, so a test sets it just before
 * triggering the command and cleanup() takes it away. Searches are answered from prepared results,
 * and some are held back so that a save or a new list falls in the middle of a run.
 */
#include "historyview/RunHistory.h"
#include "mainwindow/Unit1.h"
#include "support/CsvReader.h"
#include "support/WindowTestBase.h"
#include "toolkit/ListView.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <csignal>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

// The save command of the main window: what a saved file holds after a run,
// during one and after a list was replaced, and what a failed save leaves.
class TestSaveResults : public WindowTestBase {
    Q_OBJECT
private slots:
    void cleanup() override;

    void savesAFinishedRun();
    void savesDuringARun();
    void linkFollowsTheRowsVerdict();
    void reportForAReplacedListLeavesNoLink();
    void cancelWritesNothing();
    void failedSaveKeepsTheEarlierFile_data();
    void failedSaveKeepsTheEarlierFile();
    void refusesProtectedFiles_data();
    void refusesProtectedFiles();

private:
    // The name hides the base's method, so the call has to be qualified. The number of workers
    // travels as text.
    void runToEnd(const QString& workers = QStringLiteral("1")) { WindowTestBase::runToEnd(kDomain, workers); }
    // Saves through the menu command into `path`; returns the proposed name.
    QString save(const QString& path);
    QList<QStringList> savedRecords(const QString& path);

    // The proposed file name contains this domain, so the literal expected in savesAFinishedRun()
    // has to change with it.
    const QString kDomain = QStringLiteral("przyklad.pl");
};

namespace {

// Comes back unchanged as the second field of a saved record.
const std::string kOk = "HTTP/1.1 200 OK";
// A page that gives the verdict "Nie" and an empty link field.
const std::string kNoData = "<h1>Wyniki wyszukiwania</h1><p>brak danych</p>";

// Builds a page that gives the verdict "Jest" and `link` in the last field. The link goes in
// unescaped: savesAFinishedRun() passes one with quotation marks and expects it back whole.
std::string foundPage(const std::string& link)
{
    return "Wyniki wyszukiwania <h2><a href=\"" + link + "\" title=\"x\">x</a></h2>";
}

// The time column reads "<seconds> s." in the system's decimal format.

// Lets the process write no more than `bytes` into any file until it goes:
// the nearest thing to a full disk that needs no special file system.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Passing the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write fails with EFBIG instead, and the code under test sees an ordinary
        // error. This has to be in place before the limit drops.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard one stays as it was, because an unprivileged
        // process could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit goes back first, so that no write can meet it
    // while the signal's earlier handling is already restored.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved {};
    void (*m_savedHandler)(int) = nullptr;
};

} // namespace

void TestSaveResults::cleanup()
{
    // The chooser refers to locals of the call that set it and is good only until that call
    // returns, so it must not be there for the next test.
    toolkit::TSaveDialog::SetChooser(nullptr);
    WindowTestBase::cleanup();
}

// The chooser notes the name it is offered and answers with `path`, whatever that name was. The
// result is empty if the command never asked for a file.
QString TestSaveResults::save(const QString& path)
{
    QString proposed;
    toolkit::TSaveDialog::SetChooser([&](const QString& name) {
        proposed = name;
        return std::optional<QString>(path);
    });
    form->Zapiszwyniki1->trigger();
    return proposed;
}

// A file that cannot be opened or parsed gives an empty list, so callers compare the number of
// records before they index into them.
QList<QStringList> TestSaveResults::savedRecords(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return testsupport::ReadCsv(file.readAll()).value_or(QList<QStringList> {});
}

void TestSaveResults::savesAFinishedRun()
{
    QCOMPARE(form->Zapiszwyniki1->text(), QStringLiteral("Zapisz wyniki…"));
    QCOMPARE(form->Zapiszwyniki1->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QVERIFY(form->Akcje1->actions().contains(form->Zapiszwyniki1));

    // Windows-1250 list bytes: "http://żółw.pl/".
    loadList("http://jest.pl/\nhttp://nie.pl/\nhttp://blad.pl/\n=HYPERLINK(\"x\")/\nhttp://\xbf\xf3\xb3w.pl/\n");
    // The keys are the addresses as the search receives them: without the final slash of the list,
    // and still in the list's own bytes.
    const std::map<std::string, ExchangeResult> answers {
        {"http://jest.pl", {foundPage("http://jest.pl/wpis/1.html"), kOk}},
        {"http://nie.pl", {kNoData, kOk}},
        {"http://blad.pl", {"", "Socket Error # 111\r\nConnection refused."}},
        {"=HYPERLINK(\"x\")", {kNoData, kOk}},
        {"http://\xbf\xf3\xb3w.pl", {foundPage("http://\xbf\xf3\xb3w.pl/=wpis;\"2\""), kOk}},
    };
    // The map is captured by reference and outlives the run. Lookups with at() leave it unchanged,
    // so several workers may read it at once, and an address not listed throws instead of getting
    // an empty answer.
    form->Search = [&answers](const std::string& address, const std::string&) { return answers.at(address); };
    runToEnd(QStringLiteral("3"));

    const QString path = tempDir.filePath(QStringLiteral("wyniki.csv"));
    const QString proposed = save(path);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).message));
    QCOMPARE(proposed, QStringLiteral("trawlik-przyklad.pl-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));

    const QList<QStringList> records = savedRecords(path);
    QCOMPARE(records.size(), 6);
    QCOMPARE(records[0], testsupport::kResultsHeader);
    // The time column is left out, so the third and fourth values here belong to fields 3 and 4. A
    // field that starts with "=" or "-" is saved with an apostrophe in front, which keeps a
    // spreadsheet from reading it as a formula: "---" becomes "'---". An "=" further inside, as in
    // the last link, adds none.
    const QList<QStringList> expected {
        {"http://jest.pl", "HTTP/1.1 200 OK", "Jest", "http://jest.pl/wpis/1.html"},
        {"http://nie.pl", "HTTP/1.1 200 OK", "Nie", ""},
        {"http://blad.pl", "Socket Error # 111\r\nConnection refused.", "'---", ""},
        {"'=HYPERLINK(\"x\")", "HTTP/1.1 200 OK", "Nie", ""},
        {"http://żółw.pl", "HTTP/1.1 200 OK", "Jest", "http://żółw.pl/=wpis;\"2\""},
    };
    for (int row = 0; row < expected.size(); ++row) {
        const QStringList& fields = records[row + 1];
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[0], expected[row][0]);
        QCOMPARE(fields[1], expected[row][1]);
        // The time differs from run to run, so only its form is checked.
        QVERIFY2(testsupport::IsShownTime(fields[2]), qPrintable(fields[2]));
        QCOMPARE(fields[3], expected[row][2]);
        QCOMPARE(fields[4], expected[row][3]);
    }
}

void TestSaveResults::savesDuringARun()
{
    replaceSearch(true).SetResult({foundPage("http://k.pl/wpis/1.html"), kOk});
    loadList("http://k0.pl/\nhttp://k1.pl/\nhttp://k2.pl/\n");
    // With a single worker the rows are taken in order, so releasing one answer leaves exactly one
    // row done, one started and one untouched.
    testsupport::StartRun(*form, kDomain, QStringLiteral("1"));
    search->ReleaseUpTo(1);
    QTRY_COMPARE(search->CallCount(), size_t(2)); // the first row is done, the second in hand

    const QString path = tempDir.filePath(QStringLiteral("w-trakcie.csv"));
    save(path);
    QVERIFY(errors.isEmpty());
    const QList<QStringList> records = savedRecords(path);
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[1][3], QStringLiteral("Jest"));
    QCOMPARE(records[1][4], QStringLiteral("http://k.pl/wpis/1.html"));
    QCOMPARE(records[2], (QStringList {"http://k1.pl", "Start...", "'---", "'---", ""}));
    QCOMPARE(records[3], (QStringList {"http://k2.pl", "'---", "'---", "'---", ""}));
}

// Runs the same list three times. The order of the steps matters: the second can show that a page
// without a verdict keeps the old verdict and link only because the first put them there, and the
// third shows that "Nie" clears the link.
void TestSaveResults::linkFollowsTheRowsVerdict()
{
    loadList("http://k.pl/\n");
    const QString path = tempDir.filePath(QStringLiteral("wyniki.csv"));
    struct Step {
        std::string page;
        const char* verdict;
        const char* link;
    };
    const Step steps[] = {
        {foundPage("http://k.pl/wpis/1.html"), "Jest", "http://k.pl/wpis/1.html"},
        {"Wyniki wyszukiwania, ale bez wpisu", "Jest", "http://k.pl/wpis/1.html"}, // no verdict: both stay
        {kNoData, "Nie", ""},
    };
    for (const Step& step : steps) {
        search->SetResult({step.page, kOk});
        runToEnd();
        save(path);
        const QList<QStringList> records = savedRecords(path);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[1][3], QString::fromLatin1(step.verdict));
        QCOMPARE(records[1][4], QString::fromLatin1(step.link));
    }
}

void TestSaveResults::reportForAReplacedListLeavesNoLink()
{
    replaceSearch(true).SetResult({foundPage("http://stary.pl/wpis/1.html"), kOk});
    loadList("http://stary.pl/\n");
    testsupport::StartRun(*form, kDomain, QStringLiteral("1"));
    // The search for the old address must have begun before the list is replaced; otherwise no
    // late report would arrive for a row that now holds another address.
    QTRY_COMPARE(search->CallCount(), size_t(1));
    loadList("http://nowy.pl/\n");
    search->ReleaseAll();
    QVERIFY(testsupport::WaitForRunEnd(*form));

    const QString path = tempDir.filePath(QStringLiteral("wyniki.csv"));
    save(path);
    const QList<QStringList> records = savedRecords(path);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[1], (QStringList {"http://nowy.pl", "'---", "'---", "'---", ""}));
}

void TestSaveResults::cancelWritesNothing()
{
    loadList("http://k.pl/\n");
    QString proposed;
    toolkit::TSaveDialog::SetChooser([&](const QString& name) {
        proposed = name;
        // An empty optional is the answer of a cancelled dialog.
        return std::optional<QString>();
    });
    form->Zapiszwyniki1->trigger();
    // Proves that the dialog was asked. Without this the checks below would also pass if the
    // command did nothing.
    QVERIFY(!proposed.isEmpty());
    QVERIFY(!QFile::exists(proposed));
    QVERIFY(errors.isEmpty());
    QVERIFY(messages.isEmpty());
}

void TestSaveResults::failedSaveKeepsTheEarlierFile_data()
{
    // The reason is a fragment of the system's error text, searched for without regard to case.
    QTest::addColumn<QString>("target"); // relative to the test's folder
    QTest::addColumn<bool>("fileTooLarge");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder missing") << "brak/wyniki.csv" << false << "No such file or directory";
    QTest::newRow("folder in the way") << "katalog" << false << "directory";
    QTest::newRow("disk full") << "wyniki.csv" << true << "File too large";
}

void TestSaveResults::failedSaveKeepsTheEarlierFile()
{
    QFETCH(QString, target);
    QFETCH(bool, fileTooLarge);
    QFETCH(QString, reason);

    // What stands at the target before the save must stand after it.
    QTemporaryDir folder;
    const QByteArray earlier = "wcześniejsze wyniki\r\n";
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("katalog")));
    const QString inFolder = folder.filePath(QStringLiteral("katalog/plik.txt"));
    const QString earlierFile = folder.filePath(QStringLiteral("wyniki.csv"));
    for (const QString& path : {inFolder, earlierFile}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    }
    loadList("http://k.pl/\n");
    runToEnd();

    const QString path = folder.filePath(target);
    {
        // The limit covers the save alone: the files, the list and the run are finished before it
        // starts, and the end of the block lifts it. Sixteen bytes are too few for even the one
        // row, whose address takes 11, its separators 4 and its verdict at least 3.
        std::optional<FileSizeLimit> limit;
        if (fileTooLarge)
            limit.emplace(rlim_t(16));
        save(path);
    }

    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].message.startsWith(QStringLiteral("Nie można zapisać pliku \"%1\". ").arg(path)),
             qPrintable(errors[0].message));
    QVERIFY2(errors[0].message.contains(reason, Qt::CaseInsensitive), qPrintable(errors[0].message));
    for (const QString& kept : {inFolder, earlierFile}) {
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), earlier);
    }
    // No temporary file is left behind either.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList {"wyniki.csv"});
    QCOMPARE(QDir(folder.filePath("katalog")).entryList(QDir::Files), QStringList {"plik.txt"});
}

void TestSaveResults::refusesProtectedFiles_data()
{
    QTest::addColumn<QString>("target"); // "lista", "historia": the list's and the history's names
    QTest::addColumn<QString>("reason");

    QTest::newRow("the list by a hard link") << "kopia.txt"
                                             << "To jest sprawdzana lista adresów";
    QTest::newRow("the history by a symbolic link") << "historia.csv"
                                                    << "To jest plik historii sprawdzeń";
    QTest::newRow("the history's log, not there yet")
        << "historia-wal"
        << "To jest plik, który baza historii sprawdzeń prowadzi obok siebie";
}

// The window hands the list it loaded and the history to the writer, which
// refuses to put the results in their place, by whatever name.
void TestSaveResults::refusesProtectedFiles()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString list = folder.filePath(QStringLiteral("lista.txt"));
    const QString history = RunHistory::DatabasePath();
    const QByteArray historyBytes = "SQLite format 3";
    QVERIFY(QDir().mkpath(QFileInfo(history).absolutePath()));
    for (const auto& [name, bytes] :
         {std::pair {list, QByteArray("http://k.pl/\n")}, std::pair {history, historyBytes}}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    auto native = [&](const QString& name) { return QFile::encodeName(folder.filePath(name)); };
    // A hard link has no target to resolve, so comparing paths cannot show that both names mean
    // the list. It also needs both names on one file system, hence the shared folder.
    QCOMPARE(::link(QFile::encodeName(list).constData(), native(QStringLiteral("kopia.txt")).constData()), 0);
    QCOMPARE(::symlink(QFile::encodeName(history).constData(), native(QStringLiteral("historia.csv")).constData()), 0);
    // This link points to a file that does not exist. Writing through it would create the log
    // beside the history, which the check near the end rules out.
    QCOMPARE(::symlink(QFile::encodeName(history + QStringLiteral("-wal")).constData(),
                       native(QStringLiteral("historia-wal")).constData()),
             0);
    pickedFile = list;
    form->Wgrajadresy1Click();
    runToEnd();

    const QString path = folder.filePath(target);
    save(path);
    QCOMPARE(errors.size(), 1);
    // Both values go in with one arg() call, so a percent sign in the path is not taken for a
    // place marker.
    QCOMPARE(errors[0].message, QStringLiteral("Nie można zapisać pliku \"%1\". %2.").arg(path, reason));
    for (const auto& [name, bytes] :
         {std::pair {list, QByteArray("http://k.pl/\n")}, std::pair {history, historyBytes}}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }
    QVERIFY(!QFileInfo::exists(history + QStringLiteral("-wal")));
    // The history lies outside the temporary folder, so it has to be removed by hand before the
    // next row.
    QVERIFY(QFile::remove(history));
}

TRAWLIK_WINDOW_TEST_MAIN(TestSaveResults)
#include "TestSaveResults.moc"
