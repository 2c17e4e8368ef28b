/*
 * Runs the program as a child process and checks its exit code, its two output streams and the
 * files it leaves behind. A test usually writes a list of directory addresses into one temporary
 * folder, starts the program by way of prepare() and finish(), or with a QProcess of its own when
 * it must send signals or replace streams, and parses the CSV that comes back. The directories are
 * answered by a server process shared by the class, or by slow, scripted or silent servers that a
 * test sets up itself. Unless a test sets its own data folder, the runs share one history file, so
 * tests that count recorded runs remove it first or compare with a count taken before.
 * initTestCase() has to succeed before the others, since it sets that data folder and starts the
 * shared server.
 */
#include "directory-server/DirectoryServerProcess.h"
#include "support/CsvReader.h"
#include "support/ReadOnly.h"
#include "support/ScriptedHttpServer.h"
#include "support/SettingsFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The program run from the command line, as a separate process against the
// loopback directory server, with no display in its environment: what it
// writes, where, and with which exit code, also when a signal stops it or
// its standard streams are gone.
class TestBatchMode : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls the private slots in the order of their declaration. A slot whose name ends in
    // _data fills a table for the test of the same name, which then runs once for each row of it.
    void initTestCase();
    void runWritesTheVerdicts_data();
    void runWritesTheVerdicts();
    void verifyLinksAddsItsColumns_data();
    void verifyLinksAddsItsColumns();
    void exitCodes_data();
    void exitCodes();
    void stopSignalKeepsTheCheckedRows_data();
    void stopSignalKeepsTheCheckedRows();
    void secondSignalEndsAtOnce_data();
    void secondSignalEndsAtOnce();
    void namesInNoEncoding_data();
    void namesInNoEncoding();
    void stalledReader_data();
    void stalledReader();
    void resultsAndChangesInOneFile_data();
    void resultsAndChangesInOneFile();
    void brokenStandardStream_data();
    void brokenStandardStream();
    void settingsFileCannotHoldTheStart_data();
    void settingsFileCannotHoldTheStart();
    void controlsNeverReachTheTerminal();
    void changesAgainstTheDemoDirectories();
    void historyOnlyWhenAsked_data();
    void historyOnlyWhenAsked();
    void retryPasses_data();
    void retryPasses();
    void historyThatCannotBeWrittenCostsOnlyTheRecording();
    void historyFileLeftAsItIs_data();
    void historyFileLeftAsItIs();
    void reportWithAndWithoutHistory_data();
    void reportWithAndWithoutHistory();
    void reportInAnotherOutputsFile_data();
    void reportInAnotherOutputsFile();
    void outputNamingTheHistory_data();
    void outputNamingTheHistory();
    void displayPlatformWithoutDisplay_data();
    void displayPlatformWithoutDisplay();
    void severalDomainsPoliteToEveryHost_data();
    void severalDomainsPoliteToEveryHost();
    void retryAfterAsksThePairOnceMore();
    void stopSignalEndsThePassInOrder();

private:
    // exitCode stays -1, with both streams empty, when the process did not end normally in time.
    // No normal exit gives that value, so a comparison with an expected code then fails.
    struct Outcome {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Sets the environment, the program and the arguments but does not start anything: the caller
    // may still change the environment, the working folder or the child's descriptors before
    // start().
    void prepare(QProcess& process, const QStringList& arguments, const QString& configFolder = {},
                 const QString& platform = {}) const;
    Outcome run(const QStringList& arguments, const QString& configFolder = {}) const;
    // Arguments as bytes, also bytes that are no UTF-8 and that no QString
    // can carry.
    Outcome runWithBytes(const QList<QByteArray>& arguments) const;
    Outcome finish(QProcess& process) const;
    QString writeFile(const QString& name, const QByteArray& bytes);
    static QList<QStringList> rowsOf(const QByteArray& csv);
    static QByteArray fileBytes(const QString& path);
    // The bytes of a regular file, else what kind of file it is: a FIFO is
    // never opened.
    static QByteArray describe(const QString& path);
    // The history file of the runs started here.
    QString historyFile() const { return dir.filePath(QStringLiteral("dane/Trawlik/historia.sqlite")); }
    // Gives -1 when the history cannot be opened or queried, which tells a missing file from a
    // history with 0 runs.
    int recordedRuns() const;
    int recordedRunsOf(const QString& domain) const;

    // The data folder of every run started here: the history goes there.
    static inline QString s_dataHome;

    DirectoryServerProcess server;
    // Holds the lists, outputs, settings and history of the runs, and is removed with its contents
    // when the test object goes.
    QTemporaryDir dir;
};

namespace {

// Anchored at both ends, so that a line with anything before or after the report does not match.
// "Sprawdzono 8 z 8 adresów (100%), Jest: 2, Nie: 2" matches.
const QRegularExpression
    kProgress(QStringLiteral("^Sprawdzono (\\d+) z (\\d+) adresów \\((\\d+)%\\), Jest: \\d+, Nie: \\d+$"));

// Empty parts are skipped, so the newline that ends the text adds no empty entry and last() is the
// last line that was written.
QStringList linesOf(const QByteArray& text) { return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts); }

struct Interrupted {
    bool ended = false; // it showed its progress, took the signal and ended
    QByteArray err; // what it said on standard error
};

// Starts the prepared process, sends it `signal` once it has shown its
// progress, and waits for its end.
Interrupted interruptedOnceProgressShows(QProcess& process, int signal)
{
    // waitForReadyRead() watches the current read channel, which is standard output unless
    // changed. Without this line the loop would wait for results instead of progress.
    process.setReadChannel(QProcess::StandardError);
    process.start();
    Interrupted interrupted;
    while (!interrupted.err.contains("Sprawdzono")) {
        // Also false when the process ends before it shows any progress: the caller then gets
        // ended = false, with the message so far in err.
        if (!process.waitForReadyRead(60000))
            return interrupted;
        interrupted.err += process.readAllStandardError();
    }
    // The wait is made only if the signal could be sent. True says that the process ended, not
    // how: callers check the exit status and the code themselves.
    interrupted.ended = ::kill(static_cast<pid_t>(process.processId()), signal) == 0 && process.waitForFinished(60000);
    // Collects what came after the signal, such as the closing summary that the callers compare
    // with the rows.
    interrupted.err += process.readAllStandardError();
    return interrupted;
}

} // namespace

// A failure here makes QtTest skip the other tests. The data folder is set before any run because
// prepare() hands s_dataHome to the child as it stands.
void TestBatchMode::initTestCase()
{
    QVERIFY(dir.isValid());
    s_dataHome = dir.filePath(QStringLiteral("dane"));
    QVERIFY(server.Start());
}

// The settings of the program go into `configFolder`, by default one of the
// test's own, never the user's.
void TestBatchMode::prepare(QProcess& process, const QStringList& arguments, const QString& configFolder,
                            const QString& platform) const
{
    // Starts from the environment of the test, so that PATH, locale and the rest stay usable, and
    // then changes only the variables below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Dropped so that the child has no display even when the test is started from a desktop
    // session. QT_QPA_PLATFORM comes back just below if a test asks for one.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       configFolder.isEmpty() ? dir.filePath(QStringLiteral("config")) : configFolder);
    // historyFile() builds its path from the same folder, "dane" in the test's folder. The two
    // must change together, or the tests would look for the history in the wrong place.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), s_dataHome);
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(TRAWLIK_EXECUTABLE));
    process.setArguments(arguments);
}

// For tests that need only the end of a run. Those that signal the program, replace its streams or
// add to its environment keep a QProcess of their own and call prepare() directly.
TestBatchMode::Outcome TestBatchMode::run(const QStringList& arguments, const QString& configFolder) const
{
    QProcess process;
    prepare(process, arguments, configFolder);
    process.start();
    return finish(process);
}

// A shell makes each argument from printf's escapes and starts the program
// with them.
TestBatchMode::Outcome TestBatchMode::runWithBytes(const QList<QByteArray>& arguments) const
{
    // $0 is the argument that follows the script, here the path of the program. exec puts the
    // program in the shell's place, so the exit status that finish() sees is the program's own.
    QString script = QStringLiteral("exec \"$0\"");
    QStringList shellArguments {QStringLiteral("-c"), QString(), QStringLiteral(TRAWLIK_EXECUTABLE)};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Adds one quoted word for each argument: for index 1 it is "$(printf %b "${2}")". The
        // braces matter from the tenth argument on, as $10 would be read as $1 followed by a 0.
        // Command substitution drops newlines at the end, so an argument must not end in one.
        script += QStringLiteral(" \"$(printf %b \"${%1}\")\"").arg(i + 1);
        QString escaped;
        for (const char c : arguments[i]) {
            const auto byte = static_cast<unsigned char>(c);
            // Printable ASCII goes in as it is, except the backslash, which %b would take for the
            // start of an escape. Other bytes become \0 and three octal digits: 0xFF gives \0377.
            // With a fixed three digits, a digit that follows in the argument is not drawn into
            // the escape.
            if (byte >= 0x20 && byte < 0x7F && byte != '\\')
                escaped += QLatin1Char(c);
            else
                escaped += QStringLiteral("\\0%1").arg(byte, 3, 8, QLatin1Char('0'));
        }
        shellArguments << escaped;
    }
    // The place after -c was held empty until the loop had added a word for each argument.
    shellArguments[1] = script;
    QProcess process;
    prepare(process, {});
    // prepare() was called for its environment; the program and the arguments it set give way to
    // the shell and its script.
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(shellArguments);
    process.start();
    return finish(process);
}

