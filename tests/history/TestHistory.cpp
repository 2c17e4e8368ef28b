/*
 * Checks the run history kept in an SQLite file by driving HistoryDatabase as a recording or a
 * comparison would, and JobQueue on its own. A test starts in a fresh temporary folder, builds
 * records with run() or loads a fixture of an older schema through sql(), and writes and reads
 * through connections that it opens for writing or reading. What the class reports is then held
 * against the file itself, seen through a separate SQLite connection (queryText) or as raw bytes.
 * The tests of older versions first read the file and demand that no byte changes, and then open
 * it for writing, which alone brings the schema up to date. Refusals are judged by their message,
 * caught on a thread with a time limit where an open might block.
 */
#include "core/EntryLinkOutcome.h"
#include "core/ExchangeStatus.h"
#include "core/RunComparison.h"
#include "core/Verdict.h"
#include "history/HistoryDatabase.h"
#include "history/JobQueue.h"
#include "support/ReadOnly.h"
#include "text/CodePage.h"
#include "text/Errors.h"
#include "text/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Qt Test keeps the cells of a data table by their meta-type, so these enums must be known to it
// before a column of that type is added and fetched. The declarations have to stand at global
// scope, outside any namespace, and ahead of the first use.
Q_DECLARE_METATYPE(core::Verdict)
Q_DECLARE_METATYPE(core::ExchangeKind)

// The history file: its schema and the way up from older ones, texts kept
// byte for byte, two writers at once, and the files it must leave as they
// are: locked, read-only, damaged, written by a newer program or another
// one, or no regular file at all.
class TestHistory : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name before every test function, and again before every row
    // of a data-driven one. No test therefore sees the file that an earlier test or row left
    // behind.
    void init();
    void recordsAndReadsBack();
    void recordingAKeyAgainReplacesTheRun();
    // Qt Test runs a slot with the _data suffix to fill the table for the slot of the same name,
    // and does not count it as a test. The two names must be changed together, or QFETCH finds no
    // table to read from.
    void textsComeBackByteForByte_data();
    void textsComeBackByteForByte();
    void statusLineKeptAsLongAsALink();
    void soundnessCheckedOncePerFile();
    void schemaComesUpToDate_data();
    void schemaComesUpToDate();
    void versionThreeOutcomesBecomeKinds_data();
    void versionThreeOutcomesBecomeKinds();
    void followedLinksCountedByKind();
    void versionFourVerdictsBecomeKinds_data();
    void versionFourVerdictsBecomeKinds();
    void comparisonSurvivesTheMigration();
    void versionFiveStatusesBecomeKinds_data();
    void versionFiveStatusesBecomeKinds();
    void twoWritersAtOnce();
    void fileLeftAsItWas_data();
    void fileLeftAsItWas();
    void folderReachedThroughALink();
    void jobEndsAtItsLimit_data();
    void jobEndsAtItsLimit();
    void updateCutShortLeavesTheFile();
    void queueWaitsForItsJobs();
    void summariesCountWhatTheRowsSay_data();
    void summariesCountWhatTheRowsSay();
    void summariesStopAtTheirCount();
    void runByIdComesWithItsRows();
    void removedRunsTakeTheirRows_data();
    void removedRunsTakeTheirRows();

private:
    // Gives the full name of a file in the test's folder without creating anything. The name is
    // encoded the way the file system expects, because HistoryDatabase, SQLite and the POSIX calls
    // below take plain bytes and not a QString.
    std::string path(const QString& name = QStringLiteral("historia.sqlite")) const
    {
        return QFile::encodeName(dir->filePath(name)).toStdString();
    }
    static history::RunRecord run(const std::string& key, const std::string& domain, std::int64_t endedAt, int rows);
    // Runs SQL on a connection of the test's own.
    static void sql(const std::string& file, const QByteArray& statements);
    // Whole content of a file, or a short text in angle brackets when there is no regular file to
    // read, so that two calls can be compared whatever stands at the path.
    static QByteArray bytes(const std::string& file);

    // Owned by the test object and replaced in init(). Replacing it destroys the previous
    // QTemporaryDir, which deletes its folder with everything in it, so no connection should
    // outlive the test that opened it.
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

using history::HistoryDatabase;
// A std::string and not a literal, so that a conditional expression with a literal in its other
// arm, as in rowsOf(), has std::string as its type.
const std::string kOkStatus = "HTTP/1.1 200 OK";
constexpr auto kWrite = HistoryDatabase::Access::Write;
constexpr auto kRead = HistoryDatabase::Access::Read;

// Turns a refusal into text: the message of a text::Exception, or an empty string when the action
// ends normally. Exceptions of another type are not caught here; on the thread of
// boundedMessageOf() one would end the whole test program.
QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const text::Exception& error) {
        // Latin-1 maps each byte to the character of the same number. The expected reasons are
        // written as Windows-1250 bytes and read the same way, so the two compare byte by byte:
        // the letter 0xEA in a message matches "\xEA" in the table, though neither displays as the
        // Polish letter.
        return QString::fromLatin1(error.what());
    }
    return {};
}

// The same, on a thread of its own: an open that blocks for good fails the
// test instead of holding it. The thread is then left where it hangs.
QString boundedMessageOf(const std::function<void()>& action)
{
    // Shared between this function and the thread, which holds its own copy. When the wait below
    // gives up, this function returns while the thread may still be running, and a promise that
    // lived on this stack would be gone by the time the thread set its value.
    auto result = std::make_shared<std::promise<QString>>();
    std::future<QString> message = result->get_future();
    std::thread([action, result] { result->set_value(messageOf(action)); }).detach();
    // Thirty seconds is far above the 200 ms that the tests of locked files allow for a busy
    // database, so running into it means a real hang. The text returned contains none of the
    // reasons in the tables, so a check for a reason fails and prints it.
    if (message.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return QStringLiteral("<the open hung>");
    return message.get();
}

// What `sql` asks for, as text.
QString queryText(const std::string& file, const char* query)
{
    // Opened read-only, so asking about a missing file does not create it. A failed open or a
    // query that does not compile gives an empty string instead of a failure, which is why the
    // checks below ask for a count or a length where the wanted value would itself be empty.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    QString result;
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK) {
        QStringList values;
        // The first column of each row is taken and the rows are joined with "|". A query for one
        // value gives just that value; a query that finds no row gives an empty string.
        while (sqlite3_step(statement) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        result = values.join('|');
    }
    // The statement has to go before the connection: sqlite3_close() refuses to close while a
    // statement is open, and the connection would stay on the file. Finalizing a null statement,
    // left by a failed prepare, does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

} // namespace

void TestHistory::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Builds a finished run with rows that alternate: even ones are Found and have a link, odd ones
// are Missing and have none. With rows = 3 the verdicts are Found, Missing, Found. The start lies
// 1000 before the end, so run("ten", ..., 2000, 3) starts at 1000. The flags https, stopped and
// verifiedLinks keep their defaults, and tests that need them set them afterwards.
history::RunRecord TestHistory::run(const std::string& key, const std::string& domain, std::int64_t endedAt, int rows)
{
    history::RunRecord record;
    record.key = key;
    record.domain = domain;
    record.listFile = text::Utf8String("/tmp/lista.txt");
    record.startedAt = endedAt - 1000;
    record.endedAt = endedAt;
    record.workers = 10;
    for (int i = 0; i < rows; ++i)
        record.rows.push_back({"http://k" + std::to_string(i) + ".pl",
                               "HTTP/1.1 200 OK",
                               "0,1 s.",
                               i % 2 ? core::Verdict::Missing : core::Verdict::Found,
                               i % 2 ? "" : "http://k.pl/wpis/1.html",
                               {}});
    return record;
}

// sqlite3_open() creates a missing file, which is how a fixture script becomes a database. The
// checks in here return from this helper alone, so after a failure the calling test still goes on
// to its next step.
void TestHistory::sql(const std::string& file, const QByteArray& statements)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int code = sqlite3_exec(db, statements.constData(), nullptr, nullptr, &error);
    QVERIFY2(code == SQLITE_OK, error);
    // When the last connection to a file in WAL mode closes, SQLite moves the log into the main
    // file. What was changed here is then part of what bytes() reads next, and not left in a
    // companion file.
    sqlite3_close(db);
}

