/*
 * Builds small runs of directory checks, turns them into report input, saves them as PDF and
 * compares what outside programs read from the file. Rows and runs come from the helper functions,
 * with texts in Windows-1250 as the core keeps them; ReportInputOfRun and PointOf, or a history
 * database, make the input. The slots share one temporary folder, and a counter gives the rows
 * that need it a folder or database of their own. The programs pdftotext, pdfinfo, pdffonts and
 * cat must be installed, or the checks that use them fail.
 */
#include "core/EntryLinkOutcome.h"
#include "core/ResultsCsv.h"
#include "files/SaveFailures.h"
#include "history/HistoryDatabase.h"
#include "report/PdfReport.h"
#include "report/ReportInput.h"
#include "text/CodePage.h"
#include "text/ErrnoText.h"
#include "text/Errors.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <optional>
#include <sys/stat.h>

// The PDF report read back with poppler's tools: what it says and in which
// sections, that its letters survive and its fonts travel with it, that a
// server's text stays text, and how it is saved; and the report's input as
// the history gives it.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sections_data();
    void sections();
    void polishLettersAndEmbeddedFonts();
    void hostileLinkPrintedAsText();
    void longRunBreaksIntoNumberedPages();
    void savedAsTheResultsAre_data();
    void savedAsTheResultsAre();
    void writtenFromItsReader_data();
    void writtenFromItsReader();
    void inputFromTheHistory_data();
    void inputFromTheHistory();
    void chartPointCounts();

private:
    // The report written to a file of the test's folder: its path.
    QString written(const report::ReportInput& input, const QString& name);
    // Runs a program and returns its standard output. A failure comes back as text in angle
    // brackets, so it appears in the message of the check that used it.
    static QByteArray tool(const QString& program, const QStringList& arguments);
    // `-layout` keeps the cells of a table row on one line, which the checks of whole rows rely
    // on; the last `-` sends the text to standard output.
    static QString textOf(const QString& pdf) { return QString::fromUtf8(tool("pdftotext", {"-layout", pdf, "-"})); }
    static int pagesOf(const QString& pdf);

    // Holds every file the tests write and removes them when the test object is destroyed.
    QTemporaryDir dir;
    int m_folders = 0; // names a folder of a row its own
};

namespace {

// The literals here are UTF-8, while the rows and the domain hold Windows-1250.
std::string cp1250(const char* utf8) { return text::Utf8ToCp1250(utf8); }

// `verdict` is "Jest", "Nie" or empty. Empty means that the directory did not answer, so the
// status becomes the timeout message instead of an HTTP line.
core::ResultRow row(const std::string& address, const char* verdict, const std::string& link = {},
                    core::EntryLinkCells entryLink = {})
{
    core::ResultRow result;
    result.address = address;
    result.status = *verdict ? "HTTP/1.1 200 OK" : cp1250("Przekroczono czas oczekiwania na odpowiedź");
    result.time = "0,25";
    result.verdict = core::VerdictOfWords(verdict);
    result.link = link;
    result.entryLink = std::move(entryLink);
    return result;
}

// The run lasts one minute, ending at `endedAt`, in milliseconds. The key is made from that time
// too, so runs recorded in one history need different ends.
history::RunRecord runOf(std::int64_t endedAt, std::vector<core::ResultRow> rows, bool verified = false)
{
    history::RunRecord run;
    run.key = "run-" + std::to_string(endedAt);
    run.domain = cp1250("żółw.pl");
    // The path has a folder in front of its name so that sections() can check that only the name
    // is printed.
    run.listFile = text::Utf8String(std::string("/home/ktoś/listy/katalogi-żółwia.txt"));
    run.startedAt = endedAt - 60000;
    run.endedAt = endedAt;
    run.workers = 10;
    run.verifiedLinks = verified;
    run.rows = std::move(rows);
    return run;
}

// 86,400,000 milliseconds, the unit of the run times.
constexpr std::int64_t kDay = 24LL * 3600 * 1000;
constexpr std::int64_t kFirstEnd = 1'780'000'000'000LL;

// Three directories: by default one with an entry, one without and one that did not answer. With
// `alsoSecond` the second has an entry too, its link nofollow, and the counts go from 1, 1, 1 to
// 2, 0, 1.
history::RunRecord usualRun(std::int64_t endedAt, bool alsoSecond)
{
    std::vector<core::ResultRow> rows {
        row("http://katalog-a.pl/", "Jest", "http://katalog-a.pl/wpis/1",
            {{core::EntryOutcome::Followed, 0, {}}, cp1250("Żółw — sklep"), "http://żółw.pl/"}),
        row("http://katalog-b.pl/", alsoSecond ? "Jest" : "Nie", alsoSecond ? "http://katalog-b.pl/w/2" : "",
            alsoSecond ? core::EntryLinkCells {{core::EntryOutcome::NoFollow, 0, {}}, "sklep", "http://żółw.pl/"}
                       : core::EntryLinkCells {}),
        row("http://katalog-c.pl/", ""),
    };
    return runOf(endedAt, std::move(rows), true);
}

} // namespace