// Expects a process that was started, and gives it two minutes to end. A timeout or a death by
// signal returns the default Outcome, so the caller's check of the exit code fails instead of
// looking at half a run.
TestBatchMode::Outcome TestBatchMode::finish(QProcess& process) const
{
    Outcome outcome;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// Replaces a file of that name in the test's folder and returns its full path, ready to be used as
// an argument. If the file cannot be opened or written, qFatal() ends the whole test program,
// because a helper that returns a path cannot fail a single test.
QString TestBatchMode::writeFile(const QString& name, const QByteArray& bytes)
{
    QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Returns the data rows without the header. Bytes that do not parse, or that start with other
// columns, give one row with the text "not a results file": the caller's check of the row count or
// of a field then fails and shows why.
QList<QStringList> TestBatchMode::rowsOf(const QByteArray& csv)
{
    const auto records = testsupport::ReadCsv(csv);
    // --verify-links adds its columns after the others.
    if (!records || records->isEmpty()
        || records->constFirst().mid(0, testsupport::kResultsHeader.size()) != testsupport::kResultsHeader)
        return {{"not a results file"}};
    return records->mid(1);
}

// The rows differ in where the results go, and the last one in the form of the list. The same
// eight result rows are expected from all of them.
void TestBatchMode::runWritesTheVerdicts_data()
{
    QTest::addColumn<bool>("orbisk");
    QTest::addColumn<QStringList>("csvArguments"); // "%1": a file in the test's folder

    QTest::newRow("into a file") << false << QStringList {"--csv", "%1"};
    QTest::newRow("standard output by -") << false << QStringList {"--csv", "-"};
    QTest::newRow("standard output by default") << false << QStringList {};
    // Standard output is a pipe here: its /proc link names no file.
    QTest::newRow("standard output by /dev/stdout") << false << QStringList {"--csv", "/dev/stdout"};
    QTest::newRow("Orbisk export") << true << QStringList {"--csv", "%1"};
}

// Mixes four directories that give a verdict with four that fail: an HTTP error, a reset
// connection, an https address and a refused connection. A failure costs its own row only: the run
// still ends with 0, and the rows keep the order of the list although three workers share them.
void TestBatchMode::runWritesTheVerdicts()
{
    QFETCH(bool, orbisk);
    QFETCH(QStringList, csvArguments);

    struct Expected {
        QByteArray address;
        QString status;
        QString verdict;
    };
    const QString ok = QStringLiteral("HTTP/1.1 200 OK");
    const testsupport::RefusingPort refusing;
    const QList<Expected> expected {
        {server.Address("jest-firmy"), ok, "Jest"},
        {server.Address("nie-pomorze"), ok, "Nie"},
        {server.Address("katalog3"), ok, "Jest"},
        {server.Address("katalog1"), ok, "Nie"},
        {server.Address("blad-404"), "HTTP/1.1 404 Not Found", "'---"},
        {server.Address("blad-reset"), "Socket Error # 104\r\nConnection reset by peer.", "'---"},
        {server.Address("blad-https"), "IOHandler value is not valid", "'---"},
        {QByteArray::fromStdString(refusing.Url("/katalog")), "Socket Error # 111\r\nConnection refused.", "'---"},
    };
    QByteArray list;
    for (const Expected& row : expected)
        list += orbisk ? row.address.mid(int(strlen("http://"))) + "\tSEOKatalog\n" : row.address + "/\n";
    // The name of the data row is part of the file name, so a file left by an earlier row cannot
    // pass for this row's results.
    const QString csvFile = dir.filePath(QStringLiteral("wyniki-%1.csv").arg(QTest::currentDataTag()));
    csvArguments.replaceInStrings(QStringLiteral("%1"), csvFile);
    QStringList arguments {"--domain", "moja-firma.pl", "--list", writeFile("lista.txt", list), "--workers", "3"};
    if (orbisk)
        arguments << "--orbisk";

    const Outcome outcome = run(arguments + csvArguments);

    QCOMPARE(outcome.exitCode, 0);
    // The path stands in the arguments only where the row had a "%1" to replace. In the other rows
    // the results are expected on standard output.
    const bool toFile = csvArguments.contains(csvFile);
    QByteArray csv = outcome.out;
    if (toFile) {
        // With the results in a file, standard output must stay empty: progress and the summary
        // belong to standard error.
        QVERIFY(outcome.out.isEmpty());
        QFile file(csvFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        csv = file.readAll();
    }
    const QList<QStringList> rows = rowsOf(csv);
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList& fields = rows[i];
        const Expected& row = expected[i];
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[0], QString::fromLatin1(row.address));
        QCOMPARE(fields[1], row.status);
        // The time of the check is not known beforehand, so the field is checked by itself rather
        // than compared with a value.
        QVERIFY2(testsupport::IsShownTime(fields[2]), qPrintable(fields[2]));
        // A failed row holds '---, apostrophe included, and counts as neither Jest nor Nie. The
        // summary below therefore says 8 checked, 2 Jest and 2 Nie, which leaves the 4 failures.
        QCOMPARE(fields[3], row.verdict);
        if (row.verdict == "Jest")
            QVERIFY2(fields[4].startsWith(QString::fromLatin1(row.address + "/wpis/")), qPrintable(fields[4]));
        else
            QCOMPARE(fields[4], QString());
    }

    // A pipe is no terminal: progress comes as whole lines, one at most for
    // every tenth of the run, the last one for the whole list.
    QStringList progress = linesOf(outcome.err);
    // takeLast() removes the closing line, so that what is left in the list has to be progress
    // lines and nothing else.
    QCOMPARE(progress.takeLast(), QStringLiteral("Zakończono: sprawdzono 8 z 8 adresów, Jest: 2, Nie: 2."));
    QVERIFY(!progress.isEmpty() && progress.size() <= 10);
    for (const QString& line : progress)
        QVERIFY2(kProgress.match(line).hasMatch(), qPrintable(line));
    QCOMPARE(progress.last(), QStringLiteral("Sprawdzono 8 z 8 adresów (100%), Jest: 2, Nie: 2"));
}

void TestBatchMode::verifyLinksAddsItsColumns_data()
{
    QTest::addColumn<bool>("verifyLinks");
    QTest::newRow("without --verify-links: the columns as ever") << false;
    QTest::newRow("--verify-links") << true;
}

// Runs one list with and without the option. The verdicts must be the same both times; the option
// only adds three columns after the five usual ones and fills them from the page of the entry.
void TestBatchMode::verifyLinksAddsItsColumns()
{
    QFETCH(bool, verifyLinks);
    // Per row: the directory, then the verdict and the link's outcome with
    // the option.
    const QList<QStringList> expected {
        {"wpis-dofollow", "Jest", "Link dofollow"},
        {"wpis-nofollow", "Jest", "Link nofollow"},
        {"wpis-noindex-naglowek", "Jest", "Link dofollow, noindex"},
        {"wpis-robots-txt", "Jest", "Link dofollow, zablokowana w robots.txt"},
        {"wpis-inny-port", "Jest", "Strona wpisu poza katalogiem"},
        {"nie-pomorze", "Nie", ""},
    };
    QByteArray list;
    for (const QStringList& row : expected)
        list += server.Address(row[0].toLatin1()) + "/\n";
    QStringList arguments {"--domain", "moja-firma.pl", "--list", writeFile("lista.txt", list), "--workers", "2"};
    if (verifyLinks)
        arguments << "--verify-links";

    const Outcome outcome = run(arguments);

    QCOMPARE(outcome.exitCode, 0);
    // The header ends at the first CRLF, which is how the CSV ends its lines.
    const QByteArray header = outcome.out.left(outcome.out.indexOf("\r\n"));
    // Compared with the flag itself, so the row without the option also shows that the extra names
    // are absent.
    QCOMPARE(header.endsWith(";Link na stronie wpisu;Tekst linku;Adres linku"), verifyLinks);
    const QList<QStringList> rows = rowsOf(outcome.out);
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList& fields = rows[i];
        // Five usual columns and three for the link make eight. Fields 5 to 7, the outcome, the
        // text and the address of the link, exist only with the option, hence the early continue
        // below.
        QCOMPARE(fields.size(), verifyLinks ? 8 : 5);
        QCOMPARE(fields[3], expected[i][1]);
        if (!verifyLinks)
            continue;
        // The row with the verdict Nie is expected to have an empty outcome: the columns are added
        // to it too, with nothing in them.
        QCOMPARE(fields[5], expected[i][2]);
        // The text and the address of a link that counted.
        if (fields[5].startsWith(QStringLiteral("Link dofollow")))
            QVERIFY2(!fields[6].isEmpty() && fields[7].contains(QStringLiteral("moja-firma.pl")),
                     qPrintable(fields.join('|')));
    }
}

// The codes fall into three groups: 0 for the help, 1 when the list cannot be read or holds no
// address, and 2 when the call itself is wrong, which includes an output that cannot be written.
void TestBatchMode::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%1": the test's folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // what standard output begins with
    QTest::addColumn<QString>("err"); // what standard error holds

    const QStringList domain {"--domain", "moja-firma.pl"};
    // A call that is complete and right. The rows that start from it add the one thing that is
    // wrong, so the message can come from nothing else.
    const QStringList list = domain + QStringList {"--list", "%1/lista.txt"};
    QTest::newRow("help") << QStringList {"--help"} << 0 << "Użycie:"
                          << "";
    QTest::newRow("list missing") << domain + QStringList {"--list", "%1/brak.txt"} << 1 << ""
                                  << "Trawlik: nie można wczytać listy. Cannot open file \"%1/brak.txt\".";
    QTest::newRow("list is a folder") << domain + QStringList {"--list", "%1"} << 1 << ""
                                      << "Trawlik: nie można wczytać listy. Cannot open file \"%1\".";
    QTest::newRow("list without addresses") << domain + QStringList {"--list", "%1/pusta.txt"} << 1 << ""
                                            << "Trawlik: lista \"%1/pusta.txt\" nie zawiera adresów katalogów.";
    QTest::newRow("list option missing") << domain << 2 << ""
                                         << "Trawlik: brak opcji --list: podaj plik z adresami katalogów\n\nUżycie:";
    QTest::newRow("unknown option") << list + QStringList {"--szybko"} << 2 << ""
                                    << "Trawlik: nieznana opcja --szybko\n\nUżycie:";
    QTest::newRow("workers not a number") << list + QStringList {"--workers", "dużo"} << 2 << ""
                                          << "Trawlik: --workers: liczba wątków";
    QTest::newRow("results into a missing folder") << list + QStringList {"--csv", "%1/brak/wyniki.csv"} << 2 << ""
                                                   << "Trawlik: Nie można zapisać pliku \"%1/brak/wyniki.csv\".";
    // Results written over the list would destroy the input. exitCodes() compares the bytes of the
    // list after the run, besides the message expected here.
    QTest::newRow("results into the list") << list + QStringList {"--csv", "%1/lista.txt"} << 2 << ""
                                           << "Trawlik: Nie można zapisać pliku \"%1/lista.txt\". To jest sprawdzana "
                                              "lista adresów.\n";
    QTest::newRow("results into a folder") << list + QStringList {"--csv", "%1"} << 2 << ""
                                           << "Trawlik: Nie można zapisać pliku \"%1\". Is a directory.\n";
    // Opening a FIFO for writing normally blocks until a reader comes. The run has to report the
    // missing reader instead of hanging.
    QTest::newRow("results into a FIFO that no one reads")
        << list + QStringList {"--csv", "%1/kolejka"} << 2 << ""
        << "Trawlik: Nie można zapisać pliku \"%1/kolejka\". Żaden proces nie czyta z kolejki FIFO.\n";
    QTest::newRow("report into a missing folder") << list + QStringList {"--report", "%1/brak/raport.pdf"} << 2 << ""
                                                  << "Trawlik: Nie można zapisać pliku \"%1/brak/raport.pdf\".";
    QTest::newRow("report into the list") << list + QStringList {"--report", "%1/lista.txt"} << 2 << ""
                                          << "Trawlik: Nie można zapisać pliku \"%1/lista.txt\". To jest sprawdzana "
                                             "lista adresów.\n";
    QTest::newRow("report to standard output")
        << list + QStringList {"--report", "-"} << 2 << ""
        << "Trawlik: --report: raport PDF trzeba zapisać do pliku, nie na standardowe wyjście";
    QTest::newRow("controls in a file name") << domain + QStringList {"--list", "%1/\x1b]0;x\x07\x1b[2J.txt"} << 1 << ""
                                             << "Cannot open file \"%1/?]0;x??[2J.txt\".";
}

// Each row meets the same folder: a list with one address, a list with blanks only and a FIFO that
// no process reads. Nothing here creates "brak" or "brak.txt", which the rows about missing files
// and folders rely on.
void TestBatchMode::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const QByteArray listBytes = server.Address("katalog1") + "/\n";
    writeFile("lista.txt", listBytes);
    // A file that can be read but has only blank lines, so the failure is about its content and
    // not about opening it.
    writeFile("pusta.txt", "\n  \n");
    const QString fifo = dir.filePath(QStringLiteral("kolejka"));
    // The FIFO stays from one row to the next, and mkfifo() fails on a name that exists, so it is
    // made only once.
    QVERIFY(QFileInfo::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    arguments.replaceInStrings(QStringLiteral("%1"), dir.path());

    const Outcome outcome = run(arguments);

    // Whatever the run did, the list and the FIFO are as they were.
    QFile listFile(dir.filePath(QStringLiteral("lista.txt")));
    QVERIFY(listFile.open(QIODevice::ReadOnly));
    QCOMPARE(listFile.readAll(), listBytes);
    struct stat status { };
    // lstat() does not open the file, so a FIFO without a writer cannot block the test, and a
    // regular file put in its place would be noticed.
    QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &status) == 0 && S_ISFIFO(status.st_mode));

    QCOMPARE(outcome.exitCode, exitCode);
    // An empty expectation asks for an empty stream. It needs its own branch, since every text
    // begins with and contains the empty string. The same goes for standard error below.
    if (out.isEmpty())
        QVERIFY2(outcome.out.isEmpty(), outcome.out.constData());
    else
        QVERIFY2(QString::fromUtf8(outcome.out).startsWith(out), outcome.out.constData());
    if (err.isEmpty())
        QVERIFY2(outcome.err.isEmpty(), outcome.err.constData());
    else
        QVERIFY2(QString::fromUtf8(outcome.err).contains(err.replace(QStringLiteral("%1"), dir.path())),
                 outcome.err.constData());
}

// SIGINT (Ctrl+C), SIGTERM and SIGHUP end the run as Stop does: the rows
// checked by then are written, and the exit code tells the signal.
void TestBatchMode::stopSignalKeepsTheCheckedRows_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    // The codes follow the shell's convention of 128 plus the number of the signal: SIGINT is 2
    // and gives 130, SIGTERM is 15 and gives 143, SIGHUP is 1 and gives 129.
    QTest::newRow("SIGINT") << SIGINT << 130;
    QTest::newRow("SIGTERM") << SIGTERM << 143;
    QTest::newRow("SIGHUP") << SIGHUP << 129;
}