QByteArray TestHistory::bytes(const std::string& file)
{
    struct stat status { };
    if (::lstat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return "<not a regular file: " + QByteArray::number(status.st_mode & S_IFMT, 8) + ">";
    QFile f(QFile::decodeName(file.c_str()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void TestHistory::recordsAndReadsBack()
{
    // The folder is made on the way.
    const std::string file = path(QStringLiteral("nowy/folder/historia.sqlite"));
    // The domain is written in mixed case on purpose. The reads below ask for it in two other
    // spellings and must find it, while the record that comes back must keep the spelling used
    // here.
    history::RunRecord record = run("a", "Moja-Firma.pl", 2000, 0);
    // The list file's path is kept as UTF-8, unlike the row texts below, which are Windows-1250.
    // The letter is two bytes here and would be one there.
    record.listFile = text::Utf8String("/home/u\xC5\xBCytkownik/lista.txt");
    record.https = true;
    record.stopped = true;
    record.verifiedLinks = true;
    // Each row carries something that careless storing would lose: quotes and SQL text, letters
    // beyond ASCII, and zero bytes, for which the lengths 6 and 24 are given since a literal would
    // end at the zero. The split literal and the \x64 for "d" are needed because a "d" right after
    // a hex escape would be read as one more of its digits.
    record.rows = {
        {"http://\xBF\xF3\xB3w.pl",
         "B\xB3\xB9"
         "d: 'x'; DROP TABLE runs; --",
         "0,5 s.",
         core::Verdict::None,
         "",
         {},
         {core::ExchangeKind::Other, 0}},
        {"http://k.pl",
         std::string("z\0zero", 6),
         "1 s.",
         core::Verdict::Found,
         "http://k.pl/wpis/\xEA.html",
         {{core::EntryOutcome::NoFollow, core::kNoindexFlag, {}},
          "Moja \xA3\xF3\x64\x9F'); DROP TABLE results; --",
          std::string("/out?to=moja-firma.pl&\0x", 24)}},
        {"http://s.pl",
         "HTTP/1.1 200 OK",
         "1 s.",
         core::Verdict::Found,
         "http://s.pl/1",
         {{core::EntryOutcome::PageFailed, 0, "Read Timeout"}, "", ""},
         {core::ExchangeKind::Answered, 200}},
    };
    {
        // The block ends this connection before the file is looked at from outside and reopened
        // for reading, so what is checked below went through the file and not through the writer's
        // memory.
        HistoryDatabase database(file, "historia", kWrite);
        QVERIFY(database.Record(record) > 0);
        QVERIFY(database.Record(run("b", "inna.pl", 3000, 1)) > 0);
    }
    // Kept as UTF-8 for any SQLite tool, in WAL mode.
    QCOMPARE(queryText(file, "SELECT address FROM results ORDER BY run_id, position LIMIT 1"),
             QStringLiteral("http://żółw.pl"));
    // WAL mode is recorded in the file itself, so a connection that did not set it still reports
    // it.
    QCOMPARE(queryText(file, "PRAGMA journal_mode"), QStringLiteral("wal"));
    QCOMPARE(queryText(file, "SELECT count(*) FROM runs"), QStringLiteral("2"));

    HistoryDatabase database(file, "historia", kRead);
    // The file holds two runs by now, so a count of 1 shows that the domain selects them, and that
    // the case of its letters does not matter.
    QCOMPARE(database.RunCount("moja-firma.PL"), 1);
    const auto runs = database.LatestRuns("MOJA-firma.pl", 5);
    QCOMPARE(runs.size(), std::size_t(1));
    const history::RunRecord& back = runs.front();
    QCOMPARE(back.key, record.key);
    QCOMPARE(back.domain, record.domain);
    QCOMPARE(back.listFile.bytes(), record.listFile.bytes());
    QCOMPARE(back.startedAt, record.startedAt);
    QCOMPARE(back.endedAt, record.endedAt);
    QCOMPARE(back.workers, 10);
    QVERIFY(back.https && back.stopped && back.verifiedLinks);
    QCOMPARE(back.rows.size(), record.rows.size());
    for (std::size_t i = 0; i < record.rows.size(); ++i) {
        QCOMPARE(back.rows[i].address, record.rows[i].address);
        QCOMPARE(back.rows[i].status, record.rows[i].status);
        QCOMPARE(back.rows[i].time, record.rows[i].time);
        QCOMPARE(back.rows[i].verdict, record.rows[i].verdict);
        QCOMPARE(back.rows[i].link, record.rows[i].link);
        QVERIFY(back.rows[i].entryLink.outcome == record.rows[i].entryLink.outcome);
        QCOMPARE(back.rows[i].entryLink.anchorText, record.rows[i].entryLink.anchorText);
        QCOMPARE(back.rows[i].entryLink.href, record.rows[i].entryLink.href);
        QVERIFY(back.rows[i].exchange == record.rows[i].exchange);
    }
    // Positions count from 0, so this is the second row; run "b" has one row, at position 0, and
    // adds nothing to the answer. The bytes A3 F3 64 9F must have become the letters of the city's
    // name in UTF-8.
    QCOMPARE(queryText(file, "SELECT anchor_text FROM results WHERE position = 1"),
             QStringLiteral("Moja Łódź'); DROP TABLE results; --"));
    // A run that did not check entry pages says so.
    const auto other = database.LatestRuns("inna.pl", 1);
    QCOMPARE(other.size(), std::size_t(1));
    QVERIFY(!other[0].verifiedLinks);
    QVERIFY(other[0].rows.at(0).entryLink.outcome == core::EntryLinkOutcome {});
}

void TestHistory::recordingAKeyAgainReplacesTheRun()
{
    const std::string file = path();
    HistoryDatabase database(file, "historia", kWrite);
    database.Record(run("stary", "moja-firma.pl", 1000, 2));
    const std::int64_t id = database.Record(run("ten", "moja-firma.pl", 2000, 3));
    history::RunRecord again = run("ten", "moja-firma.pl", 5000, 1);
    again.rows[0].verdict = core::Verdict::Missing;
    again.verifiedLinks = true;
    // The second recording must update the run and not delete and insert it, so that an id handed
    // out before still names the same run. Its three rows give way to the single new one, and its
    // end becomes 5000.
    QCOMPARE(database.Record(again), id);

    const auto runs = database.LatestRuns("moja-firma.pl", 5);
    QCOMPARE(runs.size(), std::size_t(2));
    QCOMPARE(runs[0].key, std::string("ten"));
    QCOMPARE(runs[0].startedAt, std::int64_t(1000)); // the first recording's start stays
    QCOMPARE(runs[0].endedAt, std::int64_t(5000));
    QCOMPARE(runs[0].rows.size(), std::size_t(1));
    QCOMPARE(runs[0].rows[0].verdict, core::Verdict::Missing);
    QVERIFY(runs[0].verifiedLinks);
    QCOMPARE(runs[1].key, std::string("stary"));
    // A run's own key leaves it out: the run before it.
    const auto before = database.LatestRuns("moja-firma.pl", 1, "ten", false);
    QCOMPARE(before.size(), std::size_t(1));
    QCOMPARE(before[0].key, std::string("stary"));
    // The run "stary" was recorded with two rows, so their absence comes from the last argument,
    // which asks for the run without them.
    QVERIFY(before[0].rows.empty());
}

void TestHistory::textsComeBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("address");
    // The five bytes that Windows-1250 leaves without a character, and one
    // that has one, beside letters of its own.
    for (const char byte : {'\x81', '\x83', '\x88', '\x90', '\x98', '\x9B'}) {
        // The byte is appended as a single char and not written into the literal, which lets one
        // line serve all six values and keeps the escapes after it apart.
        const QByteArray address = QByteArray("http://k") + byte + "\xBF\xF3\xB3w.pl/";
        // Plain char may be signed, and '\x81' would then be -127. The cast makes the row's name
        // "byte 81".
        QTest::newRow(qPrintable(QStringLiteral("byte %1").arg(static_cast<unsigned char>(byte), 0, 16))) << address;
    }
}

void TestHistory::textsComeBackByteForByte()
{
    QFETCH(QByteArray, address);
    const std::string file = path();
    const std::string bytes = address.toStdString();
    history::RunRecord record = run("a", "moja-firma.pl", 1000, 0);
    record.verifiedLinks = true;
    // The same bytes go into every text cell of the row, since each cell is a column of its own
    // and one that was converted differently would otherwise go unnoticed.
    record.rows = {{bytes,
                    "HTTP/1.1 200 OK " + bytes,
                    "0,1 s.",
                    core::Verdict::Found,
                    bytes + "wpis.html",
                    {{core::EntryOutcome::PageFailed, 0, "HTTP/1.1 500 " + bytes}, "Moja " + bytes, bytes + "?ref=1"}}};
    // The temporary object opens the file, records and closes it within this one statement. The
    // second recording below therefore meets a finished file, while this one had to create it.
    HistoryDatabase(file, "historia", kWrite).Record(record);
    history::RunRecord again = record;
    again.key = "b";
    again.endedAt = 2000;
    HistoryDatabase(file, "historia", kWrite).Record(again);

    HistoryDatabase database(file, "historia", kRead);
    const auto runs = database.LatestRuns("moja-firma.pl", 2);
    QCOMPARE(runs.size(), std::size_t(2));
    for (const history::RunRecord& back : runs) {
        QCOMPARE(back.rows.size(), std::size_t(1));
        QCOMPARE(QByteArray::fromStdString(back.rows[0].address), address);
        QCOMPARE(back.rows[0].status, record.rows[0].status);
        QCOMPARE(back.rows[0].link, record.rows[0].link);
        QVERIFY(back.rows[0].entryLink.outcome == record.rows[0].entryLink.outcome);
        QCOMPARE(back.rows[0].entryLink.anchorText, record.rows[0].entryLink.anchorText);
        QCOMPARE(back.rows[0].entryLink.href, record.rows[0].entryLink.href);
    }
    // The run in memory pairs with its stored copy, and the stored runs
    // with each other: nothing has changed.
    QVERIFY(core::CompareRuns(runs[0].rows, record.rows, true).empty());
    // Runs are returned newest first, so runs[1] is the earlier one, and it goes first in the
    // comparison.
    QVERIFY(core::CompareRuns(runs[1].rows, runs[0].rows, true).empty());
}

void TestHistory::statusLineKeptAsLongAsALink()
{
    const std::string file = path();
    history::RunRecord record = run("a", "moja-firma.pl", 1000, 2);
    record.rows[0].status = "HTTP/1.1 200 " + std::string(20000, 'x');
    // "HTTP/1.1 200 " has 13 characters, so this status is exactly kLongestKeptLink long: the
    // longest text that must be kept whole. A change to the prefix has to change the 13 too.
    record.rows[1].status = "HTTP/1.1 200 " + std::string(core::kLongestKeptLink - 13, 'y');
    // The entry page's cells too: its failure may carry a status line.
    const auto failed = [](std::string failure) {
        return core::EntryLinkOutcome {core::EntryOutcome::PageFailed, 0, std::move(failure)};
    };
    // The link is one character over the limit, a slash and kLongestKeptLink letters, which tests
    // the boundary from above, while the next row's cells sit exactly on it.
    record.rows[0].entryLink = {failed("HTTP/1.1 500 " + std::string(20000, 'o')), std::string(9000, 'a'),
                                "/" + std::string(core::kLongestKeptLink, 'h')};
    record.rows[1].entryLink = {failed(std::string(core::kLongestKeptLink, 'o')),
                                std::string(core::kLongestKeptLink, 'a'), std::string(core::kLongestKeptLink, 'h')};
    HistoryDatabase(file, "historia", kWrite).Record(record);

    const auto runs = HistoryDatabase(file, "historia", kRead).LatestRuns("moja-firma.pl", 1);
    QCOMPARE(runs.size(), std::size_t(1));
    // The expected text comes from the shared cutting function with the same limit, so this test
    // pins where the history cuts and not how a cut text looks.
    const auto cut = [](const std::string& text) { return text::CutForDisplay(text, core::kLongestKeptLink); };
    const core::ResultRow& long0 = record.rows[0];
    QCOMPARE(runs[0].rows[0].status, cut(long0.status));
    // An outcome is rebuilt with its failure text cut and its kind and flags as they were: cutting
    // must touch the text alone.
    QVERIFY(runs[0].rows[0].entryLink.outcome == failed(cut(long0.entryLink.outcome.failure)));
    QCOMPARE(runs[0].rows[0].entryLink.anchorText, cut(long0.entryLink.anchorText));
    QCOMPARE(runs[0].rows[0].entryLink.href, cut(long0.entryLink.href));
    QVERIFY(runs[0].rows[0].entryLink.href.ends_with(text::kCutMark));
    // Just as long as a link: whole.
    QCOMPARE(runs[0].rows[1].status, record.rows[1].status);
    QVERIFY(runs[0].rows[1].entryLink.outcome == record.rows[1].entryLink.outcome);
    QCOMPARE(runs[0].rows[1].entryLink.anchorText, record.rows[1].entryLink.anchorText);
    QCOMPARE(runs[0].rows[1].entryLink.href, record.rows[1].entryLink.href);
    // A run compared with the file is cut the same way, and once cut stays so.
    for (std::size_t i = 0; i < 2; ++i) {
        // CutAsStored() changes the row in place, so it works on a copy and the record stays as
        // the reference. The second call must leave the text alone: a comparison may meet a row
        // that was cut before, and cutting the mark again would report a change where there is
        // none.
        core::ResultRow row = record.rows[i];
        HistoryDatabase::CutAsStored(row);
        HistoryDatabase::CutAsStored(row);
        QCOMPARE(row.status, runs[0].rows[i].status);
        QVERIFY(row.entryLink.outcome == runs[0].rows[i].entryLink.outcome);
        QCOMPARE(row.entryLink.anchorText, runs[0].rows[i].entryLink.anchorText);
        QCOMPARE(row.entryLink.href, runs[0].rows[i].entryLink.href);
    }
}

namespace {

// Global because SQLite is given no context pointer for the callback below, and atomic because the
// callback runs on whichever thread executes a statement.
std::atomic<int> soundnessChecks {0};

// For a statement event SQLite passes the statement as the third argument and its SQL text as the
// fourth, so the text can be searched directly. Zero is what SQLite asks trace callbacks to
// return.
int countSoundnessChecks(unsigned /*type*/, void* /*context*/, void* /*statement*/, void* sqlText)
{
    if (std::strstr(static_cast<const char*>(sqlText), "quick_check"))
        ++soundnessChecks;
    return 0;
}

// Called by SQLite for every connection as it is opened, once registered as an automatic
// extension. This reaches the connection inside HistoryDatabase, which the test has no handle to.
// Any result but SQLITE_OK would make that open fail.
int traceConnection(sqlite3* db, char** /*error*/, const sqlite3_api_routines* /*api*/)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countSoundnessChecks, nullptr);
    return SQLITE_OK;
}

} // namespace

void TestHistory::soundnessCheckedOncePerFile()
{
    const std::string file = path();
    QFile fixture(QStringLiteral(TRAWLIK_TEST_DATA "/history-v1.sql"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    sql(file, fixture.readAll());

    // Every connection of this process tells which statements it runs.
    const auto entry = reinterpret_cast<void (*)()>(&traceConnection);
    // SQLite declares the entry point as a function without arguments but calls it with the three
    // that traceConnection() takes, hence the cast. It is registered after the fixture has been
    // loaded, so that the test's own connection is not traced.
    QCOMPARE(sqlite3_auto_extension(entry), SQLITE_OK);
    soundnessChecks = 0;
    // Three separate openings of one file, the first of which also brings it up from version 1.
    // Together they must run the check once: neither the update nor a new connection is a reason
    // to repeat it.
    for (int i = 0; i < 3; ++i)
        HistoryDatabase(file, "historia", kWrite).Record(run("r" + std::to_string(i), "moja-firma.pl", i, 3));
    // Taken back before the count is compared, because a failing QCOMPARE leaves the function at
    // once and the hook would then follow every connection of the later tests.
    sqlite3_cancel_auto_extension(entry);
    QCOMPARE(soundnessChecks.load(), 1);
}

void TestHistory::schemaComesUpToDate_data()
{
    QTest::addColumn<QString>("start"); // "missing", "empty" (a file of 0 bytes) or "version 1"
    // How many runs of moja-firma.pl the file holds at the start. A missing file and an empty one
    // count as a history without runs and not as an error.
    QTest::addColumn<int>("runsBefore");

    QTest::newRow("no file") << "missing" << 0;
    QTest::newRow("empty file, version 0") << "empty" << 0;
    QTest::newRow("version 1") << "version 1" << 2;
    QTest::newRow("version 2, without the id") << "version 2" << 2;
}

void TestHistory::schemaComesUpToDate()
{
    QFETCH(QString, start);
    QFETCH(int, runsBefore);

    const std::string file = path();
    if (start == "empty") {
        QFile empty(QFile::decodeName(file.c_str()));
        // Opening for writing is enough to create a file of 0 bytes, and it is closed at the end
        // of the block, before SQLite gets to see it.
        QVERIFY(empty.open(QIODevice::WriteOnly));
    } else if (start.startsWith("version ")) {
        // The text after "version " picks the fixture: "version 2" gives "2" and thus
        // history-v2.sql. The version stored in the file is compared right after loading, so a
        // fixture that drifted from its name is noticed here.
        const QString version = start.mid(int(strlen("version ")));
        QFile fixture(QStringLiteral(TRAWLIK_TEST_DATA "/history-v%1.sql").arg(version));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        sql(file, fixture.readAll());
        QCOMPARE(queryText(file, "PRAGMA user_version"), version);
    }
    // Reading changes nothing, whatever the version: the runs of an older
    // file read as they lie, not one byte of it different.
    const QByteArray bytesBefore = bytes(file);
    {
        HistoryDatabase reader(file, "historia", kRead);
        QCOMPARE(reader.RunCount("moja-firma.pl"), runsBefore);
        const auto runs = reader.LatestRuns("moja-firma.pl", 10);
        QCOMPARE(int(runs.size()), runsBefore);
        for (const history::RunRecord& old : runs) {
            QVERIFY(!old.verifiedLinks);
            QCOMPARE(old.rows.size(), std::size_t(2));
            for (const core::ResultRow& row : old.rows)
                QVERIFY(row.entryLink.outcome == core::EntryLinkOutcome {} && row.entryLink.anchorText.empty()
                        && row.entryLink.href.empty());
        }
    }
    QCOMPARE(bytes(file), bytesBefore);
    QCOMPARE(QFile::exists(QFile::decodeName(file.c_str())), start != "missing");

    // No older file carries the id that marks a history, and reading must not add it. It is
    // demanded below, after the first opening for writing.
    if (start != "missing")
        QCOMPARE(queryText(file, "PRAGMA application_id"), QStringLiteral("0"));

    // Opening for writing does the whole update: the version, the index, the id and the columns
    // are all checked before a run is recorded.
    HistoryDatabase database(file, "historia", kWrite);
    QCOMPARE(database.SchemaVersion(), HistoryDatabase::kSchemaVersion);
    QCOMPARE(queryText(file, "SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'runs_by_domain'"),
             QStringLiteral("runs_by_domain"));
    // Written once, the file says whose it is.
    QCOMPARE(queryText(file, "PRAGMA application_id"), QString::number(HistoryDatabase::kApplicationId));
    QCOMPARE(queryText(file, "SELECT name FROM pragma_table_info('runs') WHERE name = 'verified_links'"),
             QStringLiteral("verified_links"));
    // The names come in the order of the table's columns. The same expected text serves every
    // starting point, so a table created new and one extended from an older version must end with
    // these six columns in the same order.
    QCOMPARE(queryText(file, "SELECT group_concat(name, ',') FROM pragma_table_info('results')"
                             " WHERE name IN ('link_outcome', 'anchor_text', 'link_href', 'link_kind', 'link_flags',"
                             " 'link_failure')"),
             QStringLiteral("link_outcome,anchor_text,link_href,link_kind,link_flags,link_failure"));
    // The end time lies beyond those of the fixtures' runs, which puts this run first in the list,
    // so the older ones follow from index 1.
    history::RunRecord latest = run("nowy", "moja-firma.pl", 1800000000000, 1);
    latest.verifiedLinks = true;
    latest.rows[0].entryLink = {{core::EntryOutcome::Followed, 0, {}}, "Moja Firma", "https://moja-firma.pl/"};
    database.Record(latest);
    const auto runs = database.LatestRuns("moja-firma.pl", 10);
    QCOMPARE(int(runs.size()), runsBefore + 1);
    QCOMPARE(runs.front().key, std::string("nowy"));
    QVERIFY(runs.front().verifiedLinks);
    QCOMPARE(runs.front().rows.at(0).entryLink.href, std::string("https://moja-firma.pl/"));
    if (start.startsWith("version ")) {
        // The earlier versions' rows read as they were written.
        QCOMPARE(runs[1].key, (start == "version 1" ? std::string("v1-drugi") : std::string("v2-drugi")));
        QVERIFY(runs[1].https && runs[1].stopped);
        QCOMPARE(runs[1].rows.size(), std::size_t(2));
        QCOMPARE(runs[1].rows[1].address, std::string("http://\xBF\xF3\xB3w.pl"));
        QCOMPARE(runs[1].rows[1].status, std::string("Read Timeout"));
        QCOMPARE(runs[2].rows[0].link, std::string("http://katalog.pl/wpis/1.html"));
        // Their runs did not check entry pages.
        for (std::size_t i = 1; i < runs.size(); ++i) {
            QVERIFY(!runs[i].verifiedLinks);
            for (const core::ResultRow& row : runs[i].rows)
                QVERIFY(row.entryLink.outcome == core::EntryLinkOutcome {} && row.entryLink.anchorText.empty()
                        && row.entryLink.href.empty());
        }
    }
}

void TestHistory::versionThreeOutcomesBecomeKinds_data()
{
    // A row of the version-3 fixture's second run, and the outcome its words
    // stand for: kind, suffixes, failure text (Windows-1250).
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("failure");

    using O = core::EntryOutcome;
    // The order of this array is the order of the rows in the fixture. Each kind takes two
    // positions, plain and then with the noindex suffix, so the third one, Ugc, is at 4 and 5. The
    // six kinds fill positions 0 to 11, and the rows below continue from 12 by hand.
    const std::array<std::pair<O, const char*>, 6> judged {{
        {O::Followed, "Link dofollow"},
        {O::NoFollow, "Link nofollow"},
        {O::Ugc, "Link ugc"},
        {O::Sponsored, "Link sponsored"},
        {O::ThroughRedirect, "Link przez przekierowanie"},
        {O::NoLink, "Brak linku"},
    }};
    int position = 0;
    for (const auto& [kind, words] : judged) {
        QTest::addRow("%s", words) << position++ << int(kind) << 0 << QByteArray();
        QTest::addRow("%s, noindex", words) << position++ << int(kind) << int(core::kNoindexFlag) << QByteArray();
    }
    QTest::newRow("off the directory") << 12 << int(O::OutsideDirectory) << 0 << QByteArray();
    QTest::newRow("page failed") << 13 << int(O::PageFailed) << 0 << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("page failed, Polish text")
        << 14 << int(O::PageFailed) << 0 << QByteArray("Przekroczono czas oczekiwania na odpowied\x9F");
    // The byte 0x81 has no character in Windows-1250 and so no UTF-8 text to become. Such a cell
    // is stored as a BLOB, and the reading of old words must cope with that type as well.
    QTest::newRow("page failed, kept as a BLOB") << 15 << int(O::PageFailed) << 0 << QByteArray("HTTP/1.1 500 \x81x");
    QTest::newRow("Nie, never checked") << 16 << int(O::None) << 0 << QByteArray();
    // Unknown words must become None and not stop the run from being read.
    QTest::newRow("words no version wrote") << 17 << int(O::None) << 0 << QByteArray();
}

void TestHistory::versionThreeOutcomesBecomeKinds()
{
    QFETCH(int, position);
    QFETCH(int, kind);
    QFETCH(int, flags);
    QFETCH(QByteArray, failure);

    const std::string file = path();
    QFile fixture(QStringLiteral(TRAWLIK_TEST_DATA "/history-v3.sql"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    sql(file, fixture.readAll());
    QCOMPARE(queryText(file, "PRAGMA user_version"), QStringLiteral("3"));
    const core::EntryLinkOutcome expected {static_cast<core::EntryOutcome>(kind), static_cast<std::uint8_t>(flags),
                                           failure.toStdString()};
    // Run on the reader and again on the updated file, so that mapping the words during a read and
    // converting them for good are held to the same answers. It returns nothing because a failing
    // QCOMPARE leaves it with a plain return.
    const auto rowOf = [&](HistoryDatabase& database) {
        const auto runs = database.LatestRuns("moja-firma.pl", 10);
        QCOMPARE(runs.size(), std::size_t(2));
        QCOMPARE(runs[0].key, std::string("v3-drugi"));
        QVERIFY(runs[0].verifiedLinks && !runs[1].verifiedLinks);
        // Positions 0 to 17, one for each row of the data table; a row added to the fixture needs
        // this number changed.
        QCOMPARE(runs[0].rows.size(), std::size_t(18));
        const core::ResultRow& row = runs[0].rows[static_cast<std::size_t>(position)];
        QCOMPARE(row.address, "http://k" + std::to_string(position) + ".pl");
        QVERIFY(row.entryLink.outcome == expected);
        if (position == 2)
            QCOMPARE(row.entryLink.anchorText, std::string("\xAF\xF3\xB3w"));
        // The followed links counted in the file: the one "Link dofollow".
        const auto summaries = database.RunSummaries("moja-firma.pl", 10);
        QCOMPARE(summaries.size(), std::size_t(2));
        // The row with the noindex suffix at position 1 does not count, which leaves the one at
        // position 0. The earlier run did not check entry pages, so its count is absent and not
        // zero.
        QCOMPARE(summaries[0].followedLinks, std::optional<int>(1));
        QCOMPARE(summaries[1].followedLinks, std::optional<int>());
    };

    // Read as it lies: the words mapped in the read, not one byte changed.
    const QByteArray bytesBefore = bytes(file);
    {
        HistoryDatabase reader(file, "historia", kRead);
        rowOf(reader);
        // A failed check inside the lambda returns from the lambda alone. Without this question
        // the test would go on and update the file after a read that was already wrong.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(bytes(file), bytesBefore);

    // Brought up to date: the kinds in their columns, the words gone.
    HistoryDatabase database(file, "historia", kWrite);
    QCOMPARE(database.SchemaVersion(), HistoryDatabase::kSchemaVersion);
    rowOf(database);
    // The fixture's second run has the id 2. The clause is shared by the queries below, which look
    // at the single row this data row is about.
    const QByteArray where = " FROM results WHERE run_id = 2 AND position = " + QByteArray::number(position);
    QCOMPARE(queryText(file, ("SELECT link_kind" + where).constData()), QString::number(kind));
    QCOMPARE(queryText(file, ("SELECT link_flags" + where).constData()), QString::number(flags));
    // Asks for the length and not for the text: queryText() returns an empty string for a failed
    // query too, so an empty text would prove nothing, while "0" shows that the row was found and
    // its words are gone.
    QCOMPARE(queryText(file, ("SELECT length(link_outcome)" + where).constData()), QStringLiteral("0"));
    QCOMPARE(queryText(file, "SELECT count(*) FROM results WHERE link_outcome <> ''"), QStringLiteral("0"));
}

void TestHistory::followedLinksCountedByKind()
{
    // Only a followed link with no suffix counts; whatever its words.
    using O = core::EntryOutcome;
    // Two of the eight count, the first and the last. Three are followed but carry a flag, two are
    // of other kinds, and one is a failed page whose failure text happens to read like the words
    // of a followed link, which would be counted if the words still decided.
    const std::vector<core::EntryLinkOutcome> outcomes {
        {O::Followed, 0, {}},
        {O::Followed, core::kNoindexFlag, {}},
        {O::Followed, core::kOtherCanonicalFlag, {}},
        {O::Followed, core::kBlockedByRobotsFlag, {}},
        {O::Hidden, 0, {}},
        {O::NoFollow, 0, {}},
        {O::PageFailed, 0, "Link dofollow"},
        {O::Followed, 0, {}},
    };
    const std::string file = path();
    history::RunRecord record = run("a", "moja-firma.pl", 1000, static_cast<int>(outcomes.size()));
    record.verifiedLinks = true;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        // run() makes every odd row Missing. All verdicts are set to Found so that the outcome
        // alone can decide the count.
        record.rows[i].verdict = core::Verdict::Found;
        record.rows[i].entryLink.outcome = outcomes[i];
    }
    HistoryDatabase database(file, "historia", kWrite);
    database.Record(record);
    const auto summaries = database.RunSummaries("moja-firma.pl", 1);
    QCOMPARE(summaries.size(), std::size_t(1));
    QCOMPARE(summaries[0].followedLinks, std::optional<int>(2));
    const auto runs = database.LatestRuns("moja-firma.pl", 1);
    QCOMPARE(runs.size(), std::size_t(1));
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        QVERIFY(runs[0].rows[i].entryLink.outcome == outcomes[i]);
}

void TestHistory::versionFourVerdictsBecomeKinds_data()
{
    // A row of the version-4 fixture's second run, and the verdict its words
    // stand for.
    QTest::addColumn<int>("position");
    QTest::addColumn<core::Verdict>("verdict");

    using V = core::Verdict;
    // The positions are picked from the nine rows of the fixture; those not listed are covered by
    // the totals in the test.
    QTest::newRow("Jest") << 0 << V::Found;
    QTest::newRow("Nie") << 2 << V::Missing;
    QTest::newRow("---") << 4 << V::None;
    QTest::newRow("words no version wrote") << 5 << V::None;
    QTest::newRow("no words") << 6 << V::None;
    // SQLite does not treat a BLOB as equal to a text with the same bytes, so a plain comparison
    // with the word would miss this row.
    QTest::newRow("Jest as a BLOB") << 8 << V::Found;
}

void TestHistory::versionFourVerdictsBecomeKinds()
{
    QFETCH(int, position);
    QFETCH(core::Verdict, verdict);

    const std::string file = path();
    QFile fixture(QStringLiteral(TRAWLIK_TEST_DATA "/history-v4.sql"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    sql(file, fixture.readAll());
    QCOMPARE(queryText(file, "PRAGMA user_version"), QStringLiteral("4"));
    const auto rowOf = [&](HistoryDatabase& database) {
        const auto runs = database.LatestRuns("moja-firma.pl", 10);
        QCOMPARE(runs.size(), std::size_t(2));
        QCOMPARE(runs[0].key, std::string("v4-drugi"));
        QCOMPARE(runs[0].rows.size(), std::size_t(9));
        const core::ResultRow& row = runs[0].rows[static_cast<std::size_t>(position)];
        QCOMPARE(row.verdict, verdict);
        // The counts made in the file agree with the rows.
        const auto summaries = database.RunSummaries("moja-firma.pl", 10);
        QCOMPARE(summaries.size(), std::size_t(2));
        // The nine rows split into 4 found, 2 missing and 3 without a verdict. The last three are
        // the dashes, the unknown words and the empty cell at positions 4, 5 and 6, while the BLOB
        // at 8 is among the found.
        QCOMPARE(summaries[0].directories, 9);
        QCOMPARE(summaries[0].found, 4);
        QCOMPARE(summaries[0].missing, 2);
        QCOMPARE(summaries[0].withoutVerdict, 3);
        QCOMPARE(summaries[0].followedLinks, std::optional<int>(1));
        QCOMPARE(summaries[1].found, 2);
        QCOMPARE(summaries[1].missing, 2);
        QCOMPARE(summaries[1].withoutVerdict, 2);
    };

    // Read as it lies: the words mapped in the read, not one byte changed.
    const QByteArray bytesBefore = bytes(file);
    {
        HistoryDatabase reader(file, "historia", kRead);
        rowOf(reader);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(bytes(file), bytesBefore);

    // Brought up to date: the kinds in their column, the words gone.
    HistoryDatabase database(file, "historia", kWrite);
    QCOMPARE(database.SchemaVersion(), HistoryDatabase::kSchemaVersion);
    rowOf(database);
    const QByteArray where = " FROM results WHERE run_id = 2 AND position = " + QByteArray::number(position);
    QCOMPARE(queryText(file, ("SELECT verdict_kind" + where).constData()), QString::number(int(verdict)));
    // Counted by length, which works for text and BLOB cells alike, so a leftover of either type
    // would be seen.
    QCOMPARE(queryText(file, "SELECT count(*) FROM results WHERE length(verdict) > 0"), QStringLiteral("0"));
    // A run recorded now keeps its verdicts as kinds alone.
    database.Record(run("nowy", "moja-firma.pl", 1800000000000, 2));
    // run() makes the first row Found and the second Missing, so "2:0,1:0" pins the numbers stored
    // for them, 2 and 1, each beside an empty word. These numbers are the file format: reordering
    // the enumeration would change the meaning of files already written.
    QCOMPARE(queryText(file, "SELECT group_concat(verdict_kind || ':' || length(verdict), ',') FROM results"
                             " WHERE run_id = (SELECT id FROM runs WHERE run_key = 'nowy')"),
             QStringLiteral("2:0,1:0"));
}

void TestHistory::comparisonSurvivesTheMigration()
{
    // The second run of the version-4 fixture against its first, read as the
    // file lies, then once the file is brought up to date: the same changes.
    const std::string file = path();
    QFile fixture(QStringLiteral(TRAWLIK_TEST_DATA "/history-v4.sql"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    sql(file, fixture.readAll());
    using K = core::ChangeKind;
    // Each line reads address, cell before, cell now, kind of change. A row without a verdict
    // shows its status instead of a verdict word, so an address that stops answering goes from
    // "Nie" to the text of the socket error.
    const QStringList expected {
        "http://b.pl|Nie|Jest|" + QString::number(int(K::NewEntry)),
        "http://c.pl|Read Timeout|Nie|" + QString::number(int(K::AnsweringAgain)),
        "http://d.pl|Jest|Nie|" + QString::number(int(K::LostEntry)),
        "http://e.pl|Nie|Socket Error # 111\nConnection refused.|" + QString::number(int(K::StoppedAnswering)),
        "http://h.pl||Jest|" + QString::number(int(K::NewEntry)),
        "http://i.pl||Jest|" + QString::number(int(K::NewEntry)),
    };
    // Lists what changed between the named run and the one before it, and adds the totals that the
    // database counts by itself. Putting both into one list means that the comparison in memory
    // and the count in the file have to agree with the same expected value.
    const auto changesOf = [](HistoryDatabase& database, const std::string& laterKey) {
        QStringList changes;
        auto runs = database.LatestRuns("moja-firma.pl", 10);
        // Runs come newest first, so later[0] is the named run and later[1] the one before it.
        const auto later = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.key == laterKey; });
        // Without such a pair the list stays empty, and since the expected lists are not, the
        // caller's comparison fails.
        if (later == runs.end() || later + 1 == runs.end())
            return changes;
        for (const core::ChangedRow& row : core::CompareRuns(later[1].rows, later[0].rows))
            changes << QString::fromStdString(row.address + "|" + row.before + "|" + row.now + "|"
                                              + std::to_string(int(row.kind)));
        const history::EntryChanges counted = database.CountEntryChanges(later[1].id, later[0].id);
        changes << QStringLiteral("%1 new, %2 lost").arg(counted.newEntries).arg(counted.lostEntries);
        return changes;
    };
    // The three new entries are b, h and i, and the lost one is d. Changes of the other kinds,
    // such as c answering again, are listed but not counted.
    const QStringList counted = expected + QStringList {QStringLiteral("3 new, 1 lost")};
    {
        HistoryDatabase reader(file, "historia", kRead);
        QCOMPARE(changesOf(reader, "v4-drugi"), counted);
    }
    HistoryDatabase database(file, "historia", kWrite);
    QCOMPARE(changesOf(database, "v4-drugi"), counted);

    // A run recorded now against the migrated one.
    history::RunRecord latest = run("nowy", "moja-firma.pl", 1800000000000, 0);
    using V = core::Verdict;
    // Compared with the migrated run, a loses its entry and d wins one back, hence 1 new and 1
    // lost; b and h stay as they were. The address i is left out, though it had an entry before,
    // and no change is expected for it: an address that is not in the later run is not a lost
    // entry.
    const std::vector<std::pair<const char*, V>> rows {{"http://a.pl", V::Missing}, {"http://b.pl", V::Found},
                                                       {"http://c.pl", V::None},    {"http://d.pl", V::Found},
                                                       {"http://e.pl", V::Missing}, {"http://h.pl", V::Found}};
    for (const auto& [address, verdict] : rows)
        latest.rows.push_back({address, verdict == V::None ? "Read Timeout" : kOkStatus, "0,1 s.", verdict, {}, {}});
    database.Record(latest);
    QCOMPARE(changesOf(database, "nowy"),
             (QStringList {"http://a.pl|Jest|Nie|" + QString::number(int(K::LostEntry)),
                           "http://c.pl|Nie|Read Timeout|" + QString::number(int(K::StoppedAnswering)),
                           "http://d.pl|Nie|Jest|" + QString::number(int(K::NewEntry)),
                           "http://e.pl|Socket Error # 111\nConnection refused.|Nie|"
                               + QString::number(int(K::AnsweringAgain)),
                           QStringLiteral("1 new, 1 lost")}));
}

void TestHistory::versionFiveStatusesBecomeKinds_data()
{
    // A row of the version-5 fixture, and what its status's words stand for.
    QTest::addColumn<int>("position");
    QTest::addColumn<core::ExchangeKind>("kind");
    // The HTTP status for an answer, the error number for a host that was not found or a socket
    // that failed, and 0 for every other kind.
    QTest::addColumn<int>("code");

    using K = core::ExchangeKind;
    QTest::newRow("answer") << 0 << K::Answered << 200;
    QTest::newRow("server error") << 1 << K::Answered << 503;
    QTest::newRow("answer without its reason") << 2 << K::Answered << 403;
    QTest::newRow("host not found") << 3 << K::HostNotFound << 11001;
    QTest::newRow("refused") << 4 << K::ConnectionRefused << 111;
    QTest::newRow("other socket error") << 5 << K::SocketError << 104;
    QTest::newRow("connect limit") << 6 << K::ConnectTimeout << 0;
    QTest::newRow("read limit") << 7 << K::ReadTimeout << 0;
    QTest::newRow("exchange limit") << 8 << K::ExchangeTimeout << 0;
    QTest::newRow("closed") << 9 << K::Closed << 0;
    QTest::newRow("TLS handshake") << 10 << K::Tls << 0;
    QTest::newRow("certificate") << 11 << K::Tls << 0;
    QTest::newRow("https off") << 12 << K::HttpsNotAllowed << 0;
    QTest::newRow("body too large") << 13 << K::BodyTooLarge << 0;
    QTest::newRow("header line") << 14 << K::HeaderLineTooLong << 0;
    QTest::newRow("own network") << 15 << K::AddressRefused << 0;
    QTest::newRow("IDN host") << 16 << K::InvalidIdnHost << 0;
    QTest::newRow("aborted") << 17 << K::Aborted << 0;
    QTest::newRow("out of memory") << 18 << K::OutOfMemory << 0;
    QTest::newRow("client set-up") << 19 << K::ClientSetUp << 0;
    QTest::newRow("words of its own") << 20 << K::Other << 0;
    QTest::newRow("unknown failure") << 21 << K::Unknown << 0;
    QTest::newRow("Polish words") << 22 << K::Other << 0;
    QTest::newRow("never checked") << 23 << K::None << 0;
    QTest::newRow("no words") << 24 << K::None << 0;
    // It looks like an answer but has no number to read, so it must fall to Other with the code 0
    // and not to Answered.
    QTest::newRow("status line without a code") << 25 << K::Other << 0;
}

void TestHistory::versionFiveStatusesBecomeKinds()
{
    QFETCH(int, position);
    QFETCH(core::ExchangeKind, kind);
    QFETCH(int, code);

    const std::string file = path();
    QFile fixture(QStringLiteral(TRAWLIK_TEST_DATA "/history-v5.sql"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    sql(file, fixture.readAll());
    QCOMPARE(queryText(file, "PRAGMA user_version"), QStringLiteral("5"));
    const QByteArray where = " FROM results WHERE run_id = 1 AND position = " + QByteArray::number(position);
    // Read straight from the file before HistoryDatabase has touched it. This is the reference for
    // the words both through the class and after the update.
    const QString words = queryText(file, ("SELECT status" + where).constData());
    const auto rowOf = [&](HistoryDatabase& database) {
        const auto runs = database.LatestRuns("moja-firma.pl", 10);
        QCOMPARE(runs.size(), std::size_t(1));
        QCOMPARE(runs[0].rows.size(), std::size_t(26));
        const core::ResultRow& row = runs[0].rows[static_cast<std::size_t>(position)];
        QCOMPARE(row.exchange.kind, kind);
        QCOMPARE(row.exchange.code, code);
        // The words stay as they were shown.
        QCOMPARE(QString::fromStdString(text::Cp1250ToUtf8(row.status)), words);
        QCOMPARE(row.verdict, position == 0 ? core::Verdict::Found : core::Verdict::None);
    };

    // Read as it lies: the words mapped in the read, not one byte changed.
    const QByteArray bytesBefore = bytes(file);
    {
        HistoryDatabase reader(file, "historia", kRead);
        rowOf(reader);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(bytes(file), bytesBefore);

    // Brought up to date: the kinds in their columns beside the words.
    HistoryDatabase database(file, "historia", kWrite);
    QCOMPARE(database.SchemaVersion(), HistoryDatabase::kSchemaVersion);
    rowOf(database);
    QCOMPARE(queryText(file, ("SELECT status_kind" + where).constData()), QString::number(int(kind)));
    QCOMPARE(queryText(file, ("SELECT status_code" + where).constData()), QString::number(code));
    // Here the old column keeps its text beside the new kind, unlike the words of verdicts and
    // link outcomes, which are emptied once their kinds are stored.
    QCOMPARE(queryText(file, ("SELECT status" + where).constData()), words);
}

void TestHistory::twoWritersAtOnce()
{
    // The file does not exist yet, so the two writers may also meet while creating it and its
    // schema, not only while adding runs.
    const std::string file = path();
    constexpr int kRuns = 15;
    // Two copies of the program: connections of their own, each opening
    // the file anew for every run, as a recording does.
    std::atomic<int> failures {0};
    // Runs on threads that Qt Test does not know, so it counts its failures instead of checking
    // them; the count is judged on the test's own thread after both have ended.
    const auto writer = [&](const std::string& name) {
        for (int i = 0; i < kRuns; ++i) {
            try {
                HistoryDatabase(file, "historia", kWrite)
                    .Record(run(name + std::to_string(i), "moja-firma.pl", i, 200));
            } catch (const text::Exception& e) {
                qWarning("%s", e.what());
                ++failures;
            }
        }
    };
    std::thread first(writer, "pierwszy-");
    std::thread second(writer, "drugi-");
    first.join();
    second.join();
    QCOMPARE(failures.load(), 0);
    // The prefixes keep the run keys of the two writers apart; equal keys would replace each
    // other's runs. Twice 15 runs of 200 rows make 30 runs and 6000 rows.
    QCOMPARE(queryText(file, "SELECT count(*) FROM runs"), QString::number(2 * kRuns));
    QCOMPARE(queryText(file, "SELECT count(*) FROM results"), QString::number(2 * kRuns * 200));
}

namespace {

// The SQL that makes a history of 20 runs into the file of the row `kind`,
// on a connection of the test's own; empty for the rows made otherwise.
QByteArray plantedSchema(const QString& kind)
{
    // A recursive query without a limit: it produces rows for as long as they are asked for, so
    // whatever reads it to the end does not return.
    static const QByteArray endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)";
    if (kind == "trigger")
        // As an attacker would: past SQLite's own checks, straight into the schema.
        return "PRAGMA writable_schema = ON;"
               "INSERT INTO sqlite_schema (type, name, tbl_name, rootpage, sql) VALUES ('trigger', 'x', 'runs', 0,"
               " 'CREATE TRIGGER x AFTER INSERT ON runs BEGIN DELETE FROM runs WHERE id <> new.id;"
               " UPDATE runs SET domain = ''przejeta.pl''; END');"
               "PRAGMA writable_schema = OFF;";
    // The table has the names a history's table has, with one stored generated column more. Each
    // row written would be filled with a text of 20,000,000 characters, so the difference must be
    // found before the first insert.
    if (kind == "generated")
        return "DROP TABLE results;"
               "CREATE TABLE results (run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
               " position INTEGER NOT NULL, address TEXT NOT NULL, status TEXT NOT NULL, time TEXT NOT NULL,"
               " verdict TEXT NOT NULL, link TEXT NOT NULL, link_outcome TEXT NOT NULL DEFAULT '',"
               " anchor_text TEXT NOT NULL DEFAULT '', link_href TEXT NOT NULL DEFAULT '',"
               " pad TEXT GENERATED ALWAYS AS (printf('%.*c', 20000000, 'x')) STORED,"
               " PRIMARY KEY (run_id, position)) WITHOUT ROWID;";
    if (kind == "index")
        return "CREATE INDEX cudzy ON results (verdict)";
    if (kind == "view")
        return "CREATE VIEW cudzy AS SELECT 1";
    if (kind == "no index")
        return "DROP INDEX runs_by_domain";
    if (kind == "newer view")
        return "PRAGMA user_version = 99; CREATE VIEW nowy AS " + endless + " SELECT x FROM c";
    // The view offers the column names that a read of results would ask for, so looking at the
    // names alone would accept it. That it is a view and no table is what must be noticed, before
    // a select runs into the endless query.
    if (kind == "newer results view")
        return "PRAGMA user_version = 99; DROP TABLE results; CREATE VIEW results AS " + endless
               + " SELECT x AS run_id, x AS position, 'a' AS address, 's' AS status, 't' AS time, 'Jest' AS verdict,"
                 " '' AS link, '' AS link_outcome, '' AS anchor_text, '' AS link_href FROM c";
    if (kind == "newer trigger")
        return "PRAGMA user_version = 99; CREATE TRIGGER y AFTER INSERT ON runs BEGIN DELETE FROM results; END";
    if (kind == "newer index")
        return "PRAGMA user_version = 99; CREATE INDEX po_adresie ON results (address)";
    // An empty result tells fileLeftAsItWas() that the kind is not made by SQL, and its chain of
    // conditions goes on to the kinds that follow.
    return {};
}

} // namespace

void TestHistory::fileLeftAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // a part of the message
    QTest::addColumn<bool>("readable"); // a comparison can still read it

    // Reasons are Windows-1250 bytes read as Latin-1, in the same way as messageOf() reads the
    // message, so that contains() compares equal characters.
    const QString notRegular = QString::fromLatin1("nie jest zwyk\xB3ym plikiem");
    const QString foreign = QString::fromLatin1("nie histori\xB9 sprawdze\xF1");
    QTest::newRow("locked by another program") << "locked" << QString::fromLatin1("zaj\xEAty") << true;
    QTest::newRow("read-only") << "read-only"
                               << "tylko do odczytu" << true;
    QTest::newRow("not a database") << "garbage"
                                    << "uszkodzony" << false;
    QTest::newRow("damaged pages") << "damaged"
                                   << "uszkodzony" << false;
    QTest::newRow("written by a newer program") << "newer"
                                                << "nowsza wersja" << true;
    QTest::newRow("newer, in rollback mode") << "newer rollback"
                                             << "nowsza wersja" << true;
    QTest::newRow("its journal cannot be made") << "journal" << notRegular << false;
    // Still readable, because no history can be at that path, and a file that is not there reads
    // as one without runs.
    QTest::newRow("its folder cannot be made") << "folder"
                                               << "folderu historii" << true;
    QTest::newRow("FIFO in its place") << "fifo" << notRegular << false;
    QTest::newRow("FIFO in place of its journal") << "fifo journal" << notRegular << false;
    QTest::newRow("FIFO in place of its shared memory") << "fifo shm" << notRegular << false;
    QTest::newRow("link to a FIFO") << "link" << notRegular << false;
    QTest::newRow("another program's database") << "foreign" << foreign << false;
    QTest::newRow("another program's id") << "foreign id" << foreign << false;
    QTest::newRow("a history with a table of someone else")
        << "foreign table" << QString::fromLatin1("(zawiera tabel\xEA \x84klienci\x94)") << false;
    // What a history must be is its schema, by the SQL of every object:
    // a trigger planted by hand, a column table_info does not list, and
    // anything else make a file no history.
    QTest::newRow("planted trigger") << "trigger" << QString::fromLatin1("zawiera wyzwalacz \x84x\x94") << false;
    QTest::newRow("hidden stored generated column")
        << "generated" << QString::fromLatin1("zawiera tabel\xEA \x84results\x94 innej budowy") << false;
    // The literal is split after \x84 because the "c" that follows is a hex digit and would be
    // taken into the escape. The names that start with "k", "r", "x", "y" or "p" need no split.
    QTest::newRow("an index of someone else") << "index"
                                              << QString::fromLatin1("zawiera indeks \x84"
                                                                     "cudzy\x94")
                                              << false;
    QTest::newRow("a view of someone else") << "view"
                                            << QString::fromLatin1("zawiera widok \x84"
                                                                   "cudzy\x94")
                                            << false;
    QTest::newRow("its index gone") << "no index" << QString::fromLatin1("nie ma indeksu \x84runs_by_domain\x94")
                                    << false;
    // A newer file is read when what it added stays away from the reads.
    QTest::newRow("newer, with a view of its own over an endless query") << "newer view"
                                                                         << "nowsza wersja" << true;
    QTest::newRow("newer, its results a view over an endless query")
        << "newer results view" << QString::fromLatin1("zawiera widok \x84results\x94") << false;
    QTest::newRow("newer, with a trigger on a table read")
        << "newer trigger" << QString::fromLatin1("zawiera wyzwalacz \x84y\x94") << false;
    QTest::newRow("newer, with an index on a table read")
        << "newer index" << QString::fromLatin1("zawiera indeks \x84po_adresie\x94") << false;
    QTest::newRow("a link to a history") << "link to history" << QString::fromLatin1("(to dowi\xB9zanie symboliczne)")
                                         << false;
}

void TestHistory::fileLeftAsItWas()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(bool, readable);

    std::string file = path();
    // These kinds build what stands at the path themselves. All the others start from a sound
    // history of 20 runs with 100 rows each, which is changed or blocked below.
    if (kind != "garbage" && kind != "folder" && kind != "fifo" && kind != "link" && kind != "foreign"
        && kind != "link to history") {
        HistoryDatabase database(file, "historia", kWrite);
        for (int i = 0; i < 20; ++i)
            database.Record(run("r" + std::to_string(i), "moja-firma.pl", i, 100));
    }
    sqlite3* locker = nullptr;
    std::optional<testsupport::ReadOnly> readOnlyFile;
    std::optional<testsupport::ReadOnly> readOnlyFolder;
    if (kind == "locked") {
        QCOMPARE(sqlite3_open(file.c_str(), &locker), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, without changing anything. In WAL mode
        // others can still read, which is why this row is marked readable while recording fails.
        QCOMPARE(sqlite3_exec(locker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else if (kind == "read-only") {
        readOnlyFile.emplace(QFile::decodeName(file.c_str()));
        // The folder is held as well, since SQLite makes its journal and shared memory files
        // beside the database and could otherwise create them there.
        readOnlyFolder.emplace(dir->path());
        if (!readOnlyFile->Held() || !readOnlyFolder->Held())
            QSKIP("nothing here makes a file read-only for this user");
    } else if (kind == "garbage") {
        QFile garbage(QFile::decodeName(file.c_str()));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(8192, '\x5A'));
    } else if (kind == "damaged") {
        // The header stands; the pages after the first do not.
        QFile damaged(QFile::decodeName(file.c_str()));
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        // Makes sure that there are several pages after the first to overwrite; a smaller file
        // would leave little for the damage to hit.
        QVERIFY(damaged.size() > 16384);
        damaged.seek(4096);
        damaged.write(QByteArray(damaged.size() - 4096, '\xA5'));
        damaged.close();
        // Another program's copy put in its place: a file of its own, which
        // this run of the program has not checked.
        const QString copy = dir->filePath(QStringLiteral("kopia"));
        QVERIFY(QFile::copy(QFile::decodeName(file.c_str()), copy));
        QVERIFY(::rename(QFile::encodeName(copy).constData(), file.c_str()) == 0);
    } else if (kind == "newer") {
        sql(file, "PRAGMA user_version = 99");
    } else if (kind == "newer rollback") {
        // The journal mode is changed first, while the file still has the known version, and then
        // the version is raised. The result is a newer file without a write-ahead log.
        sql(file, "PRAGMA journal_mode = DELETE; PRAGMA user_version = 99");
    } else if (kind == "fifo" || kind == "fifo journal" || kind == "fifo shm") {
        // The FIFO takes the place of the database or of one of its companions, which SQLite names
        // by adding a suffix to the full file name. An open that waits on it would block for good,
        // which is why the attempts below run through boundedMessageOf().
        const std::string fifo = kind == "fifo" ? file : file + (kind == "fifo shm" ? "-shm" : "-journal");
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    } else if (kind == "link") {
        QCOMPARE(::mkfifo(path(QStringLiteral("kolejka")).c_str(), 0600), 0);
        QCOMPARE(::symlink(path(QStringLiteral("kolejka")).c_str(), file.c_str()), 0);
    } else if (kind == "foreign") {
        sql(file, "CREATE TABLE klienci (nazwa TEXT); INSERT INTO klienci VALUES ('Kowalski')");
    } else if (kind == "foreign id") {
        sql(file, "PRAGMA application_id = 1");
    } else if (kind == "foreign table") {
        sql(file, "CREATE TABLE klienci (nazwa TEXT)");
    } else if (kind == "link to history") {
        const std::string real = path(QStringLiteral("prawdziwa.sqlite"));
        HistoryDatabase(real, "historia", kWrite).Record(run("r", "moja-firma.pl", 1, 3));
        // The history behind the link is sound, so the refusal can come from nothing but the link
        // itself.
        QCOMPARE(::symlink(real.c_str(), file.c_str()), 0);
    } else if (!plantedSchema(kind).isEmpty()) {
        // Every kind handled by an earlier branch has been taken by now, and for "journal" and
        // "folder" the function returns nothing, so those two fall through to their own branches
        // below.
        sql(file, plantedSchema(kind));
    } else if (kind == "journal") {
        // Where the write-ahead log goes stands a folder.
        QVERIFY(QDir().mkpath(QFile::decodeName((file + "-wal").c_str())));
    } else if (kind == "folder") {
        // Where the history's folder goes stands a file.
        QFile blocker(dir->filePath(QStringLiteral("Trawlik")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        file = QFile::encodeName(dir->filePath(QStringLiteral("Trawlik/historia.sqlite"))).toStdString();
    }
    // Taken after the setup is complete, so any difference found later comes from the attempts to
    // record and to read.
    const QByteArray before = bytes(file);

    // The short busy limit of 200 ms makes the locked file give up quickly instead of waiting out
    // the normal limit. Opening and recording are tried together, since a refusal may come at
    // either step.
    const QString message = boundedMessageOf([&] {
        HistoryDatabase database(file, "historia", kWrite, std::chrono::milliseconds(200));
        database.Record(run("nowy", "moja-firma.pl", 99, 5));
    });
    // No reason in the table is empty, so a recording that goes through, and so gives no message,
    // fails here as well.
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(bytes(file), before);
    // A comparison reads what it can, and writes nothing either.
    const QString readFailure = boundedMessageOf([&] {
        HistoryDatabase database(file, "historia", kRead, std::chrono::milliseconds(200));
        database.LatestRuns("moja-firma.pl", 2);
    });
    // For a readable kind the read must give no message at all; for the others some message is
    // enough, and its words are not compared.
    QVERIFY2(readFailure.isEmpty() == readable, qPrintable(readFailure));
    QCOMPARE(bytes(file), before);

    if (locker) {
        sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(locker);
        // Once the other program lets go, the recording goes through.
        HistoryDatabase database(file, "historia", kWrite);
        database.Record(run("nowy", "moja-firma.pl", 99, 5));
        // The 20 runs from the start and this one. The refused attempt used the same key, and it
        // must have left nothing behind.
        QCOMPARE(database.RunCount("moja-firma.pl"), 21);
    }
}

// A home or data folder reached through a link is no reason to keep no
// history: only the file itself and its companions must not be links.
void TestHistory::folderReachedThroughALink()
{
    QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("prawdziwy/dane"))));
    // "dom" points to "prawdziwy", so the path used below passes through a link while its last
    // part is a regular file.
    QCOMPARE(::symlink(path(QStringLiteral("prawdziwy")).c_str(), path(QStringLiteral("dom")).c_str()), 0);
    const std::string file = path(QStringLiteral("dom/dane/historia.sqlite"));
    HistoryDatabase(file, "historia", kWrite).Record(run("r", "moja-firma.pl", 1, 3));
    // Opened a second time because the first call created the file and this one has to accept an
    // existing one over the same linked path.
    HistoryDatabase(file, "historia", kWrite).Record(run("s", "moja-firma.pl", 2, 3));
    const auto runs = HistoryDatabase(file, "historia", kRead).LatestRuns("moja-firma.pl", 5);
    QCOMPARE(runs.size(), std::size_t {2});
    QCOMPARE(runs[0].rows.size(), std::size_t {3});
    QVERIFY(QFileInfo(dir->filePath(QStringLiteral("prawdziwy/dane/historia.sqlite"))).isFile());
}

void TestHistory::jobEndsAtItsLimit_data()
{
    QTest::addColumn<bool>("stopped"); // the asker has gone, rather than the time run out
    QTest::addColumn<QString>("reason");
    // The limit given by the test is 0 ms, which the message shows as "0 s".
    QTest::newRow("time limit") << false
                                << QString::fromLatin1("trwa\xB3"
                                                       "a d\xB3u\xBF"
                                                       "ej ni\xBF 0 s");
    QTest::newRow("asker gone") << true << QString::fromLatin1("nikt ju\xBF nie czeka");
}

// A job that takes longer than its limit, or whose asker has gone, ends
// with its message instead of holding the history's thread.
void TestHistory::jobEndsAtItsLimit()
{
    QFETCH(bool, stopped);
    QFETCH(QString, reason);
    const std::string file = path();
    {
        HistoryDatabase database(file, "historia", kWrite);
        // Two runs of 3000 rows give the comparison enough work to be interrupted. In a new file
        // they get the ids 1 and 2, which the count below relies on.
        database.Record(run("a", "moja-firma.pl", 1, 3000));
        database.Record(run("b", "moja-firma.pl", 2, 3000));
    }
    const QByteArray before = bytes(file);
    // Each row leaves a single cause for the end: with an asker who has gone, the time limit stays
    // at its normal value, and with no time at all, the stop function stays empty.
    const auto limit = stopped ? HistoryDatabase::kTimeLimit : std::chrono::milliseconds(0);
    std::function<bool()> stop;
    if (stopped)
        stop = [] { return true; };
    const QString message = boundedMessageOf([&] {
        HistoryDatabase database(file, "historia", kRead, HistoryDatabase::kBusyTimeout, limit, stop);
        database.CountEntryChanges(1, 2);
    });
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(bytes(file), before);
}

// An older history whose update is cut short (here the asker goes as soon
// as the update starts writing) is refused and left byte for byte, its
// journal mode too; the next opening brings it up to date.
void TestHistory::updateCutShortLeavesTheFile()
{
    const std::string file = path();
    QFile fixture(QStringLiteral(TRAWLIK_TEST_DATA "/history-v1.sql"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    sql(file, fixture.readAll());
    // Rows enough for the update to take many steps.
    sql(file, "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
              " INSERT INTO results SELECT 1, i, 'http://k' || i || '.pl', 'HTTP/1.1 200 OK', '0,1 s.', 'Nie', ''"
              " FROM n");
    // The added rows took the positions 2 to 20000 of run 1, after the two that the fixture gave
    // it, so the comparison below covers a file that really has something to convert.
    const QByteArray before = bytes(file);
    // Becomes true once a journal or a write-ahead log stands beside the file, which SQLite makes
    // when it starts to write. Until then the open goes on undisturbed, so the stop lands inside
    // the update and not before it. The path is captured by value, as the function is handed to
    // another thread.
    const auto writing = [file] {
        return QFile::exists(QFile::decodeName((file + "-journal").c_str()))
               || QFile::exists(QFile::decodeName((file + "-wal").c_str()));
    };
    const QString message = boundedMessageOf([&] {
        HistoryDatabase database(file, "historia", kWrite, HistoryDatabase::kBusyTimeout, HistoryDatabase::kTimeLimit,
                                 writing);
    });
    QVERIFY2(message.contains(QString::fromLatin1("nikt ju\xBF nie czeka")), qPrintable(message));
    // The journal mode is part of the file's header, so equal bytes also prove that the switch to
    // WAL did not stay.
    QCOMPARE(bytes(file), before);

    HistoryDatabase database(file, "historia", kWrite);
    QCOMPARE(database.SchemaVersion(), HistoryDatabase::kSchemaVersion);
    QCOMPARE(queryText(file, "PRAGMA journal_mode"), QStringLiteral("wal"));
}

void TestHistory::queueWaitsForItsJobs()
{
    auto& queue = history::JobQueue::Instance();
    std::mutex gate;
    // Held before the first job is posted, so that job has to wait at its own lock and the queue
    // is certain to be busy during the first WaitIdle().
    std::unique_lock hold(gate);
    // Has no lock of its own: the jobs write it one after the other, and the test reads it after
    // the queue has reported that it is idle.
    std::vector<int> order;
    queue.Post([&] {
        std::lock_guard wait(gate);
        order.push_back(1);
    });
    queue.Post([&] { order.push_back(2); });
    // The first job is still waiting for the mutex, so the wait must end by its time limit and say
    // so. A true here would mean that the queue calls itself idle with work pending.
    QVERIFY(!queue.WaitIdle(std::chrono::milliseconds(50)));
    // Must come before the next wait; with the mutex still held, the first job could not finish
    // and that wait would run out too.
    hold.unlock();
    QVERIFY(queue.WaitIdle(std::chrono::seconds(30)));
    QCOMPARE(order, (std::vector<int> {1, 2}));
}

namespace {

// "a:Jest b:Nie a:---": a run's rows by address and verdict, in order.
std::vector<core::ResultRow> rowsOf(const QString& spec)
{
    std::vector<core::ResultRow> rows;
    for (const QString& cell : spec.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = cell.split(':');
        const std::string verdict = parts.value(1).toStdString();
        rows.push_back({"http://" + parts.value(0).toStdString() + ".pl",
                        verdict == "---" ? "HTTP/1.1 503" : kOkStatus,
                        "0,1 s.",
                        core::VerdictOfWords(verdict),
                        {},
                        {}});
    }
    return rows;
}

} // namespace

void TestHistory::summariesCountWhatTheRowsSay_data()
{
    // Each entry is one run in the notation of rowsOf(). No expected counts are listed: the test
    // works them out from the same rows in memory.
    QTest::addColumn<QStringList>("runs"); // oldest first

    QTest::newRow("one run") << QStringList {"a:Jest b:Nie c:---"};
    QTest::newRow("entries won and lost") << QStringList {"a:Jest b:Nie c:--- d:Jest", "a:Nie b:Jest c:Jest e:Jest"};
    QTest::newRow("an address twice pairs in turn")
        << QStringList {"a:Jest a:Nie b:Jest", "a:Nie a:Jest b:Jest", "a:Nie a:Nie a:Jest b:---"};
    QTest::newRow("no rows at all") << QStringList {"", "a:Jest", ""};
    QTest::newRow("no verdict before, then Nie") << QStringList {"a:--- b:---", "a:Nie b:Jest"};
}

void TestHistory::summariesCountWhatTheRowsSay()
{
    QFETCH(QStringList, runs);

    const std::string file = path();
    {
        HistoryDatabase database(file, "historia", kWrite);
        for (int i = 0; i < runs.size(); ++i) {
            // The end times rise with the index, so the last entry of the list is the newest run
            // and comes first in every result below.
            history::RunRecord record = run("r" + std::to_string(i), "moja-firma.pl", std::int64_t {1000} * (i + 1), 0);
            record.rows = rowsOf(runs[i]);
            database.Record(record);
        }
        // A run of another domain that ended before all the others. It must not enter the counts,
        // and must not be taken for the run before the oldest one.
        database.Record(run("inny", "inna.pl", 500, 7));
    }
    HistoryDatabase database(file, "historia", kRead);
    const auto summaries = database.RunSummaries("MOJA-firma.pl", 100);
    const auto later = database.RunSummaries("moja-firma.pl", 100, HistoryDatabase::Changes::Later);
    // The whole runs with their rows, in the same order as the summaries. They are the independent
    // reference: counting in memory here must give what the database counted in the file.
    const auto records = database.LatestRuns("moja-firma.pl", 100);
    QCOMPARE(summaries.size(), static_cast<std::size_t>(runs.size()));
    QCOMPARE(later.size(), summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const history::RunSummary& summary = summaries[i];
        const history::RunRecord& record = records[i];
        QCOMPARE(summary.id, record.id);
        QCOMPARE(summary.key, record.key);
        QCOMPARE(summary.startedAt, record.startedAt);
        QCOMPARE(summary.endedAt, record.endedAt);
        QCOMPARE(summary.listFile.bytes(), record.listFile.bytes());
        const auto count = [&](std::string_view verdict) {
            return static_cast<int>(
                std::count_if(record.rows.begin(), record.rows.end(), [&](const core::ResultRow& row) {
                    return core::VerdictCellText(row.verdict) == verdict;
                }));
        };
        QCOMPARE(summary.directories, static_cast<int>(record.rows.size()));
        QCOMPARE(summary.found, count("Jest"));
        QCOMPARE(summary.missing, count("Nie"));
        QCOMPARE(summary.withoutVerdict, summary.directories - summary.found - summary.missing);
        // run() leaves verifiedLinks unset, so the number of followed links has to be absent and
        // not zero.
        QVERIFY(!summary.followedLinks);
        // With Changes::Later the two counts stay empty while the rest of the summary is filled
        // in, so a list can be shown first and its changes asked for afterwards with
        // CountEntryChanges().
        QVERIFY(!later[i].newEntries && !later[i].lostEntries);
        QCOMPARE(later[i].found, summary.found);
        // The list runs from newest to oldest, so its last element is the first run ever recorded
        // for the domain.
        if (i + 1 == summaries.size()) {
            // The first run has nothing to be compared with.
            QCOMPARE(summary.previousId, std::int64_t {0});
            QVERIFY(!summary.newEntries && !summary.lostEntries);
            continue;
        }
        QCOMPARE(summary.previousId, records[i + 1].id);
        QCOMPARE(later[i].previousId, summary.previousId);
        // The earlier run goes first. Swapping the two would turn new entries into lost ones.
        const auto changed = core::CompareRuns(records[i + 1].rows, record.rows);
        const auto kinds = [&](core::ChangeKind kind) {
            return static_cast<int>(std::count_if(changed.begin(), changed.end(),
                                                  [&](const core::ChangedRow& row) { return row.kind == kind; }));
        };
        QCOMPARE(summary.newEntries, std::optional<int>(kinds(core::ChangeKind::NewEntry)));
        QCOMPARE(summary.lostEntries, std::optional<int>(kinds(core::ChangeKind::LostEntry)));
        // The route for filling in the counts later must give the same numbers as the summary that
        // carried them from the start.
        const history::EntryChanges counted = database.CountEntryChanges(summary.previousId, summary.id);
        QCOMPARE(counted.newEntries, *summary.newEntries);
        QCOMPARE(counted.lostEntries, *summary.lostEntries);
    }
}

void TestHistory::summariesStopAtTheirCount()
{
    const std::string file = path();
    {
        HistoryDatabase database(file, "historia", kWrite);
        for (int i = 0; i < 5; ++i)
            database.Record(run("r" + std::to_string(i), "moja-firma.pl", std::int64_t {1000} * (i + 1), 4 + i));
    }
    HistoryDatabase database(file, "historia", kRead);
    const auto summaries = database.RunSummaries("moja-firma.pl", 2);
    QCOMPARE(summaries.size(), std::size_t {2});
    QCOMPARE(summaries[0].key, std::string("r4"));
    QCOMPARE(summaries[1].key, std::string("r3"));
    // Run r3 was made with 4 + 3 rows. The row counts differ between the runs, so a summary that
    // got another run's count would show.
    QCOMPARE(summaries[1].directories, 7);
    // The last one shown still knows the run before it.
    QVERIFY(summaries[1].previousId != 0);
    // The count limits what is returned and not what is compared: r2 is outside this list, yet r3
    // is still measured against it.
    QVERIFY(summaries[1].newEntries.has_value());
    // Page by page: the runs that ended before the last one given.
    const auto older = database.RunSummaries("moja-firma.pl", 2, HistoryDatabase::Changes::Later, summaries[1].id);
    QCOMPARE(older.size(), std::size_t {2});
    QCOMPARE(older[0].key, std::string("r2"));
    QCOMPARE(older[1].key, std::string("r1"));
    QCOMPARE(summaries[1].previousId, older[0].id);
    // Before r1 there is just r0, so one summary comes back though five were asked for.
    QCOMPARE(database.RunSummaries("moja-firma.pl", 5, HistoryDatabase::Changes::Later, older[1].id).size(),
             std::size_t {1});
    // An id that no run has gives an empty page, and not the first page again.
    QVERIFY(database.RunSummaries("moja-firma.pl", 5, HistoryDatabase::Changes::Later, 999).empty());
    QVERIFY(database.RunSummaries("moja-firma.pl", 0).empty());
    QVERIFY(database.RunSummaries("inna.pl", 5).empty());
    // A file not there yet holds no runs.
    HistoryDatabase missing(path(QStringLiteral("brak.sqlite")), "brak", kRead);
    QVERIFY(missing.RunSummaries("moja-firma.pl", 5).empty());
    QVERIFY(!missing.RunById(1));
}

void TestHistory::runByIdComesWithItsRows()
{
    const std::string file = path();
    HistoryDatabase database(file, "historia", kWrite);
    history::RunRecord record = run("a", "moja-firma.pl", 2000, 5);
    record.https = true;
    const std::int64_t id = database.Record(record);
    // A second, newer run of the same domain, so that picking the latest run instead of the one
    // with the id would be noticed.
    database.Record(run("b", "moja-firma.pl", 3000, 2));
    const auto back = database.RunById(id);
    QVERIFY(back);
    QCOMPARE(back->id, id);
    QCOMPARE(back->key, std::string("a"));
    QCOMPARE(back->domain, record.domain);
    QVERIFY(back->https);
    QCOMPARE(back->rows.size(), record.rows.size());
    for (std::size_t i = 0; i < record.rows.size(); ++i) {
        QCOMPARE(back->rows[i].address, record.rows[i].address);
        QCOMPARE(back->rows[i].verdict, record.rows[i].verdict);
        QCOMPARE(back->rows[i].link, record.rows[i].link);
    }
    // No run has this id, and the answer is an empty optional, not an exception.
    QVERIFY(!database.RunById(id + 100));
}

void TestHistory::removedRunsTakeTheirRows_data()
{
    QTest::addColumn<bool>("locked");

    QTest::newRow("free") << false;
    QTest::newRow("locked by another program") << true;
}

void TestHistory::removedRunsTakeTheirRows()
{
    QFETCH(bool, locked);

    const std::string file = path();
    std::vector<std::int64_t> ids;
    {
        HistoryDatabase database(file, "historia", kWrite);
        for (int i = 0; i < 4; ++i)
            ids.push_back(
                database.Record(run("r" + std::to_string(i), "moja-firma.pl", std::int64_t {1000} * (i + 1), 10)));
    }
    sqlite3* locker = nullptr;
    if (locked) {
        QCOMPARE(sqlite3_open(file.c_str(), &locker), SQLITE_OK);
        QCOMPARE(sqlite3_exec(locker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Starts at a value that no removal can return, so a call that did not finish cannot pass for
    // one that removed nothing.
    int removed = -1;
    const QString message = boundedMessageOf([&] {
        HistoryDatabase database(file, "historia", kWrite, std::chrono::milliseconds(200));
        // The last id belongs to no run. It must be skipped without an error and must not be
        // counted, so the expected number is 2 and not 3.
        removed = database.RemoveRuns({ids[1], ids[3], ids[3] + 100});
    });
    // The lock is released before anything is checked, since a failing check leaves the function
    // and the other connection would stay open. After a refusal all 4 runs and their 40 rows must
    // still be there: a removal happens whole or not at all.
    if (locker) {
        sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(locker);
        QVERIFY2(message.contains(QString::fromLatin1("zaj\xEAty")), qPrintable(message));
        QCOMPARE(queryText(file, "SELECT count(*) FROM runs"), QStringLiteral("4"));
        QCOMPARE(queryText(file, "SELECT count(*) FROM results"), QStringLiteral("40"));
        return;
    }
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(removed, 2);
    // The inner query puts the runs in the order of their ids before the names are joined; the
    // second and the fourth are the ones that were asked to go.
    QCOMPARE(queryText(file, "SELECT group_concat(run_key) FROM (SELECT run_key FROM runs ORDER BY id)"),
             QStringLiteral("r0,r2"));
    // Two runs of 10 rows are left. The next query also rules out that rows of a removed run
    // stayed while others went in their place.
    QCOMPARE(queryText(file, "SELECT count(*) FROM results"), QStringLiteral("20"));
    QCOMPARE(queryText(file, "SELECT count(*) FROM results WHERE run_id NOT IN (SELECT id FROM runs)"),
             QStringLiteral("0"));
}

// Makes main() without creating an application object, so a test that needs one, or its event
// loop, does not fit in here as it is. The class is defined in this source file, so the code that
// moc generates for it has to be included after it.
QTEST_APPLESS_MAIN(TestHistory)
#include "TestHistory.moc"