// When this fails, QTest runs none of the other slots, which all would lack their folder.
void TestReport::initTestCase() { QVERIFY(dir.isValid()); }

// Saves with no protected files. An exception from SaveReport is not caught here, so it fails the
// calling test.
QString TestReport::written(const report::ReportInput& input, const QString& name)
{
    QString path = dir.filePath(name);
    report::SaveReport(QFile::encodeName(path).toStdString(), input);
    return path;
}

QByteArray TestReport::tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started also makes the wait return false, so a missing tool is
    // reported like a failed one. The wait is at most a minute.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "<" + program.toUtf8() + " failed: " + process.readAllStandardError() + ">";
    return process.readAllStandardOutput();
}

// Reads the "Pages:" line of pdfinfo; -1 when there is none, which no expected count equals.
int TestReport::pagesOf(const QString& pdf)
{
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
              .match(QString::fromUtf8(tool("pdfinfo", {pdf})));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

void TestReport::sections_data()
{
    QTest::addColumn<bool>("withHistory"); // the chart of the runs so far
    QTest::addColumn<bool>("withPrevious");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // These counts fit usualRun with `alsoSecond` false: one directory in each group, and one
    // dofollow link.
    const QStringList always {"Wpisy w katalogach stron: żółw.pl",
                              "Lista katalogów: katalogi-żółwia.txt",
                              "Sprawdzone katalogi: 3",
                              "Jest (katalog ma wpis): 1",
                              "Nie (katalog nie ma wpisu): 1",
                              "Bez werdyktu (katalog nie odpowiedział): 1",
                              "Linki na stronach wpisów:",
                              "Link dofollow: 1",
                              "Katalogi z wpisem (1)",
                              "Katalogi bez wpisu (1)",
                              "Bez odpowiedzi (1)",
                              "Przekroczono czas oczekiwania na odpowiedź",
                              "Strona 1 z 1"};
    // A single point in the chart, the run itself. "/home/" must be absent because only the list's
    // file name is printed.
    QTest::newRow("first run") << true << false << always + QStringList {"Ostatnie sprawdzenia (1)"}
                               << QStringList {"Zmiany od poprzedniego sprawdzenia", "/home/"};
    // The second directory goes from "Jest" to "Nie" between the runs, so the sentence for no
    // changes must not appear.
    QTest::newRow("a run before it") << true << true
                                     << always
                                            + QStringList {"Ostatnie sprawdzenia (2)",
                                                           "Zmiany od poprzedniego sprawdzenia"}
                                     << QStringList {"Bez zmian."};
    // With an empty chart the section on recent checks is left out altogether.
    QTest::newRow("without the history") << false << false << always
                                         << QStringList {"Zmiany od poprzedniego sprawdzenia", "Ostatnie sprawdzenia"};
}

void TestReport::sections()
{
    QFETCH(bool, withHistory);
    QFETCH(bool, withPrevious);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    // Ends a day after the previous run used below, so the two are in order of time.
    report::ReportInput input = report::ReportInputOfRun(usualRun(kFirstEnd + kDay, false));
    if (withPrevious) {
        // katalog-b had an entry before and has lost it.
        input.previous = usualRun(kFirstEnd, true);
        // The chart is filled oldest first, so the earlier run goes in before the reported one.
        // Its number of points is the number in the heading: 2 here, 1 for a first run.
        input.chart.push_back(report::PointOf(*input.previous));
    }
    if (withHistory)
        input.chart.push_back(report::PointOf(input.run));
    // The row's name is part of the file name, so the reports of the three rows stay apart.
    const QString text = textOf(written(input, QStringLiteral("sekcje-%1.pdf").arg(QTest::currentDataTag())));

    // A failure prints the missing text and the whole report, since a broken line or a changed
    // space is hard to guess otherwise.
    for (const QString& part : present)
        QVERIFY2(text.contains(part), qPrintable(part + "\n---\n" + text));
    for (const QString& part : absent)
        QVERIFY2(!text.contains(part), qPrintable(part + "\n---\n" + text));
    QVERIFY2(text.contains(QStringLiteral("Trawlik ") + QString::fromStdString(input.version)), qPrintable(text));
    if (withPrevious) {
        // The lost entry, with what it was and is now.
        QVERIFY2(QRegularExpression(QStringLiteral("http://katalog-b.pl/\\s+Jest\\s+Nie\\s+Utracony wpis"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
    }
}

void TestReport::polishLettersAndEmbeddedFonts()
{
    // The second directory needs an entry here, for its nofollow link gives the words "Link
    // nofollow" looked for below.
    history::RunRecord run = usualRun(kFirstEnd, true);
    // The letters reach the report by separate ways: the domain, the anchor text and the status.
    run.rows[1].entryLink.anchorText = cp1250("Zażółć gęślą jaźń");
    run.rows[2].status = cp1250("ZAŻÓŁĆ GĘŚLĄ JAŹŃ: błąd");
    report::ReportInput input = report::ReportInputOfRun(run);
    input.chart.push_back(report::PointOf(run));
    const QString pdf = written(input, QStringLiteral("litery.pdf"));

    // Reading the letters back tests more than their look on the page: the fonts must also map
    // their glyphs to the right characters.
    const QString text = textOf(pdf);
    for (const char* part :
         {"żółw.pl", "Zażółć gęślą jaźń", "ZAŻÓŁĆ GĘŚLĄ JAŹŃ: błąd", "Żółw — sklep", "Link nofollow"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n---\n" + text));

    // pdffonts: two header lines, then a font a line, "emb" the fifth field
    // from the end (name type encoding emb sub uni object ID).
    const QStringList fonts = QString::fromUtf8(tool("pdffonts", {pdf})).split('\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY2(!fonts.isEmpty(), qPrintable(tool("pdffonts", {pdf})));
    for (const QString& font : fonts) {
        // Counting from the end is needed because a type such as "CID TrueType" holds a blank. In
        // "Name CID TrueType Identity-H yes yes yes 7 0" there are nine fields, and the one at 9 -
        // 5 = 4 is the first "yes".
        const QStringList fields = font.split(' ', Qt::SkipEmptyParts);
        QVERIFY2(fields.size() >= 7 && fields.at(fields.size() - 5) == "yes", qPrintable(font));
    }
}

void TestReport::hostileLinkPrintedAsText()
{
    // A file whose contents would show if the link were taken for markup
    // and its image loaded.
    const QString marker = dir.filePath(QStringLiteral("znacznik.txt"));
    QFile markerFile(marker);
    QVERIFY(markerFile.open(QIODevice::WriteOnly));
    markerFile.write("ZNACZNIK-8f3a2c-NIE-MOZE-TRAFIC-DO-RAPORTU\n");
    // Closed before the report is made, so that the text is on disk should anything load it.
    markerFile.close();
    // The leading quote and bracket would close an attribute and its tag if the link were put into
    // markup unescaped, and the image would then point at the marker file.
    const std::string hostile = "\"><img src=\"file://" + QFile::encodeName(marker).toStdString() + "\">";

    history::RunRecord run = usualRun(kFirstEnd, false);
    // The link's column is then wide enough to hold it on one line.
    run.verifiedLinks = false;
    run.rows[0].link = hostile;
    run.rows[1].address = "http://katalog-b.pl/<b>pogrubione</b>";
    // The entity tests the other direction: it must be printed letter for letter, not turned into
    // "ó".
    run.rows[2].status = "<h1>Nag&oacute;wek</h1>";
    const QString pdf = written(report::ReportInputOfRun(run), QStringLiteral("wrogi.pdf"));

    QString text = textOf(pdf);
    // The link, the address and the status are each looked for whole, so text that was dropped
    // fails as surely as text that was interpreted.
    for (const std::string& part :
         {hostile, std::string("http://katalog-b.pl/<b>pogrubione</b>"), std::string("<h1>Nag&oacute;wek</h1>")}) {
        const QString expected = QString::fromStdString(part);
        QVERIFY2(text.contains(expected), qPrintable(expected + "\n---\n" + text));
    }
    // Page text in a PDF is often compressed, so the extracted text is searched here and the raw
    // bytes after it.
    QVERIFY(!text.contains(QStringLiteral("ZNACZNIK")));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains("ZNACZNIK"));
    // Nothing but the text and the chart's lines: no image, no link that
    // a viewer would follow.
    for (const char* object :
         {"/Subtype /Image", "/Subtype/Image", "/URI", "/Subtype /Link", "/Subtype/Link", "/Launch", "/JavaScript"})
        QVERIFY2(!bytes.contains(object), object);
}

// A thousand rows for each of the three tables, mixed in the input, so the report has to sort them
// into groups and break each table over pages.
void TestReport::longRunBreaksIntoNumberedPages()
{
    std::vector<core::ResultRow> rows;
    for (int i = 0; i < 3000; ++i) {
        const std::string address = "http://katalog-" + std::to_string(i) + ".example.pl/";
        if (i % 3 == 0)
            rows.push_back(row(address, "Jest", address + "wpis/" + std::to_string(i),
                               {{core::EntryOutcome::Followed, 0, {}}, "sklep", "http://example.pl/"}));
        else if (i % 3 == 1)
            rows.push_back(row(address, "Nie"));
        else
            rows.push_back(row(address, ""));
    }
    const QString pdf
        = written(report::ReportInputOfRun(runOf(kFirstEnd, std::move(rows), true)), QStringLiteral("dlugi.pdf"));

    // 3000 rows at sixty to a page make about 50 pages; the bounds leave room for other row
    // heights but catch a page for each row or rows lost.
    const int pages = pagesOf(pdf);
    // A row a line, some sixty to a page, the three tables after the title.
    QVERIFY2(pages >= 40 && pages <= 80, qPrintable(QString::number(pages)));
    const QString text = textOf(pdf);
    // `arg` fills both places marked %1, so for 50 pages this looks for "Strona 50 z 50". The
    // first page must name the same total, which is known only after the layout.
    QVERIFY2(text.contains(QStringLiteral("Strona %1 z %1").arg(pages)), qPrintable(text.right(2000)));
    QVERIFY(text.contains(QStringLiteral("Strona 1 z %1").arg(pages)));
    // The program's name stands once on each page, so a page without its footer, or with two,
    // changes the count.
    QCOMPARE(text.count(QStringLiteral("Trawlik ")), pages);
    // Row 0 has an entry, row 2998 has none and row 2999 did not answer: the first row of one
    // table and the last rows of the other two.
    for (const char* address :
         {"http://katalog-0.example.pl/", "http://katalog-2998.example.pl/", "http://katalog-2999.example.pl/"})
        QVERIFY2(text.contains(QLatin1String(address)), address);
    // Every page of a table begins with its column titles.
    QVERIFY(text.count(QStringLiteral("Katalog")) >= pages);
}

void TestReport::savedAsTheResultsAre_data()
{
    QTest::addColumn<QString>("target"); // in a folder of the row's own
    QTest::addColumn<bool>("saved");
    // The reason a refusal gives, Windows-1250.
    QTest::addColumn<QByteArray>("reason");

    // The system's own words for the error, taken at run time, so the test does not depend on the
    // language of the messages.
    const auto errnoReason = [](int error) { return QByteArray::fromStdString(text::ErrnoText(error)); };
    // The first two targets can be saved: one does not exist yet, the other is an ordinary file
    // that is replaced.
    QTest::newRow("a new file") << "raport.pdf" << true << QByteArray();
    QTest::newRow("an earlier file") << "wcześniej.pdf" << true << QByteArray();
    // The file exists and could be written; it is refused only because it is registered as
    // protected.
    QTest::newRow("the list being checked")
        << "lista.txt" << false << QByteArray::fromStdString(files::ReasonText(files::SaveRefusal::ListBeingChecked));
    QTest::newRow("a folder") << "folder" << false << errnoReason(EISDIR);
    QTest::newRow("a missing folder") << "brak/raport.pdf" << false << errnoReason(ENOENT);
}

void TestReport::savedAsTheResultsAre()
{
    QFETCH(QString, target);
    QFETCH(bool, saved);
    QFETCH(QByteArray, reason);
    const QString folder = dir.filePath(QStringLiteral("zapis-%1").arg(++m_folders));
    // Creates the row's folder together with a subfolder called "folder", the target that is not a
    // file.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/folder")));
    for (const char* name : {"wcześniej.pdf", "lista.txt"}) {
        QFile file(folder + '/' + QString::fromUtf8(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("wcześniejsze\n");
    }
    const std::string list = QFile::encodeName(folder + QStringLiteral("/lista.txt")).toStdString();
    const QString path = folder + '/' + target;
    // Remembers the target's contents to compare after a refusal. A folder or a missing file has
    // none.
    const QByteArray before = QFileInfo(path).isFile() ? tool("cat", {path}) : QByteArray();

    files::ProtectedFiles protectedFiles;
    // The list is protected by the identity of the file, not by its path, so it has to exist
    // before this line.
    if (const std::optional<files::FileIdentity> listFile = files::IdentityOfFile(list))
        protectedFiles.Add(*listFile, files::SaveRefusal::ListBeingChecked);
    // Stays empty when the save succeeds, so it also tells which of the two outcomes occurred.
    std::optional<std::string> refusal;
    try {
        report::SaveReport(QFile::encodeName(path).toStdString(), report::ReportInputOfRun(usualRun(kFirstEnd, false)),
                           protectedFiles);
    } catch (const text::Exception& error) {
        refusal = error.what();
    }
    QCOMPARE(!refusal, saved);
    if (refusal)
        QCOMPARE(QByteArray::fromStdString(*refusal),
                 QByteArray::fromStdString(
                     files::CannotSaveText(QFile::encodeName(path).toStdString(), reason.toStdString())));
    if (saved) {
        // An earlier file of plain text would give -1 here, so this also shows that it was
        // replaced by a real report.
        QCOMPARE(pagesOf(path), 1);
    } else if (QFileInfo(path).isFile()) {
        QCOMPARE(tool("cat", {path}), before);
    }
    // Holds for every row, not only for the one that aims at the list. The folder then holds the
    // two files made above, and a third only where raport.pdf was new.
    QCOMPARE(tool("cat", {folder + QStringLiteral("/lista.txt")}), QByteArray("wcześniejsze\n"));
    // Nothing half-written left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2 + (saved && target == "raport.pdf" ? 1 : 0));
}

void TestReport::writtenFromItsReader_data()
{
    QTest::addColumn<bool>("read"); // the reader finds the input
    QTest::addColumn<QString>("target"); // in a folder of the row's own
    // Empty where the report is to be written.
    QTest::addColumn<QString>("message"); // "%1": the target's path

    QTest::newRow("written") << true << "raport.pdf" << QString();
    QTest::newRow("nothing to read") << false << "raport.pdf"
                                     << QStringLiteral("Nie zapisano raportu: historia jest zajęta.");
    // CannotSaveText is given "%1" as the path, which leaves a template; the test puts in the real
    // path, known only once the row's folder has been named.
    QTest::newRow("a missing folder") << true << "brak/raport.pdf"
                                      << QStringLiteral("Nie zapisano raportu: ")
                                             + QString::fromStdString(text::Cp1250ToUtf8(
                                                 files::CannotSaveText("%1", text::ErrnoText(ENOENT))));
}

// The reader's failure and the save's refusal both come back as the one
// sentence that the window shows; nothing is written for either.
void TestReport::writtenFromItsReader()
{
    QFETCH(bool, read);
    QFETCH(QString, target);
    QFETCH(QString, message);
    const QString folder = dir.filePath(QStringLiteral("zapis-%1").arg(++m_folders));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + '/' + target;
    // Counted because reading the history is the reader's task alone: it must happen once, also
    // when it fails or the save is refused.
    int reads = 0;
    const auto reader = [&] {
        ++reads;
        report::ReportSource source;
        if (read)
            source.input = report::ReportInputOfRun(usualRun(kFirstEnd, false));
        else
            source.failure = QStringLiteral("historia jest zajęta");
        return source;
    };
    // The empty last argument means that no file is protected.
    const QString failure = report::WriteReportOf(reader, QFile::encodeName(path).toStdString(), {});
    QCOMPARE(reads, 1);
    // `arg` is called only where there is a placeholder, since Qt warns about a string without
    // one.
    QCOMPARE(failure, message.contains(QStringLiteral("%1")) ? message.arg(path) : message);
    // A file exists exactly when no sentence came back.
    QCOMPARE(QFileInfo(path).isFile(), message.isEmpty());
    if (message.isEmpty())
        QCOMPARE(pagesOf(path), 1);
}

void TestReport::inputFromTheHistory_data()
{
    QTest::addColumn<int>("recorded"); // runs of the domain, a day apart
    QTest::addColumn<int>("asked"); // -1: the latest; else the n-th recorded, from 0
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("previous");

    QTest::newRow("no run") << 0 << -1 << false << 0 << false;
    QTest::newRow("first run") << 1 << -1 << true << 1 << false;
    QTest::newRow("latest of three") << 3 << -1 << true << 3 << true;
    // The chart holds twelve runs at most, so the two oldest of the fourteen are left out.
    QTest::newRow("latest of fourteen") << 14 << -1 << true << 12 << true;
    // Run 5 is the sixth recorded. The report looks back from it, so the eight later runs do not
    // count: six points.
    QTest::newRow("an earlier run by its number") << 14 << 5 << true << 6 << true;
    // Later runs exist, but none before it, so there is nothing to compare with.
    QTest::newRow("the first run by its number") << 14 << 0 << true << 1 << false;
    QTest::newRow("a number of no run") << 3 << 99 << false << 0 << false;
}

void TestReport::inputFromTheHistory()
{
    QFETCH(int, recorded);
    QFETCH(int, asked);
    QFETCH(bool, found);
    QFETCH(int, points);
    QFETCH(bool, previous);

    const std::string file
        = QFile::encodeName(dir.filePath(QStringLiteral("historia-%1.sqlite").arg(++m_folders))).toStdString();
    // A new database for each row, so the runs recorded for one row cannot add to the points of
    // another.
    history::HistoryDatabase history(file, file, history::HistoryDatabase::Access::Write);
    std::vector<std::int64_t> ids;
    for (int i = 0; i < recorded; ++i) {
        // Run i finds i entries among its rows, so that each is told by its counts.
        std::vector<core::ResultRow> rows;
        rows.reserve(14);
        // Run 3, for example, has "Jest" in rows 0 to 2 and "Nie" in the other eleven. Fourteen
        // rows are enough, as the last run, number 13, needs 13 entries.
        for (int r = 0; r < 14; ++r)
            rows.push_back(row("http://k" + std::to_string(r) + ".pl/", r < i ? "Jest" : "Nie"));
        ids.push_back(history.Record(runOf(kFirstEnd + i * kDay, std::move(rows))));
    }
    // Another domain's run, later than all, is none of these.
    history::RunRecord other = runOf(kFirstEnd + 100 * kDay, {row("http://k.pl/", "Jest")});
    // Changed before recording, since runOf gives every run the same domain.
    other.domain = "inna.pl";
    const std::int64_t otherId = history.Record(other);

    std::optional<std::int64_t> runId;
    // An `asked` beyond the recorded runs becomes a number past the last one given out, so it
    // names no run of either domain.
    if (asked >= 0)
        runId = asked < recorded ? ids[asked] : otherId + asked;
    // The runs were recorded for "żółw.pl"; asking with capitals must find the same ones.
    const std::optional<report::ReportInput> input = report::ReportInputFromHistory(history, cp1250("żółw.PL"), runId);
    QCOMPARE(input.has_value(), found);
    if (!found)
        return;
    // The index of the run expected in the report. For the latest it is the last one recorded for
    // this domain, not the other domain's later run.
    const int reported = asked >= 0 ? asked : recorded - 1;
    QCOMPARE(input->run.id, ids[reported]);
    QCOMPARE(input->run.rows.size(), std::size_t {14});
    QCOMPARE(input->previous.has_value(), previous);
    if (previous) {
        // The previous run is the one directly before the reported run, and it comes with its
        // rows, which the list of changes needs.
        QCOMPARE(input->previous->id, ids[reported - 1]);
        QCOMPARE(input->previous->rows.size(), std::size_t {14});
    }
    QCOMPARE(static_cast<int>(input->chart.size()), points);
    // Oldest first, the run itself last.
    for (int i = 0; i < points; ++i) {
        // With fourteen runs and twelve points, `reported` is 13, so the points must show 2, 3 and
        // so on up to 13 entries. For run 5 with six points they go from 0 to 5.
        QCOMPARE(input->chart[i].found, reported - points + 1 + i);
        QCOMPARE(input->chart[i].endedAt, kFirstEnd + (reported - points + 1 + i) * kDay);
    }
    QVERIFY(!input->version.empty());
}

// Two directories have an entry and one did not answer. Only one of the two links is followed, so
// the nofollow link must not be counted.
void TestReport::chartPointCounts()
{
    const history::RunRecord run = usualRun(kFirstEnd, true);
    const report::ChartPoint point = report::PointOf(run);
    QCOMPARE(point.found, 2);
    QCOMPARE(point.missing, 0);
    QCOMPARE(point.withoutVerdict, 1);
    QCOMPARE(point.followedLinks, std::optional<int>(1));
    history::RunRecord unverified = run;
    unverified.verifiedLinks = false;
    // Without verified links the count is absent, not zero: zero would claim that the links were
    // checked and none was followed.
    QCOMPARE(report::PointOf(unverified).followedLinks, std::optional<int>());
}

QTEST_MAIN(TestReport)
#include "TestReport.moc"