// Interrupts a long run in its middle and compares three things with each other: the rows in the
// file, the first part of the list, and the count that the last line on standard error gives.
void TestBatchMode::stopSignalKeepsTheCheckedRows()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    // Every answer waits, so that the run is still far from its end when
    // the first tenth is reported.
    DirectoryServerProcess slowServer;
    // At 150 ms an answer and two workers, 100 rows take at least 7.5 s (100 x 0.15 / 2), while
    // the tenth row can be there after about 0.75 s. That leaves time for the signal to arrive in
    // mid-run.
    QVERIFY(slowServer.Start({"--latency-ms", "150"}));
    constexpr int kRows = 100;
    QByteArray list;
    QStringList addresses;
    for (int i = 0; i < kRows; ++i) {
        const QByteArray address = slowServer.Address("katalog" + QByteArray::number(i));
        list += address + "/\n";
        addresses << QString::fromLatin1(address);
    }
    const QString csvFile = dir.filePath(QStringLiteral("przerwane-%1.csv").arg(signal));

    QProcess process;
    prepare(process,
            {"--domain", "moja-firma.pl", "--list", writeFile("dluga.txt", list), "--workers", "2", "--csv", csvFile});
    const auto [ended, err] = interruptedOnceProgressShows(process, signal);
    QVERIFY2(ended, err.constData());

    // NormalExit shows that the program caught the signal and ended by itself. Had the signal
    // killed it, Qt would report CrashExit and the code would not be 128 plus its number.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QFile file(csvFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = rowsOf(file.readAll());
    // Workers claim rows in order and finish every row they hold: the file
    // holds the first rows of the list, each with its verdict, and no more.
    QVERIFY2(rows.size() >= kRows / 10 && rows.size() < kRows, qPrintable(QString::number(rows.size())));
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].value(0), addresses[i]);
        QCOMPARE(rows[i].value(1), QStringLiteral("HTTP/1.1 200 OK"));
        QVERIFY2(testsupport::IsShownTime(rows[i].value(2)), qPrintable(rows[i].value(2)));
        // Either verdict will do, but '--- would mean that a row was cut off in mid-check and
        // written all the same.
        QVERIFY2(rows[i].value(3) == "Jest" || rows[i].value(3) == "Nie", qPrintable(rows[i].value(3)));
    }
    const QStringList lines = linesOf(err);
    QVERIFY2(lines.contains(QStringLiteral("Przerwano: wątki kończą sprawdzane adresy...")), err.constData());
    // The number in the summary must be the number of rows in the file, whatever it came to in
    // this run.
    QVERIFY2(
        lines.last().startsWith(QStringLiteral("Przerwano: sprawdzono %1 z %2 adresów").arg(rows.size()).arg(kRows)),
        err.constData());
}

// The first signal waits for the rows in hand, which here never answer; the
// second ends the program at once, by that signal, as SIGKILL does alone.
// Either way the results are not written, and nothing is left beside them.
void TestBatchMode::secondSignalEndsAtOnce_data()
{
    QTest::addColumn<int>("first"); // 0: none
    QTest::addColumn<int>("second");
    QTest::newRow("SIGTERM, then SIGINT") << int(SIGTERM) << int(SIGINT);
    QTest::newRow("SIGTERM twice") << int(SIGTERM) << int(SIGTERM);
    QTest::newRow("SIGKILL") << 0 << int(SIGKILL);
}

// Of ten rows the first gets an answer, which is a tenth of the run and brings a progress line.
// The other nine go to a port that stays silent and keep both workers waiting, so the run cannot
// end by itself while the signals are sent.
void TestBatchMode::secondSignalEndsAtOnce()
{
    QFETCH(int, first);
    QFETCH(int, second);
    const testsupport::UnansweredPort silent;
    QByteArray list = server.Address("katalog1") + "/\n";
    for (int i = 0; i < 9; ++i)
        list += QByteArray::fromStdString(silent.Url("/k" + std::to_string(i))) + "/\n";
    // The second signal differs from row to row, so each row gets a folder of its own. The last
    // check relies on it being empty before the run.
    const QString folder = dir.filePath(QStringLiteral("cicha-%1").arg(second));
    QVERIFY(QDir().mkpath(folder));
    QProcess process;
    prepare(process, {"--domain", "moja-firma.pl", "--list", writeFile("cicha.txt", list), "--workers", "2", "--csv",
                      folder + QStringLiteral("/cicha.csv")});
    process.setReadChannel(QProcess::StandardError);
    process.start();
    QByteArray err;
    // err grows over the calls, so a text that came along with an earlier read is found at once.
    // False means that the process ended or wrote nothing for a minute.
    const auto waitFor = [&](const QByteArray& text) {
        while (!err.contains(text)) {
            if (!process.waitForReadyRead(60000))
                return false;
            err += process.readAllStandardError();
        }
        return true;
    };
    // The first row has answered: the run is under way.
    QVERIFY2(waitFor("Sprawdzono"), err.constData());
    if (first != 0) {
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), first), 0);
        // The second signal is sent only after the program has answered the first. Two signals of
        // the same kind in quick succession can be merged by the system while the first is
        // pending, and SIGTERM twice would then arrive as one.
        QVERIFY2(waitFor("Przerwano: wątki kończą sprawdzane adresy..."), err.constData());
    }
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), second), 0);
    QVERIFY(process.waitForFinished(60000));
    // CrashExit is Qt's word for an end by a signal, and exitCode() then holds the number of that
    // signal, not 128 plus the number.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), second);
    // Hidden and system entries are listed as well, so a temporary file under a name with a
    // leading dot would also show up here.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

// Names are the bytes given, also when they are no text in the system's
// encoding: the list is read, and the results and changes land under them.
void TestBatchMode::namesInNoEncoding_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("results");
    QTest::addColumn<QByteArray>("changes");
    QTest::newRow("list") << QByteArray("lista\xff.txt") << QByteArray("wyniki.csv") << QByteArray("zmiany.csv");
    QTest::newRow("results and changes") << QByteArray("lista.txt") << QByteArray("wyniki\xff\xfe.csv")
                                         << QByteArray("zmiany\xc3.csv");
}

// Creates the list, passes the names and reads the outputs back as plain bytes, through system
// calls and runWithBytes(). A QString on the way would change a byte such as 0xFF, and the test
// would then look at another name than the program did.
void TestBatchMode::namesInNoEncoding()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, results);
    QFETCH(QByteArray, changes);
    // The folder has an ordinary name, with hyphens for the blanks of the row's name, so Qt can
    // create it. Only the file names inside it carry the odd bytes.
    const QByteArray folder
        = QFile::encodeName(dir.filePath(QStringLiteral("bajty-%1").arg(QTest::currentDataTag()).replace(' ', '-')));
    QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
    const QByteArray listFile = folder + '/' + list;
    const QByteArray listBytes = server.Address("katalog1") + "/\n";
    const int fd = ::open(listFile.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, listBytes.constData(), size_t(listBytes.size())), ssize_t(listBytes.size()));
    ::close(fd);
    const QByteArray csvFile = folder + '/' + results;
    const QByteArray changesFile = folder + '/' + changes;
    // Qt can neither list nor remove these names: the test does.
    struct Removal {
        QList<QByteArray> names;
        // Runs also when a check further down fails and returns early, so the names do not stay
        // behind in the temporary folder. For a file that was never created unlink() fails, and
        // that is ignored.
        ~Removal()
        {
            for (const QByteArray& name : names)
                ::unlink(name.constData());
        }
    } removal {{listFile, csvFile, changesFile}};

    const Outcome outcome = runWithBytes(
        {"--domain", "moja-firma.pl", "--list", listFile, "--csv", csvFile, "--changes", changesFile, "--no-history"});

    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
    QByteArray csv;
    QByteArray changesCsv;
    // Pairs each path with the buffer that takes its bytes, so that one loop reads both outputs.
    for (auto [name, bytes] : {std::pair {&csvFile, &csv}, std::pair {&changesFile, &changesCsv}}) {
        const int file = ::open(name->constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY2(file >= 0, name->constData());
        char buffer[4096];
        // read() gives 0 at the end of the file and -1 on an error, and both end the loop. A
        // failed read therefore shows as missing content in the checks that follow.
        for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
            bytes->append(buffer, n);
        ::close(file);
    }
    const QList<QStringList> rows = rowsOf(csv);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(0), QString::fromLatin1(server.Address("katalog1")));
    // The three bytes EF BB BF are the UTF-8 byte order mark, which stands before the first column
    // name.
    QVERIFY2(changesCsv.startsWith("\xEF\xBB\xBFSprawdzany adres;"), changesCsv.constData());
    // The list, the results and the changes, and nothing by another name.
    QList<QByteArray> names;
    if (DIR* entries = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(entries))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << folder + '/' + entry->d_name;
        ::closedir(entries);
    }
    // readdir() promises no order, so the names found and the names expected are both sorted
    // before they are compared.
    std::sort(names.begin(), names.end());
    QList<QByteArray> expected {listFile, csvFile, changesFile};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(names, expected);
}

// A reader that takes nothing, of standard output or of a FIFO, fails the
// write with exit code 3 once the time without a byte taken is up: 30 s,
// shortened here through the program's environment.
void TestBatchMode::stalledReader_data()
{
    QTest::addColumn<bool>("toFifo");
    QTest::newRow("standard output") << false;
    QTest::newRow("FIFO") << true;
}

// Fills a pipe or a FIFO to the brim before the run, so that the program finds no room for its
// very first byte. The time set below, 300 ms, comes back in the expected message as 0.3 s.
void TestBatchMode::stalledReader()
{
    QFETCH(bool, toFifo);
    const QString fifo = dir.filePath(QStringLiteral("zatkana-kolejka"));
    QFile::remove(fifo);
    int fds[2] = {-1, -1};
    if (toFifo) {
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The reading end comes first: a non-blocking open for writing fails while a FIFO has no
        // reader, whereas a non-blocking open for reading succeeds at once.
        fds[0] = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        fds[1] = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    } else {
        // Close-on-exec keeps both ends out of the program. It gets the writing end only as its
        // standard output, through dup2() further down, whose copy does not carry that flag.
        QCOMPARE(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    }
    QVERIFY(fds[0] >= 0 && fds[1] >= 0);
    // Full before the program starts, and never read.
    const QByteArray block(4096, 'x');
    // On a non-blocking descriptor a write of up to PIPE_BUF bytes, 4096 on Linux, goes in whole
    // or fails with EAGAIN. The loop thus ends when no further block fits; on a blocking
    // descriptor it would hang here.
    while (::write(fds[1], block.constData(), size_t(block.size())) > 0) { }
    QCOMPARE(errno, EAGAIN);
    // O_NONBLOCK belongs to the open pipe and is shared by all copies of the descriptor. It is
    // cleared so that the program gets an ordinary, blocking standard output, as from a shell.
    QCOMPARE(::fcntl(fds[1], F_SETFL, 0), 0);
    // With -1 the child keeps the standard output that Qt gave it: in the FIFO row the program
    // opens the FIFO by its name.
    const int writer = toFifo ? -1 : fds[1];

    QProcess process;
    prepare(process,
            {"--domain", "moja-firma.pl", "--list", writeFile("zatkana.txt", server.Address("katalog1") + "/\n"),
             "--csv", toFifo ? fifo : QStringLiteral("-")});
    // Read back from the process and extended, because a fresh environment would lose the folders
    // that prepare() has set.
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert(QStringLiteral("TRAWLIK_STALLED_WRITE_MS"), QStringLiteral("300"));
    process.setProcessEnvironment(environment);
    // Runs in the child after Qt has connected its own pipes and before the program is loaded, so
    // the full pipe takes the place of Qt's. Between fork and exec only simple system calls such
    // as dup2() are allowed.
    process.setChildProcessModifier([writer] {
        if (writer >= 0)
            ::dup2(writer, STDOUT_FILENO);
    });
    process.start();
    const bool finished = process.waitForFinished(60000);
    // The reading end had to stay open until now. With no reader left, the write would fail with a
    // broken pipe at once instead of stalling until the time is up.
    for (const int fd : fds)
        ::close(fd);
    QVERIFY(finished);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 3);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    const QString start = toFifo ? QStringLiteral("Nie można zapisać pliku \"%1\".").arg(fifo)
                                 : QStringLiteral("Nie można zapisać wyników na standardowe wyjście.");
    QVERIFY2(err.contains(start + QStringLiteral(" Nic nie odczytano przez 0.3 s.")), qPrintable(err));
}

// Results and changes by one name, or by two names of one file, or both on
// standard output: a wrong call, told before the run, that writes nothing.
void TestBatchMode::resultsAndChangesInOneFile_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%1": a folder of the row's own
    QTest::addColumn<bool>("earlier"); // %1/wyniki.csv stands before the run

    // With no earlier file there is nothing on disk whose identity could be compared; the match
    // has to be found by the path.
    QTest::newRow("one name") << QStringList {"--csv", "%1/wyniki.csv", "--changes", "%1/wyniki.csv"} << false;
    QTest::newRow("one name of an earlier file")
        << QStringList {"--csv", "%1/wyniki.csv", "--changes", "%1/wyniki.csv"} << true;
    QTest::newRow("another spelling") << QStringList {"--csv", "%1/wyniki.csv", "--changes", "%1/./wyniki.csv"}
                                      << false;
    QTest::newRow("symbolic link") << QStringList {"--csv", "%1/wyniki.csv", "--changes", "%1/dowiazanie.csv"} << true;
    // The link points to a file that does not exist yet. Writing through it would create the very
    // file that --changes names.
    QTest::newRow("symbolic link to a new file")
        << QStringList {"--csv", "%1/dowiazanie.csv", "--changes", "%1/wyniki.csv"} << false;
    // Two directory entries for one file: neither path shows that they are the same. The row needs
    // the earlier file, since a hard link can only be made to something that exists.
    QTest::newRow("hard link") << QStringList {"--csv", "%1/twarde.csv", "--changes", "%1/wyniki.csv"} << true;
}

// The rows name the two outputs in different ways, and each must be refused with code 2. The
// listing of the folder and the bytes of the results file are taken before and after, so that a
// truncated or newly created file is noticed.
void TestBatchMode::resultsAndChangesInOneFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, earlier);
    const QString folder = dir.filePath(QStringLiteral("jeden-plik-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString results = folder + QStringLiteral("/wyniki.csv");
    if (earlier) {
        QFile file(results);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("wcześniejsze\r\n") > 0);
        file.close();
        QCOMPARE(::link(QFile::encodeName(results).constData(),
                        QFile::encodeName(folder + QStringLiteral("/twarde.csv")).constData()),
                 0);
    }
    // The relative target is looked up in the folder of the link. The link is made in every row,
    // also where wyniki.csv is not there and it leads to nothing.
    QCOMPARE(::symlink("wyniki.csv", QFile::encodeName(folder + QStringLiteral("/dowiazanie.csv")).constData()), 0);
    // Taken after the links are made, so that only what the run itself adds or removes makes a
    // difference.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    arguments.replaceInStrings(QStringLiteral("%1"), folder);

    const Outcome outcome = run(QStringList {"--domain", "moja-firma.pl", "--list",
                                             writeFile("jeden-plik.txt", server.Address("katalog1") + "/\n")}
                                + arguments);

    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(outcome.out.isEmpty(), outcome.out.constData());
    QVERIFY2(outcome.err.startsWith("Trawlik: --csv i --changes wskazują "), outcome.err.constData());
    // The list itself is fine and its directory would answer, so the missing progress shows that
    // the call was refused before any address was asked.
    QVERIFY2(!outcome.err.contains("Sprawdzono"), outcome.err.constData());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QCOMPARE(fileBytes(results), earlier ? QByteArray("wcześniejsze\r\n") : QByteArray("<none>"));
}

// A standard stream that is closed, or a pipe whose reader has gone (as in
// `Trawlik … 2>&1 | head -1`): the write fails, the program does not die of
// SIGPIPE, the results file is still written, and the exit code tells it.
void TestBatchMode::brokenStandardStream_data()
{
    QTest::addColumn<QList<int>>("streams"); // the file descriptors that break
    QTest::addColumn<bool>("closed"); // closed, or a pipe whose reader has gone
    QTest::addColumn<bool>("toFile"); // results into a file, or standard output
    QTest::addColumn<int>("exitCode");

    const QList<int> out {STDOUT_FILENO};
    const QList<int> err {STDERR_FILENO};
    const QList<int> both {STDOUT_FILENO, STDERR_FILENO};
    // Code 3 stands for output that was lost: in the rows that expect it, messages or results had
    // to go to a stream that no longer took them.
    QTest::newRow("error to a pipe without reader") << err << false << true << 3;
    QTest::newRow("error closed") << err << true << true << 3;
    QTest::newRow("2>&1 into a pipe without reader, results into a file") << both << false << true << 3;
    QTest::newRow("2>&1 into a pipe without reader, results to it") << both << false << false << 3;
    QTest::newRow("output to a pipe without reader, results to it") << out << false << false << 3;
    QTest::newRow("output closed, results to it") << out << true << false << 3;
    // The one row with code 0: with the results in a file nothing has to go to standard output, so
    // a closed one costs nothing.
    QTest::newRow("output closed, results into a file") << out << true << true << 0;
}

// Breaks the streams inside the child just before the program is loaded, so the test's own streams
// stay whole. Where a row closes a stream no pipe is made, and the descriptors keep their -1.
void TestBatchMode::brokenStandardStream()
{
    QFETCH(QList<int>, streams);
    QFETCH(bool, closed);
    QFETCH(bool, toFile);
    QFETCH(int, exitCode);

    const QList<QByteArray> addresses {server.Address("jest-firmy"), server.Address("nie-pomorze"),
                                       server.Address("katalog1")};
    QByteArray list;
    for (const QByteArray& address : addresses)
        list += address + "/\n";
    const QString csvFile = dir.filePath(QStringLiteral("strumien-%1.csv").arg(QTest::currentDataTag()));
    QFile::remove(csvFile);
    int fds[2] = {-1, -1};
    if (!closed) {
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]); // the reader is gone before the program starts
    }
    // Stays -1 when the row closes the streams. The child modifier reads it as the sign to close
    // instead of connecting the pipe.
    const int writer = fds[1];

    QProcess process;
    prepare(process, {"--domain", "moja-firma.pl", "--list", writeFile("trzy.txt", list), "--workers", "2", "--csv",
                      toFile ? csvFile : QStringLiteral("-")});
    // dup2() puts the same writing end on each of the streams in the row, as the shell's 2>&1
    // does. The copies lose the close-on-exec flag that the original has, so they survive the
    // start of the program. Both values are captured by copy for the child.
    process.setChildProcessModifier([streams, writer] {
        for (const int fd : streams) {
            if (writer >= 0)
                ::dup2(writer, fd);
            else
                ::close(fd);
        }
    });
    process.start();
    const bool finished = process.waitForFinished(120000);
    if (writer >= 0)
        ::close(writer);
    QVERIFY(finished);
    // A death by SIGPIPE, which is what that signal does to a process by default, would show as
    // CrashExit here.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // The message can be checked only where standard error still works and the results went to the
    // broken standard output, which is the case in two of the rows.
    if (!streams.contains(STDERR_FILENO) && !toFile) {
        QVERIFY2(process.readAllStandardError().contains("Nie można zapisać wyników na standardowe wyjście."),
                 "no word of the failed write");
    }
    // The file has to be complete also where the exit code is 3: losing the messages must not cost
    // the results.
    if (toFile) {
        QFile file(csvFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> rows = rowsOf(file.readAll());
        QCOMPARE(rows.size(), addresses.size());
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].value(0), QString::fromLatin1(addresses[i]));
    }
}

// A settings file that could hold the start is not read, nor rewritten:
// the run goes as ever, with a note on standard error.
void TestBatchMode::settingsFileCannotHoldTheStart_data()
{
    QTest::addColumn<SettingsKind>("kind");
    QTest::addColumn<bool>("noted");
    QTest::newRow("FIFO without a writer") << SettingsKind::Fifo << true;
    QTest::newRow("64 KiB and a byte") << SettingsKind::JustTooLarge << true;
    QTest::newRow("sparse, 3 GiB") << SettingsKind::SparseGigabytes << true;
    QTest::newRow("directory") << SettingsKind::Directory << true;
    // The counterpart of the row with one byte more: a file right at the limit is read as usual
    // and brings no note.
    QTest::newRow("good file of 64 KiB") << SettingsKind::Good << false;
}

// The same short run must succeed with each kind of settings file. Besides the exit code it checks
// whether the note about the file appears, and that a description of the file taken before the run
// still fits after it.
void TestBatchMode::settingsFileCannotHoldTheStart()
{
    QFETCH(SettingsKind, kind);
    QFETCH(bool, noted);
    const QString configFolder = dir.filePath(QStringLiteral("config-%1").arg(QTest::currentDataTag()));
    const QString path = configFolder + QStringLiteral("/Trawlik/Trawlik.conf");
    QVERIFY(testsupport::MakeSettingsFile(path, kind));
    const QString before = testsupport::DescribeFile(path);

    const QString csvFile = dir.filePath(QStringLiteral("ustawienia.csv"));
    const Outcome outcome = run({"--domain", "moja-firma.pl", "--list",
                                 writeFile("jeden.txt", server.Address("katalog1") + "/\n"), "--csv", csvFile},
                                configFolder);

    QCOMPARE(outcome.exitCode, 0);
    const QString note = QStringLiteral("Trawlik: plik ustawień \"%1\" ").arg(path);
    QCOMPARE(QString::fromUtf8(outcome.err).contains(note), noted);
    QVERIFY2(outcome.err.contains("Zakończono: sprawdzono 1 z 1 adresów"), outcome.err.constData());
    QCOMPARE(testsupport::DescribeFile(path), before);
    testsupport::RemoveSettingsFile(path);
}

// The link of a found entry comes from the directory and can hold bytes that a terminal would act
// on. Such a link is sent through a scripted search, and neither stream of the program may carry
// those bytes on.
void TestBatchMode::controlsNeverReachTheTerminal()
{
    // A directory whose found link writes the clipboard (OSC 52), sets the
    // title, clears the screen and brings bytes that are C1 controls in
    // Latin-1 (CSI) or no character in Windows-1250.
    const std::string link = "http://k.pl/\x1b]52;c;SGk=\x07\x1b]0;tytul\x07\x1b[2J\x9b\x81\x7f";
    // One search takes three answers: two redirects and then the page with the link. The page
    // declares windows-1250, which decides what the raw bytes 0x9B and 0x81 turn into.
    testsupport::ScriptedHttpServer directory({
        {.bytes = testsupport::HttpAnswer("HTTP/1.1 302 Found", {"Location: /l1"})},
        {.bytes = testsupport::HttpAnswer("HTTP/1.1 302 Found", {"Location: /l2"})},
        {.bytes = testsupport::HttpAnswer("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=windows-1250"},
                                          "Wyniki wyszukiwania <h2><a href=\"" + link + "\" title=\"x\">x</a></h2>")},
    });
    const QString list = writeFile("sterujace.txt", QByteArray::fromStdString(directory.Url("/katalog")) + "\n");

    const Outcome outcome = run({"--domain", "moja-firma.pl", "--list", list, "--workers", "1"});

    QCOMPARE(outcome.exitCode, 0);
    // Both streams are scanned whole, not just the field with the link, so a control byte in a
    // message would fail the test as well.
    for (const QByteArray& stream : {outcome.out, outcome.err}) {
        for (qsizetype i = 0; i < stream.size(); ++i) {
            const auto byte = static_cast<unsigned char>(stream[i]);
            // Tab, CR and LF may appear in ordinary output. 0x7F is DEL, the one ASCII control
            // above the printable range.
            const bool c0 = (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F;
            // In UTF-8 the controls U+0080 to U+009F are the byte C2 followed by 80 to 9F, while
            // C2 A0 and above are printable or a no-break space. Looking for the pair leaves the
            // trailing bytes of other characters alone, which lie in the same range.
            const bool c1 = byte == 0xC2 && i + 1 < stream.size() && static_cast<unsigned char>(stream[i + 1]) < 0xA0;
            QVERIFY2(!c0 && !c1, qPrintable(QStringLiteral("byte %1 at %2").arg(byte, 0, 16).arg(i)));
        }
    }
    const QList<QStringList> rows = rowsOf(outcome.out);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(3), QStringLiteral("Jest"));
    // 0x9B is "›" in Windows-1250, 0x81 no character at all.
    QCOMPARE(rows[0].value(4), QStringLiteral("http://k.pl/?]52;c;SGk=??]0;tytul??[2J›\ufffd?"));
}

QByteArray TestBatchMode::fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Opened read-only, so that counting does not create a history where there is none. A missing file
// or a missing table leaves the -1, which callers that add to an earlier count raise to 0.
int TestBatchMode::recordedRuns() const
{
    const std::string file = QFile::encodeName(historyFile()).toStdString();
    sqlite3* db = nullptr;
    int runs = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM runs", -1, &count, nullptr) == SQLITE_OK
            && sqlite3_step(count) == SQLITE_ROW)
            runs = sqlite3_column_int(count, 0);
        // Also right after a failed prepare: the statement is then null, and finalizing null does
        // nothing.
        sqlite3_finalize(count);
    }
    // Called after a failed open too, because SQLite may hand out a handle even then and expects
    // it to be closed.
    sqlite3_close(db);
    return runs;
}

// Same way and same -1 as recordedRuns(), for one domain. The name is bound as a parameter and
// needs no quoting in the SQL; SQLITE_TRANSIENT makes SQLite keep its own copy of it.
int TestBatchMode::recordedRunsOf(const QString& domain) const
{
    const std::string file = QFile::encodeName(historyFile()).toStdString();
    const std::string name = domain.toStdString();
    sqlite3* db = nullptr;
    int runs = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM runs WHERE domain = ?", -1, &count, nullptr) == SQLITE_OK
            && sqlite3_bind_text(count, 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(count) == SQLITE_ROW)
            runs = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return runs;
}

namespace {

// The requests of one search: the form, the redirect it follows, and the
// results page.
constexpr std::size_t kRequestsASearch = 3;

// What a directory answers one search: two redirects, then a results page
// that lists the entry.
std::vector<testsupport::ScriptedAnswer> searchAnswers(int searches)
{
    std::vector<testsupport::ScriptedAnswer> script;
    // Three answers for each search: searchAnswers(2) gives six, in the order in which the
    // requests of one search after the other use them.
    for (int i = 0; i < searches; ++i) {
        script.push_back({.bytes = testsupport::HttpAnswer("HTTP/1.1 302 Found", {"Location: /szukaj"})});
        script.push_back({.bytes = testsupport::HttpAnswer("HTTP/1.1 302 Found", {"Location: /wyniki"})});
        script.push_back({.bytes = testsupport::HttpAnswer(
                              "HTTP/1.1 200 OK", {"Content-Type: text/html; charset=windows-1250"},
                              "Wyniki wyszukiwania <h2><a href=\"http://k.pl/wpis\" title=\"x\">x</a></h2>")});
    }
    return script;
}

// The searches a directory host got, in order: each its POSTs and the GET
// of its results page, none begun before the one before it was answered, and
// the starts at least `interval` apart. The count of searches, or -1 with
// the reason told.
int politeSearches(const testsupport::ScriptedHttpServer& host, std::chrono::milliseconds interval)
{
    const std::vector<testsupport::RecordedRequest> requests = host.Requests();
    // A count such as 7 means that a search was cut short or asked for more, and the groups of
    // three below would no longer line up.
    if (requests.size() % kRequestsASearch != 0) {
        qWarning("%zu requests on %s", requests.size(), host.HostAndPort().c_str());
        return -1;
    }
    // A start may reach the server a little later than it went out: the
    // connection before it only bounds the gap from below by this much.
    constexpr std::chrono::milliseconds kSlack {100};
    // i stands on the first request of a search: 0, 3, 6 and so on. The group ends with the GET of
    // the results page at i + 2.
    for (std::size_t i = 0; i < requests.size(); i += kRequestsASearch) {
        const testsupport::RecordedRequest& post = requests[i];
        const testsupport::RecordedRequest& get = requests[i + kRequestsASearch - 1];
        // If two searches ran at once, their requests would mix, and a group would no longer begin
        // with a POST and end with the GET of its results page.
        if (!post.RequestLine().starts_with("POST ") || !get.RequestLine().starts_with("GET /wyniki")) {
            qWarning("search %zu on %s interleaved: %s, %s", i / kRequestsASearch, host.HostAndPort().c_str(),
                     post.RequestLine().c_str(), get.RequestLine().c_str());
            return -1;
        }
        // The first search has none before it to be compared with.
        if (i == 0)
            continue;
        // The last request of the search before this one. Its answer must be out before this
        // search begins, also where no interval is asked for.
        const testsupport::RecordedRequest& before = requests[i - 1];
        if (post.arrived < before.answered) {
            qWarning("search %zu on %s began before the one before was answered", i / kRequestsASearch,
                     host.HostAndPort().c_str());
            return -1;
        }
        // Measured from start to start. With an interval of 1 s and the slack of 100 ms, a gap of
        // 900 ms passes and one of 899 ms fails. With an interval of 0 the condition cannot hold,
        // and only the order checked above counts.
        if (post.arrived - requests[i - kRequestsASearch].arrived + kSlack < interval) {
            qWarning("search %zu on %s came too soon", i / kRequestsASearch, host.HostAndPort().c_str());
            return -1;
        }
    }
    return static_cast<int>(requests.size() / kRequestsASearch);
}

} // namespace

void TestBatchMode::severalDomainsPoliteToEveryHost_data()
{
    QTest::addColumn<int>("hostDelay");
    QTest::addColumn<int>("workers");

    // Ten workers for three hosts: several of them would ask the same host at once if nothing held
    // them back.
    QTest::newRow("no interval, many workers") << 0 << 10;
    QTest::newRow("one second, many workers") << 1 << 10;
    QTest::newRow("no interval, one worker") << 0 << 1;
}

// Checks 15 pairs, five directories for three domains, from both sides: what each host saw and
// when, and what the program wrote as results, changes and history.
void TestBatchMode::severalDomainsPoliteToEveryHost()
{
    QFETCH(int, hostDelay);
    QFETCH(int, workers);
    const QStringList domains {"pierwsza.pl", "druga.pl", "trzecia.pl"};
    // Here 3, the number of searches that one directory gets. A host with two directories
    // therefore sees 6 searches, or 18 requests, and the third host 3 searches.
    const auto pairs = static_cast<int>(domains.size());
    // Three hosts on three loopback addresses: two directories each on the
    // first two, one on the third.
    testsupport::ScriptedHttpServer first(searchAnswers(2 * pairs), "127.0.0.1");
    testsupport::ScriptedHttpServer second(searchAnswers(2 * pairs), "127.0.0.2");
    testsupport::ScriptedHttpServer third(searchAnswers(pairs), "127.0.0.3");
    const QByteArray listText
        = QByteArray::fromStdString(first.Url("/a") + "\n" + second.Url("/b") + "\n" + first.Url("/c") + "\n"
                                    + third.Url("/d") + "\n" + second.Url("/e") + "\n");
    const QString list = writeFile(QStringLiteral("trzy-hosty.txt"), listText);
    const QString results = dir.filePath(QStringLiteral("trzy-domeny-%1-%2.csv").arg(hostDelay).arg(workers));
    const QString changes = dir.filePath(QStringLiteral("trzy-domeny-zmiany-%1-%2.csv").arg(hostDelay).arg(workers));
    // Earlier tests may have left runs in the history, or no file at all, which counts as -1.
    // Raised to 0, the number can be added to after the run.
    const int runsBefore = std::max(recordedRuns(), 0);
    QList<int> domainRunsBefore;
    for (const QString& domain : domains)
        domainRunsBefore << std::max(recordedRunsOf(domain), 0);

    QStringList arguments {"--list",       list,
                           "--csv",        results,
                           "--workers",    QString::number(workers),
                           "--host-delay", QString::number(hostDelay),
                           "--changes",    changes};
    for (const QString& domain : domains)
        arguments << "--domain" << domain;
    const Outcome outcome = run(arguments);

    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
    const std::chrono::milliseconds interval {1000 * hostDelay};
    // The -1 that politeSearches() gives for a broken rule fails the comparison here, with the
    // reason already in the log.
    QCOMPARE(politeSearches(first, interval), 2 * pairs);
    QCOMPARE(politeSearches(second, interval), 2 * pairs);
    QCOMPARE(politeSearches(third, interval), pairs);

    const auto records = testsupport::ReadCsv(fileBytes(results));
    QVERIFY(records.has_value());
    // With several domains the domain comes first and moves the usual columns on by one: address
    // 1, status 2, time 3, verdict 4, link 5.
    QCOMPARE(records->value(0), QStringList {"Domena"} + testsupport::kResultsHeader);
    // The header and five directories for each of three domains, 16 records in all.
    QCOMPARE(records->size(), 1 + 5 * pairs);
    for (qsizetype d = 0; d < domains.size(); ++d) {
        const QString& domain = domains[d];
        QStringList addresses;
        for (const QStringList& record : records->mid(1)) {
            if (record.value(0) != domain)
                continue;
            addresses << record.value(1);
            QCOMPARE(record.value(4), QStringLiteral("Jest"));
        }
        // Sorted on both sides: the test does not ask for an order among the rows of one domain,
        // only that they are all there.
        addresses.sort();
        // The list keeps a directory's site.
        QStringList listed;
        // The hosts of the five lines in the order of the list. The first and the second stand
        // twice, so a directory lost from a shared host would show.
        for (const auto* host : {&first, &second, &first, &third, &second})
            listed << QString::fromStdString("http://" + host->HostAndPort());
        listed.sort();
        QCOMPARE(addresses, listed);
        // One run a domain in the history, as if each was checked alone.
        QCOMPARE(recordedRunsOf(domain), domainRunsBefore[d] + 1);
    }
    // Each domain gained one run and the total rose by three, so nothing was recorded under any
    // other name.
    QCOMPARE(recordedRuns(), runsBefore + pairs);
    // One file of changes for all the domains, the domain first.
    const auto changeRecords = testsupport::ReadCsv(fileBytes(changes));
    QVERIFY(changeRecords.has_value());
    QCOMPARE(changeRecords->value(0), (QStringList {"Domena", "Sprawdzany adres", "Poprzednio", "Teraz", "Zmiana"}));
    // The summary counts pairs, 15, and not the five lines of the list.
    QVERIFY2(outcome.err.contains("Zakończono: sprawdzono 15 z 15 adresów, Jest: 15, Nie: 0."),
             outcome.err.constData());
}

// A 429 with Retry-After is not taken as the outcome of the search: the program waits and sends it
// again. That makes seven requests, the refused POST and three for each of the two domains.
void TestBatchMode::retryAfterAsksThePairOnceMore()
{
    // The host asks for a pause at the first search, and answers the
    // search asked once more.
    std::vector<testsupport::ScriptedAnswer> script {
        {.bytes = testsupport::HttpAnswer("HTTP/1.1 429 Too Many Requests", {"Retry-After: 1"})}};
    // The vector that searchAnswers() returns lives until the loop ends, and nothing else uses it,
    // so its answers can be moved out.
    for (testsupport::ScriptedAnswer& answer : searchAnswers(2))
        script.push_back(std::move(answer));
    testsupport::ScriptedHttpServer busy(script, "127.0.0.2");
    const QString list = writeFile(QStringLiteral("zajety.txt"), QByteArray::fromStdString(busy.Url("/z") + "\n"));

    const Outcome outcome
        = run({"--list", list, "--domain", "pierwsza.pl", "--domain", "druga.pl", "--host-delay", "0", "--no-history"});

    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
    const std::vector<testsupport::RecordedRequest> requests = busy.Requests();
    QCOMPARE(requests.size(), 1 + 2 * kRequestsASearch);
    QVERIFY(requests[0].RequestLine().starts_with("POST "));
    QVERIFY(requests[1].RequestLine().starts_with("POST "));
    // The pause asked for was kept before the same pair went again.
    QVERIFY(requests[1].arrived - requests[0].arrived >= std::chrono::milliseconds(900));
    // Equal bodies show that it was the same search that was sent again, not the one for the other
    // domain.
    QVERIFY(requests[0].body == requests[1].body);
    const auto records = testsupport::ReadCsv(outcome.out);
    QVERIFY(records.has_value());
    // The header and one row for each domain: the 429 leaves no row of its own.
    QCOMPARE(records->size(), 3);
    for (const QStringList& record : records->mid(1)) {
        QCOMPARE(record.value(2), QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(record.value(4), QStringLiteral("Jest"));
    }
}

// With two domains the unit of progress is the pair: 30 directories make 60 pairs, so at least 6
// rows have to be in the file when the first tenth is reported, and fewer than 60 when the run was
// really cut short.
void TestBatchMode::stopSignalEndsThePassInOrder()
{
    // One slow host: the pass asks it one pair at a time, and the other
    // workers wait for it when the signal comes.
    DirectoryServerProcess slowServer;
    QVERIFY(slowServer.Start({"--latency-ms", "150"}));
    constexpr int kRows = 30;
    // The factor is a qsizetype so that the product has the same type as the row count it is
    // compared with.
    constexpr qsizetype kPairs = qsizetype {2} * kRows;
    QByteArray list;
    for (int i = 0; i < kRows; ++i)
        list += slowServer.Address("katalog" + QByteArray::number(i)) + "/\n";
    const QString csvFile = dir.filePath(QStringLiteral("przerwany-przebieg.csv"));

    QProcess process;
    prepare(process, {"--domain", "pierwsza.pl", "--domain", "druga.pl", "--list", writeFile("przebieg.txt", list),
                      "--workers", "4", "--host-delay", "0", "--no-history", "--csv", csvFile});
    const auto [ended, err] = interruptedOnceProgressShows(process, SIGINT);
    QVERIFY2(ended, err.constData());

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const auto records = testsupport::ReadCsv(fileBytes(csvFile));
    QVERIFY(records.has_value());
    const qsizetype rows = records->size() - 1;
    QVERIFY2(rows >= kPairs / 10 && rows < kPairs, qPrintable(QString::number(rows)));
    // Unlike in the test with one domain, the order is not checked. Each row must belong to one of
    // the two domains and have its answer, so no row that was cut off is written.
    for (const QStringList& record : records->mid(1)) {
        QVERIFY2(record.value(0) == "pierwsza.pl" || record.value(0) == "druga.pl", qPrintable(record.value(0)));
        QCOMPARE(record.value(2), QStringLiteral("HTTP/1.1 200 OK"));
    }
    const QStringList lines = linesOf(err);
    QVERIFY2(lines.last().startsWith(QStringLiteral("Przerwano: sprawdzono %1 z %2 adresów").arg(rows).arg(kPairs)),
             err.constData());
}

// Five runs over the same three directories, one of which gives another answer from run to run.
// Each run is compared with the one recorded before it. The history must be empty at the start,
// since run n expects exactly n recorded runs.
void TestBatchMode::changesAgainstTheDemoDirectories()
{
    QFile::remove(historyFile());
    // A name of this test's own: the server keeps each name's turn.
    const QByteArray changing = server.Address("zmienny-wiersz-polecen");
    QByteArray list;
    for (const QByteArray& address : {server.Address("jest-firmy"), changing, server.Address("nie-slask")})
        list += address + "/\n";
    const QString listFile = writeFile("zmiany-lista.txt", list);
    struct Step {
        QString arguments; // besides domain, list and --changes
        QStringList change; // the line after the header; none: header alone
        QString err; // a part of standard error
    };
    const QString address = QString::fromLatin1(changing);
    // The changing directory answers Jest, Nie, 503, Nie and Jest in the five runs, and each line
    // goes from the answer before to the present one. The first run has nothing before it and
    // expects the message instead.
    const QList<Step> steps {
        {"", {}, "Historia nie ma wcześniejszego sprawdzenia domeny moja-firma.pl; plik zmian zawiera sam nagłówek."},
        {"", {address, "Jest", "Nie", "Utracony wpis"}, ""},
        {"", {address, "Nie", "HTTP/1.1 503 Service Unavailable", "Przestał odpowiadać"}, ""},
        // Standard output, and a domain typed in other letter case.
        {"-", {address, "HTTP/1.1 503 Service Unavailable", "Nie", "Znowu odpowiada"}, ""},
        {"", {address, "Nie", "Jest", "Nowy wpis"}, ""},
    };
    int runNumber = 0;
    for (const Step& step : steps) {
        ++runNumber;
        const bool toStandardOutput = step.arguments == "-";
        const QString changesFile = dir.filePath(QStringLiteral("zmiany-%1.csv").arg(runNumber));
        // The fourth step types the domain in other letter case and still expects the third run as
        // the one before: both spellings must share one history.
        const Outcome outcome = run({"--domain", toStandardOutput ? "Moja-Firma.PL" : "moja-firma.pl", "--list",
                                     listFile, "--csv", dir.filePath(QStringLiteral("wyniki-zmiany.csv")), "--changes",
                                     toStandardOutput ? QStringLiteral("-") : changesFile});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(recordedRuns(), runNumber);
        // The results go to a file in each step, so standard output holds the changes alone when
        // they are sent there.
        const QByteArray csv = toStandardOutput ? outcome.out : fileBytes(changesFile);
        const auto records = testsupport::ReadCsv(csv);
        QVERIFY2(records, csv.constData());
        // The whole content is compared: the two directories whose answer stays the same must not
        // appear among the changes.
        QList<QStringList> expected {{"Sprawdzany adres", "Poprzednio", "Teraz", "Zmiana"}};
        if (!step.change.isEmpty())
            expected << step.change;
        QCOMPARE(*records, expected);
        if (!step.err.isEmpty())
            QVERIFY2(QString::fromUtf8(outcome.err).contains(step.err), outcome.err.constData());
    }
}

void TestBatchMode::historyOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("storedOn"); // the window's option was left on
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<bool>("recorded");

    // Without a settings file and without a flag nothing is recorded.
    QTest::newRow("off at first") << false << QStringList {} << false;
    QTest::newRow("as the window left it") << true << QStringList {} << true;
    QTest::newRow("--history") << false << QStringList {"--history"} << true;
    QTest::newRow("--changes") << false << QStringList {"--changes", "-"} << true;
    QTest::newRow("--no-history over the stored option") << true << QStringList {"--no-history"} << false;
    QTest::newRow("--no-history over --history") << false << QStringList {"--history", "--no-history"} << false;
    // --changes turns recording on by itself, as a row above shows, but --no-history overrides it.
    // The header of the changes is written all the same.
    QTest::newRow("--no-history over --changes") << true << QStringList {"--no-history", "--changes", "-"} << false;
}

// The program stores nothing unless asked: neither the history nor, from
// the command line, the settings file.
void TestBatchMode::historyOnlyWhenAsked()
{
    QFETCH(bool, storedOn);
    QFETCH(QStringList, flags);
    QFETCH(bool, recorded);

    // Whether the file exists is what the test checks, so one left by an earlier test has to go
    // first.
    QFile::remove(historyFile());
    const QString configFolder
        = dir.filePath(QStringLiteral("config-historia-%1")
                           .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QChar(' '), QChar('-'))));
    const QString settings = configFolder + QStringLiteral("/Trawlik/Trawlik.conf");
    if (storedOn) {
        QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nRecordHistory=true\n");
    }
    const QByteArray settingsBefore = fileBytes(settings);

    const QString listFile = writeFile("historia-lista.txt", server.Address("jest-firmy") + "/\n");
    const Outcome outcome = run(QStringList {"--domain", "moja-firma.pl", "--list", listFile, "--csv",
                                             dir.filePath(QStringLiteral("historia-wyniki.csv"))}
                                    + flags,
                                configFolder);
    QCOMPARE(outcome.exitCode, 0);
    // Not recorded means that no file comes into being, not that an empty history is left.
    QCOMPARE(QFile::exists(historyFile()), recorded);
    if (recorded)
        QCOMPARE(recordedRuns(), 1);
    QCOMPARE(fileBytes(settings), settingsBefore);
    if (flags.contains(QStringLiteral("--changes"))) // no earlier run: the header alone
        QCOMPARE(outcome.out, QByteArray("\xEF\xBB\xBFSprawdzany adres;Poprzednio;Teraz;Zmiana\r\n"));
    // Later tests start without this run. A check that fails returns before it gets here.
    QFile::remove(historyFile());
}

void TestBatchMode::retryPasses_data()
{
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("passLines"); // "Ponowne sprawdzenie" lines on standard error

    // -1 leaves the option out, so this row tests the program's own default, while the next one
    // passes a 0.
    QTest::newRow("none by default") << -1 << 0;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("two") << 2 << 2;
}

// Of three directories one gives its verdict at once, one after a further try and one not at all.
// The changing one has the data row in its name, so that its turns start afresh in each row.
void TestBatchMode::retryPasses()
{
    QFETCH(int, retries);
    QFETCH(int, passLines);

    QFile::remove(historyFile());
    // This name's turns: "Jest", "Nie", 503, "Nie". Two runs bring it to
    // its 503; the run under test then fails it once, and a further pass
    // turns it into "Nie". blad-404 never gives a verdict.
    const QByteArray changing
        = server.Address("zmienny-ponowne-" + QByteArray(QTest::currentDataTag()).replace(' ', '-'));
    const QString listFile = writeFile("ponowne.txt", server.Address("jest-firmy") + "/\n" + changing + "/\n"
                                                          + server.Address("blad-404") + "/\n");
    const QStringList arguments {"--domain", "moja-firma.pl", "--list", listFile, "--no-history"};
    // These two runs only move the changing directory on to its 503. They use --no-history, so the
    // count at the end is about the run under test alone.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(run(arguments).exitCode, 0);

    QStringList underTest {"--domain", "moja-firma.pl", "--list", listFile, "--history"};
    if (retries >= 0)
        underTest << "--retry" << QString::number(retries);
    const Outcome outcome = run(underTest);
    QCOMPARE(outcome.exitCode, 0);
    const QList<QStringList> rows = rowsOf(outcome.out);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].value(3), QStringLiteral("Jest"));
    QCOMPARE(rows[1].value(1),
             retries > 0 ? QStringLiteral("HTTP/1.1 200 OK") : QStringLiteral("HTTP/1.1 503 Service Unavailable"));
    QCOMPARE(rows[1].value(3), retries > 0 ? QStringLiteral("Nie") : QStringLiteral("'---"));
    QCOMPARE(rows[2].value(1), QStringLiteral("HTTP/1.1 404 Not Found"));
    const QStringList lines = linesOf(outcome.err);
    const QStringList passes = lines.filter(QStringLiteral("Ponowne sprawdzenie"));
    QCOMPARE(passes.size(), passLines);
    // With two retries, the first pass takes the 2 rows without a verdict, the changing directory
    // and blad-404. The changing one then becomes Nie, and the second pass is left with 1.
    if (passLines > 0) {
        QCOMPARE(passes[0], QStringLiteral("Ponowne sprawdzenie 1 z %1: 2 adresów bez wyniku.").arg(retries));
        QCOMPARE(passes[1], QStringLiteral("Ponowne sprawdzenie 2 z %1: 1 adresów bez wyniku.").arg(retries));
    }
    // blad-404 still counts as checked, hence 3 of 3, but stands in neither number. The retries
    // turn Nie from 0 to 1.
    QCOMPARE(lines.last(), retries > 0 ? QStringLiteral("Zakończono: sprawdzono 3 z 3 adresów, Jest: 1, Nie: 1.")
                                       : QStringLiteral("Zakończono: sprawdzono 3 z 3 adresów, Jest: 1, Nie: 0."));
    // All passes make one run.
    QCOMPARE(recordedRuns(), 1);
}

// Puts 5000 bytes of text, ten bytes 500 times, in the place of the database and asks for the
// changes. The run cannot be recorded or compared, yet its results go out, and the damaged file is
// neither repaired nor replaced.
void TestBatchMode::historyThatCannotBeWrittenCostsOnlyTheRecording()
{
    // The folder may not exist yet if no earlier run recorded anything.
    QVERIFY(QDir().mkpath(QFileInfo(historyFile()).absolutePath()));
    QFile damaged(historyFile());
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("Nie baza.\n").repeated(500));
    // Closing writes out the buffered bytes, before they are read back here and by the program.
    damaged.close();
    const QByteArray before = fileBytes(historyFile());

    const QString listFile = writeFile("uszkodzona.txt", server.Address("jest-firmy") + "/\n");
    const Outcome outcome = run({"--domain", "moja-firma.pl", "--list", listFile, "--changes", "-"});
    // The comparison could not be made either: a script must not take the
    // header alone for "nothing changed".
    QCOMPARE(outcome.exitCode, 3);
    QCOMPARE(fileBytes(historyFile()), before);
    QVERIFY2(outcome.err.contains("Trawlik: Nie udało się zapisać historii sprawdzeń: plik historii"),
             outcome.err.constData());
    QVERIFY2(outcome.err.contains("uszkodzony"), outcome.err.constData());
    QVERIFY2(outcome.err.contains("Trawlik: Nie porównano z poprzednim sprawdzeniem, bo nie można odczytać historii"),
             outcome.err.constData());
    // The results go out whole; the changes file holds its header.
    const QList<QStringList> rows
        = rowsOf(outcome.out.left(outcome.out.indexOf("\xEF\xBB\xBFSprawdzany adres;Poprzednio")));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(3), QStringLiteral("Jest"));
    // Both files went to standard output, the results first. The results were cut off above where
    // the second header begins, and the output has to end with that header alone.
    QVERIFY(outcome.out.endsWith("\xEF\xBB\xBFSprawdzany adres;Poprzednio;Teraz;Zmiana\r\n"));
    QFile::remove(historyFile());
}

// lstat() looks at the path itself, so a symbolic link is reported as one and not read through.
// What is no regular file is named by its type bits in octal: a FIFO gives "<not a regular file:
// 10000>".
QByteArray TestBatchMode::describe(const QString& path)
{
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return "<none>";
    if (!S_ISREG(status.st_mode))
        return "<not a regular file: " + QByteArray::number(status.st_mode & S_IFMT, 8) + ">";
    return fileBytes(path);
}

// History files that are not the history's to change, or that can only be
// read: the run goes on, its results are written, the file stays as it was,
// and --changes says by its exit code whether the comparison was made.
void TestBatchMode::historyFileLeftAsItIs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // a part of standard error

    const QString notRegular = QStringLiteral("nie jest zwykłym plikiem");
    QTest::newRow("FIFO in place of the history") << "fifo" << 3 << notRegular;
    QTest::newRow("FIFO in place of its journal") << "fifo journal" << 3 << notRegular;
    QTest::newRow("another program's SQLite file") << "foreign" << 3 << "nie historią sprawdzeń";
    // Code 0 for a history that is not written to: reading it is enough to make the comparison,
    // which is all that --changes is asked for.
    QTest::newRow("newer version, rollback mode")
        << "newer" << 0 << "Porównano z poprzednim sprawdzeniem domeny moja-firma.pl";
    QTest::newRow("read-only, WAL without its shared memory")
        << "read-only" << 0 << "Porównano z poprzednim sprawdzeniem domeny moja-firma.pl";
    QTest::newRow("relative XDG_DATA_HOME")
        << "relative" << 0 << "Historia nie ma wcześniejszego sprawdzenia domeny moja-firma.pl";
    // Only the file itself must not be a link; its folders may be.
    QTest::newRow("data folder reached through a link")
        << "folder link" << 0 << "Historia nie ma wcześniejszego sprawdzenia domeny moja-firma.pl";
    QTest::newRow("the history a link") << "link" << 3 << "(to dowiązanie symboliczne)";
    QTest::newRow("planted trigger") << "trigger" << 3 << "zawiera wyzwalacz „x”";
    // Reading this view would not come to an end. The message must name the view, which shows that
    // the program noticed it and did not just run out of time.
    QTest::newRow("newer, its results a view over an endless query")
        << "newer endless" << 3 << "zawiera widok „results”";
}

// Each kind puts a history of its own shape in place, often by recording a real run and altering
// it with SQL. It then runs the program with --changes and checks the message, the results and
// that the bytes are still the same.
void TestBatchMode::historyFileLeftAsItIs()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, err);

    // Folders of this row's own: the home, the data folder, the folder the
    // program starts in.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString rowFolder = dir.filePath(QStringLiteral("historia-") + tag);
    const QString home = rowFolder + QStringLiteral("/dom");
    const QString work = rowFolder + QStringLiteral("/start");
    const QString dataHome = kind == "relative"      ? QStringLiteral("dane-wzgledne")
                             : kind == "folder link" ? rowFolder + QStringLiteral("/dowiazanie")
                                                     : rowFolder + QStringLiteral("/dane");
    // With a relative XDG_DATA_HOME the history is expected under HOME in .local/share, the
    // default that the XDG rules give, as if the variable were not set.
    const QString history = kind == "relative" ? home + QStringLiteral("/.local/share/Trawlik/historia.sqlite")
                                               : dataHome + QStringLiteral("/Trawlik/historia.sqlite");
    // For "folder link" the data folder is a link that is made further down, so the real folder it
    // leads to is created here.
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(work) && QDir().mkpath(rowFolder + QStringLiteral("/dane/Trawlik")));
    const QString listFile
        = writeFile(QStringLiteral("historia-%1.txt").arg(tag), server.Address("jest-firmy") + "/\n");
    const QString csvFile = rowFolder + QStringLiteral("/wyniki.csv");
    const QString changesFile = rowFolder + QStringLiteral("/zmiany.csv");
    const QStringList arguments {"--domain", "moja-firma.pl", "--list", listFile, "--csv", csvFile};

    // Does the work of run() with this row's own data folder, home and working folder, so that the
    // history lands where `history` points and the shared one is left alone.
    const auto runHere = [&](const QStringList& extra) {
        QProcess process;
        prepare(process, arguments + extra);
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.insert(QStringLiteral("HOME"), home);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work);
        process.start();
        Outcome outcome;
        // The bound of the test, not a target: the program waits 30 s at
        // most for the recording and as long for the comparison.
        if (!process.waitForFinished(90000) || process.exitStatus() != QProcess::NormalExit)
            return outcome;
        outcome.exitCode = process.exitCode();
        outcome.out = process.readAllStandardOutput();
        outcome.err = process.readAllStandardError();
        return outcome;
    };
    // Works on the history with SQLite itself, while no program runs. sqlite3_open() creates a
    // file that is missing, which the "foreign" kind relies on. False when the open or one of the
    // statements fails.
    const auto sqlOn = [&](const QByteArray& statements) {
        sqlite3* db = nullptr;
        const bool done = sqlite3_open(QFile::encodeName(history).constData(), &db) == SQLITE_OK
                          && sqlite3_exec(db, statements.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return done;
    };

    // What the history's file is to stay as: the history itself where it
    // may not be written, else the file that is not the history's.
    QString kept = history;
    // Declared outside the branch that fills them, so that they last until the run under test is
    // over.
    std::optional<testsupport::ReadOnly> readOnlyFile;
    std::optional<testsupport::ReadOnly> readOnlyFolder;
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(history).constData(), 0600), 0);
    } else if (kind == "fifo journal") {
        // A real run makes the history first, so that only the altered part differs from what the
        // program itself writes.
        QCOMPARE(runHere({"--history"}).exitCode, 0);
        // A history in rollback mode reads its journal when it finds one.
        QVERIFY(sqlOn("PRAGMA journal_mode = DELETE"));
        kept = history + QStringLiteral("-journal");
        QCOMPARE(::mkfifo(QFile::encodeName(kept).constData(), 0600), 0);
    } else if (kind == "foreign") {
        // A sound SQLite database with another program's table: only its content tells that it is
        // not the history.
        QVERIFY(sqlOn("CREATE TABLE klienci (nazwa TEXT); INSERT INTO klienci VALUES ('Kowalski')"));
    } else if (kind == "newer") {
        QCOMPARE(runHere({"--history"}).exitCode, 0);
        // Leaving WAL mode brings the log back into the main file, so the bytes compared later are
        // the whole database. The raised user_version is what makes it look newer.
        QVERIFY(sqlOn("PRAGMA journal_mode = DELETE; PRAGMA user_version = 99"));
    } else if (kind == "folder link") {
        QCOMPARE(::symlink(QFile::encodeName(rowFolder + QStringLiteral("/dane")).constData(),
                           QFile::encodeName(dataHome).constData()),
                 0);
    } else if (kind == "link") {
        const QString real = rowFolder + QStringLiteral("/prawdziwa.sqlite");
        // The target is an empty file: opening it for writing creates it, and the temporary QFile
        // closes it right away.
        QVERIFY(QFile(real).open(QIODevice::WriteOnly));
        QCOMPARE(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(history).constData()), 0);
    } else if (kind == "trigger") {
        QCOMPARE(runHere({"--history"}).exitCode, 0);
        // With writable_schema the trigger is put straight into the schema table. On each new run
        // it would delete all the others, so recording into this file would cost the earlier
        // history; the unchanged bytes show that nothing was inserted.
        QVERIFY(sqlOn("PRAGMA journal_mode = DELETE; PRAGMA writable_schema = ON;"
                      "INSERT INTO sqlite_schema (type, name, tbl_name, rootpage, sql) VALUES ('trigger', 'x', 'runs',"
                      " 0, 'CREATE TRIGGER x AFTER INSERT ON runs BEGIN DELETE FROM runs WHERE id <> new.id; END');"
                      "PRAGMA writable_schema = OFF"));
    } else if (kind == "newer endless") {
        QCOMPARE(runHere({"--history"}).exitCode, 0);
        // The table gives way to a view of the same name whose recursive query has no end
        // condition. A reader that went through its rows would not finish.
        QVERIFY(sqlOn("PRAGMA journal_mode = DELETE; PRAGMA user_version = 99; DROP TABLE results;"
                      "CREATE VIEW results AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
                      " SELECT x AS run_id, x AS position, 'a' AS address, 's' AS status, 't' AS time,"
                      " 'Jest' AS verdict, '' AS link, '' AS link_outcome, '' AS anchor_text, '' AS link_href"
                      " FROM c"));
    } else if (kind == "read-only") {
        QCOMPARE(runHere({"--history"}).exitCode, 0);
        // Everything is in the file itself; its shared memory, which a
        // reader leaves behind, is gone as from a copy of the file.
        QCOMPARE(QFileInfo(history + QStringLiteral("-wal")).size(), 0);
        QFile::remove(history + QStringLiteral("-wal"));
        QFile::remove(history + QStringLiteral("-shm"));
        // Both are needed: in a folder that can be written, SQLite could create the log and the
        // shared memory beside a file that is read-only itself.
        readOnlyFile.emplace(history);
        readOnlyFolder.emplace(QFileInfo(history).absolutePath());
        // File modes do not stop root, for example. The row is then skipped, because it would test
        // nothing.
        if (!readOnlyFile->Held() || !readOnlyFolder->Held())
            QSKIP("nothing here makes a file read-only for this user");
    }
    // Taken after all the preparation, right before the run under test. The two paths differ only
    // for "fifo journal", where `kept` is the journal.
    const QByteArray before = describe(kept);
    const QByteArray historyBefore = describe(history);

    const Outcome outcome = runHere({"--changes", changesFile});

    QCOMPARE(outcome.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(outcome.err).contains(err), outcome.err.constData());
    // The verdict must be in the results whatever became of the history.
    const QList<QStringList> rows = rowsOf(fileBytes(csvFile));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(3), QStringLiteral("Jest"));
    // The header is written also where the comparison could not be made; only the exit code and
    // the message tell the difference.
    QVERIFY(fileBytes(changesFile).startsWith("\xEF\xBB\xBFSprawdzany adres;Poprzednio;Teraz;Zmiana\r\n"));
    // This kind and the next record as usual, so the check that the file stayed the same does not
    // apply to them and they return before it.
    if (kind == "relative") {
        // A folder of that name where the program started would mean that the relative path had
        // been used.
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("/dane-wzgledne")));
        QVERIFY(QFileInfo(history).isFile());
        return;
    }
    if (kind == "folder link") {
        // Recorded where the link leads, and compared with at the next run.
        QVERIFY(QFileInfo(rowFolder + QStringLiteral("/dane/Trawlik/historia.sqlite")).isFile());
        // The second run has to find the first one through the same link, which shows that reading
        // follows it as writing did.
        const Outcome again = runHere({"--changes", changesFile});
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.err.contains("Porównano z poprzednim sprawdzeniem domeny moja-firma.pl"), again.err.constData());
        return;
    }
    QCOMPARE(describe(kept), before);
    if (kind != "foreign")
        QCOMPARE(describe(history), historyBefore);
}

void TestBatchMode::reportWithAndWithoutHistory_data()
{
    QTest::addColumn<int>("before"); // runs recorded with --history before the one under test; -1: a damaged file
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("err"); // a part of standard error

    const QString changes = QStringLiteral("Zmiany od poprzedniego sprawdzenia");
    const QString chart = QStringLiteral("Ostatnie sprawdzenia");
    // The number in brackets is the count of runs in the chart, this one included: 0 before gives
    // (1), and 2 before give (3) in the next row.
    QTest::newRow("first run in the history")
        << 0 << QStringList {"--history"} << QStringList {chart + " (1)"} << QStringList {changes} << "";
    QTest::newRow("a run before it in the history")
        << 2 << QStringList {"--history"} << QStringList {chart + " (3)", changes, "Bez zmian."} << QStringList {}
        << "";
    // Two runs stand in the history, but this one does not go into it. The report then leaves out
    // both the chart and the changes instead of showing older runs.
    QTest::newRow("--no-history") << 2 << QStringList {"--no-history"} << QStringList {} << QStringList {chart, changes}
                                  << "";
    QTest::newRow("history off as the window left it")
        << 2 << QStringList {} << QStringList {} << QStringList {chart, changes} << "";
    QTest::newRow("a damaged history") << -1 << QStringList {"--history"} << QStringList {}
                                       << QStringList {chart, changes}
                                       << "Trawlik: Raport bez historii sprawdzeń: plik historii";
}

// The report after a run: from the history (its chart, the changes since
// the run before) when the run went into it, else from the run alone.
void TestBatchMode::reportWithAndWithoutHistory()
{
    QFETCH(int, before);
    QFETCH(QStringList, flags);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QFETCH(QString, err);

    QFile::remove(historyFile());
    QByteArray list;
    for (const QByteArray& address : {server.Address("jest-firmy"), server.Address("nie-slask")})
        list += address + "/\n";
    const QStringList arguments {"--domain", "moja-firma.pl",
                                 "--list",   writeFile("raport-lista.txt", list),
                                 "--csv",    dir.filePath(QStringLiteral("raport-wyniki.csv"))};
    // With -1 the loop makes no run, and the block below writes a damaged file instead.
    for (int i = 0; i < before; ++i)
        QCOMPARE(run(arguments + QStringList {"--history"}).exitCode, 0);
    if (before < 0) {
        QVERIFY(QDir().mkpath(QFileInfo(historyFile()).absolutePath()));
        // Closed at the end of this block, so the bytes are in the file before the program starts.
        QFile damaged(historyFile());
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray("Nie baza.\n").repeated(500));
    }

    // A blank and Polish letters in the name have to pass through the program's arguments and its
    // output file.
    const QString pdf = dir.filePath(QStringLiteral("raport żółwia.pdf"));
    QFile::remove(pdf);
    const Outcome outcome = run(arguments + flags + QStringList {"--report", pdf});
    // A history that cannot be written costs the run its recording alone.
    QCOMPARE(outcome.exitCode, 0);
    // Left out for the damaged file, which recordedRuns() cannot query. Otherwise the count grows
    // by one only if the row passed --history.
    if (before >= 0)
        QCOMPARE(recordedRuns(), before + (flags.contains("--history") ? 1 : 0));
    QVERIFY2(QString::fromUtf8(outcome.err).contains(err), outcome.err.constData());

    QProcess pdftotext;
    // The text is taken out with the pdftotext command, which has to be installed: if it cannot be
    // started, the wait below gives false and the test fails. -layout keeps the text placed as on
    // the page, and "-" sends it to standard output.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(pdftotext.waitForFinished(60000));
    QCOMPARE(pdftotext.exitCode(), 0);
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // Parts that the report must hold with or without a history: two directories checked, one with
    // an entry, one without, and none that failed to answer.
    present += QStringList {"Wpisy w katalogach stron: moja-firma.pl",
                            "Lista katalogów: raport-lista.txt",
                            "Sprawdzone katalogi: 2",
                            "Katalogi z wpisem (1)",
                            "Katalogi bez wpisu (1)",
                            "Bez odpowiedzi (0)",
                            QString::fromLatin1(server.Address("jest-firmy")),
                            "Strona 1 z "};
    for (const QString& part : present)
        QVERIFY2(text.contains(part), qPrintable(part + "\n---\n" + text));
    for (const QString& part : absent)
        QVERIFY2(!text.contains(part), qPrintable(part + "\n---\n" + text));
    QFile::remove(historyFile());
}

void TestBatchMode::reportInAnotherOutputsFile_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%1": a folder of the row's own
    QTest::addColumn<QString>("err"); // what standard error begins with

    const QString withResults = QStringLiteral("Trawlik: --csv i --report wskazują ten sam plik");
    QTest::newRow("the results' name") << QStringList {"--csv", "%1/wyniki.csv", "--report", "%1/wyniki.csv"}
                                       << withResults;
    QTest::newRow("a link to the results")
        << QStringList {"--csv", "%1/wyniki.csv", "--report", "%1/dowiazanie.csv"} << withResults;
    // There is no --csv here: the results go to standard output by default, and /dev/stdout is
    // another name for the same place.
    QTest::newRow("standard output that takes the results") << QStringList {"--report", "/dev/stdout"} << withResults;
    QTest::newRow("the changes' name") << QStringList {"--csv",         "%1/wyniki.csv", "--changes",
                                                       "%1/zmiany.pdf", "--report",      "%1/zmiany.pdf"}
                                       << QStringLiteral("Trawlik: --changes i --report wskazują ten sam plik");
}

// Told before the run, and nothing written: the report would take the
// results' or the changes' place.
void TestBatchMode::reportInAnotherOutputsFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);
    const QString folder = dir.filePath(
        QStringLiteral("raport-jeden-plik-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    QVERIFY(QDir().mkpath(folder));
    // wyniki.csv does not exist in any of the rows, so the program has to see where the link leads
    // without a file at its end.
    QCOMPARE(::symlink("wyniki.csv", QFile::encodeName(folder + QStringLiteral("/dowiazanie.csv")).constData()), 0);
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    arguments.replaceInStrings(QStringLiteral("%1"), folder);

    const Outcome outcome = run(QStringList {"--domain", "moja-firma.pl", "--list",
                                             writeFile("raport-jeden-plik.txt", server.Address("katalog1") + "/\n")}
                                + arguments);

    QCOMPARE(outcome.exitCode, 2);
    QVERIFY2(outcome.out.isEmpty(), outcome.out.constData());
    QVERIFY2(QString::fromUtf8(outcome.err).startsWith(err), outcome.err.constData());
    QVERIFY2(!outcome.err.contains("Sprawdzono"), outcome.err.constData());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

void TestBatchMode::outputNamingTheHistory_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("name"); // "%1": the test's folder, "%2": the history's
    QTest::addColumn<QString>("reason");

    // The last name goes up from the history's folder and back into it with a doubled slash, so a
    // plain comparison of the texts would miss it.
    const QList<std::pair<const char*, const char*>> names {
        {"its path", "%2/historia.sqlite"},
        {"a symbolic link", "%1/historia-dowiazanie.csv"},
        {"a hard link", "%1/historia-twarda.csv"},
        {"another spelling", "%2/../Trawlik//historia.sqlite"},
    };
    // Three options with four names make twelve rows. `name` is "%1" or "%2" with a file name
    // until the test puts the folders in.
    for (const char* option : {"--csv", "--changes", "--report"})
        for (const auto& [what, name] : names)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(option), QLatin1String(what))))
                << option << name << "To jest plik historii sprawdzeń";
    // In WAL mode SQLite keeps a log beside the database, under the same name with "-wal" added.
    // It does not exist here, so only its name can tell that the output must not go there.
    QTest::newRow("--csv, its log not there yet") << "--csv"
                                                  << "%2/historia.sqlite-wal"
                                                  << "To jest plik, który baza historii sprawdzeń prowadzi obok siebie";
}

// An output in the history's place would leave results where every earlier
// run was: a wrong call, told before the run, and the history as it was.
void TestBatchMode::outputNamingTheHistory()
{
    QFETCH(QString, option);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString historyFolder = QFileInfo(historyFile()).absolutePath();
    QVERIFY(QDir().mkpath(historyFolder));
    // Not a real database, which is enough here: the test only compares the bytes before and after
    // the run.
    const QByteArray history = "SQLite format 3, wcześniej zapisane sprawdzenia";
    {
        // The block closes the file, so its bytes are written before the links are made and the
        // program starts.
        QFile file(historyFile());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(history) == history.size());
    }
    const QByteArray native = QFile::encodeName(historyFile());
    // The links may be left from the row before. They are removed and made again, since symlink()
    // and link() fail on a name that exists, and the old hard link would lead to the earlier file
    // and not to the one written just now.
    const QByteArray symbolic = QFile::encodeName(dir.filePath(QStringLiteral("historia-dowiazanie.csv")));
    const QByteArray hard = QFile::encodeName(dir.filePath(QStringLiteral("historia-twarda.csv")));
    ::unlink(symbolic.constData());
    ::unlink(hard.constData());
    QCOMPARE(::symlink(native.constData(), symbolic.constData()), 0);
    QCOMPARE(::link(native.constData(), hard.constData()), 0);
    name.replace(QStringLiteral("%1"), dir.path()).replace(QStringLiteral("%2"), historyFolder);
    const QStringList before = QDir(historyFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const Outcome outcome = run({"--domain", "moja-firma.pl", "--list",
                                 writeFile("historia-lista.txt", server.Address("katalog1") + "/\n"), option, name});

    QCOMPARE(outcome.exitCode, 2);
    // The whole of standard error is compared, so the message must show the name as it was given,
    // not the path it resolves to, and nothing may follow it.
    QCOMPARE(QString::fromUtf8(outcome.err),
             QStringLiteral("Trawlik: Nie można zapisać pliku \"%1\". %2.\n").arg(name, reason));
    QVERIFY2(outcome.out.isEmpty(), outcome.out.constData());
    QCOMPARE(fileBytes(historyFile()), history);
    // No log, temporary file or new output may have appeared beside the history.
    QCOMPARE(QDir(historyFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    // What stands there is no database; a later test that records into the shared history would
    // meet it as a damaged file.
    QVERIFY(QFile::remove(historyFile()));
}

// A timer or a service may carry the platform of the user's session
// without its display: the command line needs none, and draws its report
// without one too.
void TestBatchMode::displayPlatformWithoutDisplay_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("report");
    QTest::newRow("xcb") << "xcb" << false;
    QTest::newRow("xcb, with the report") << "xcb" << true;
    QTest::newRow("wayland, with the report") << "wayland" << true;
}

// Sets the platform through the last argument of prepare(), while DISPLAY and WAYLAND_DISPLAY stay
// removed. Qt aborts a program whose platform plugin finds no display, and finish() would then
// give -1 instead of the 0 expected here.
void TestBatchMode::displayPlatformWithoutDisplay()
{
    QFETCH(QString, platform);
    QFETCH(bool, report);
    const QString csvFile = dir.filePath(QStringLiteral("wyniki-platformy.csv"));
    const QString pdf = dir.filePath(QStringLiteral("raport-platformy.pdf"));
    // The rows share these two names. A report left by the row before would otherwise fail the
    // last check in a row that asks for none.
    QFile::remove(csvFile);
    QFile::remove(pdf);
    QStringList arguments {"--domain",    "moja-firma.pl",
                           "--list",      writeFile("lista-platformy.txt", server.Address("jest-firmy") + "/\n"),
                           "--csv",       csvFile,
                           "--no-history"};
    if (report)
        arguments << "--report" << pdf;

    QProcess process;
    prepare(process, arguments, {}, platform);
    process.start();
    const Outcome outcome = finish(process);

    QCOMPARE(outcome.exitCode, 0);
    const QList<QStringList> rows = rowsOf(fileBytes(csvFile));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][3], QStringLiteral("Jest"));
    QCOMPARE(fileBytes(pdf).startsWith("%PDF-"), report);
}

// The guiless main creates a QCoreApplication only, so the test itself needs no display either.
// The .moc file below is included because a class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestBatchMode)
#include "TestBatchMode.moc"
