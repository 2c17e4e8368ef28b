/*
 * Tests the text file of watched domains from parsing to writing. ParseWatchFile gets raw bytes,
 * ReadWatchFile and WriteWatchFile get a path in a temporary folder, and CheckedDomain gets a
 * single name. Failures come as WatchError with a problem and, for parsing, the line, which the
 * data tables name for each damaged input. Domains are compared in Windows-1250 and list paths in
 * UTF-8, so the tests convert at the borders. For files that must stay untouched, the state is
 * taken before the call and compared after it.
 */
#include "text/CodePage.h"
#include "watch/WatchFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Makes the enum known to Qt's meta-type system, through which addColumn and QFETCH pass values;
// the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(watch::WatchProblem)

// The watched domains' file: what a person or a script may write into it,
// what makes a file refused whole (with the line), what stands at its name
// that is never read nor replaced, and that a write reads back as it was.
class TestWatchFile : public QObject {
    Q_OBJECT
private slots:
    void readsWhatAPersonWrites_data();
    void readsWhatAPersonWrites();
    void refusesDamagedLines_data();
    void refusesDamagedLines();
    void hostileFilesAreLeftAsTheyAre_data();
    void hostileFilesAreLeftAsTheyAre();
    void tenThousandDomainsRead();
    void oneMoreIsRefused();
    void writtenIsReadBack_data();
    void writtenIsReadBack();
    void writeRefusesWhatItMayNotReplace_data();
    void writeRefusesWhatItMayNotReplace();
    void noFileIsNoDomain();
    void domainsCheckedAsTheWindowChecks_data();
    void domainsCheckedAsTheWindowChecks();
};

namespace {

using watch::WatchedDomain;
using watch::WatchProblem;

// Needs only to differ from the user running the test; chown gets it as both user and group.
constexpr uid_t kOtherUser = 4321;

// The two choices follow the order of the file: "nie; tak" becomes https false, verifyLinks true.
// The domain is expected in Windows-1250, the list's path in UTF-8, as the rows with Polish
// letters show.
WatchedDomain watched(std::string domain, std::string list, core::ListKind kind = core::ListKind::Plain,
                      bool https = false, bool verifyLinks = false)
{
    return {std::move(domain), std::move(list), kind, https, verifyLinks};
}

// Gives the path as bytes in the encoding of file names and creates nothing, so a test decides
// what stands there.
std::string fileName(const QTemporaryDir& folder, const char* name = "obserwowane-domeny.txt")
{
    return QFile::encodeName(folder.filePath(QString::fromUtf8(name))).toStdString();
}

// The result is void because QVERIFY and QCOMPARE leave the function with a plain return.
void writeBytes(const std::string& path, const QByteArray& bytes)
{
    QFile file(QFile::decodeName(path.c_str()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The bytes of a regular file, links not followed; a FIFO is never opened.
QByteArray bytesAt(const std::string& path)
{
    struct stat status { };
    // The texts in brackets stand for a missing or special file and for one that cannot be read,
    // so comparing before and after still works for them.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return "(no regular file)";
    QFile file(QFile::decodeName(path.c_str()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// The problem and line of a failed parse; CannotOpen with line 0 when it
// did not fail.
std::pair<WatchProblem, std::size_t> failureOf(std::string_view bytes)
{
    // Anything but a WatchError passes through and fails the calling test.
    try {
        watch::ParseWatchFile(bytes);
    } catch (const watch::WatchError& error) {
        return {error.Failure().problem, error.Failure().line};
    }
    return {WatchProblem::CannotOpen, 0};
}

QByteArray manyDomains(int count)
{
    QByteArray bytes = "wersja 1\n";
    for (int i = 0; i < count; ++i)
        bytes += "klient" + QByteArray::number(i) + ".pl; zwykła; nie; tak; /home/ania/listy/katalogi-2026.txt\n";
    return bytes;
}

} // namespace

void TestWatchFile::readsWhatAPersonWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::vector<WatchedDomain>>("expected");
    const auto plain = core::ListKind::Plain;
    const auto orbisk = core::ListKind::Orbisk;
    QTest::newRow("as written") << QByteArray("# Trawlik: obserwowane domeny\nwersja 1\n"
                                              "klient.pl; zwykła; nie; tak; /home/a/k.txt\n")
                                << std::vector {watched("klient.pl", "/home/a/k.txt", plain, false, true)};
    // The version line may be missing, blank lines are skipped, the last line needs no line end,
    // and "zwykla" without the Polish letter is taken too.
    QTest::newRow("no version, no blanks, CR LF")
        << QByteArray("sklep.com.pl;orbisk;tak;nie;/l/o.txt\r\n\r\nfirma.eu;zwykla;nie;nie;/l/p.txt")
        << std::vector {watched("sklep.com.pl", "/l/o.txt", orbisk, true, false),
                        watched("firma.eu", "/l/p.txt", plain, false, false)};
    // Four separators are enough to split a line; later semicolons and blanks belong to the path.
    // Here "/l/a;b; c.txt" stays whole.
    QTest::newRow("semicolons in the list's name")
        << QByteArray("a.pl.x; zwykła; nie; nie; /l/a;b; c.txt\n") << std::vector {watched("a.pl.x", "/l/a;b; c.txt")};
    // The byte order mark is skipped, so the # behind it still opens a comment; blanks around
    // fields are dropped, also at the end of the path.
    QTest::newRow("BOM, comments, indents")
        << QByteArray("\xEF\xBB\xBF# x\n   # y\n\t\n  k.pl.x ; orbisk ; nie ; nie ; /k \n")
        << std::vector {watched("k.pl.x", "/k", orbisk)};
    // One line, two encodings: the domain comes out in Windows-1250, while the path keeps its
    // UTF-8 bytes.
    QTest::newRow("UTF-8 domain and list")
        << QByteArray("żółw.pl; zwykła; nie; nie; /home/ania/Pobrane/łódź.txt\n")
        << std::vector {watched(text::Utf8ToCp1250("żółw.pl"), "/home/ania/Pobrane/łódź.txt")};
    // A file saved by hand in the old code page: its bytes are no UTF-8.
    QTest::newRow("Windows-1250 by hand") << QByteArray("\xBF\xF3\xB3w.pl; zwyk\xB3"
                                                        "a; nie; nie; /l/\xB3\xF3"
                                                        "d\x9F.txt\n")
                                          << std::vector {watched(text::Utf8ToCp1250("żółw.pl"), "/l/łódź.txt")};
    // No domains is a valid result and not a failure.
    QTest::newRow("only comments") << QByteArray("# nic\n") << std::vector<WatchedDomain> {};
}

void TestWatchFile::readsWhatAPersonWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::vector<WatchedDomain>, expected);
    const auto domains = watch::ParseWatchFile(bytes.toStdString());
    // Equal sizes come first, since the loop indexes both vectors.
    QCOMPARE(domains.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // These two comparisons print the differing text; the whole-struct check below covers the
        // kind and the choices but tells just that something differs.
        QCOMPARE(domains[i].domain, expected[i].domain);
        QCOMPARE(domains[i].listFile, expected[i].listFile);
        QVERIFY(domains[i] == expected[i]);
    }
}

void TestWatchFile::refusesDamagedLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<WatchProblem>("problem");
    QTest::addColumn<int>("line");
    // A valid line put before or after the damaged one, so the expected number proves that lines
    // are counted and not merely reported as 1.
    const QByteArray good = "k.pl.x; zwykła; nie; nie; /l.txt\n";
    QTest::newRow("too few fields") << good + "b.pl.x; zwykła; nie; /l.txt\n" << WatchProblem::MissingFields << 2;
    QTest::newRow("short domain") << QByteArray("# c\nab; zwykła; nie; nie; /l\n") << WatchProblem::DomainTooShort << 2;
    QTest::newRow("blank in domain") << QByteArray("a b.pl; zwykła; nie; nie; /l\n") << WatchProblem::DomainHasBlanks
                                     << 1;
    QTest::newRow("control in domain") << QByteArray("ab\x01.pl; zwykła; nie; nie; /l\n")
                                       << WatchProblem::DomainHasBlanks << 1;
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape before it.
    QTest::newRow("no IDNA form") << QByteArray("a\xE2\x80\xAE"
                                                "b.pl; zwykła; nie; nie; /l\n")
                                  << WatchProblem::DomainNotInCodePage << 1;
    QTest::newRow("kind") << good + "m.pl.x; csv; nie; nie; /l.txt\n" << WatchProblem::UnknownListKind << 2;
    // The choices are the Polish words alone; "yes" is refused and not read as no.
    QTest::newRow("choice") << QByteArray("k.pl.x; zwykła; yes; nie; /l\n") << WatchProblem::UnknownChoice << 1;
    QTest::newRow("relative list") << QByteArray("k.pl.x; zwykła; nie; nie; listy/l.txt\n")
                                   << WatchProblem::ListNotAbsolute << 1;
    // An empty path is reported as not absolute; it has no problem of its own.
    QTest::newRow("empty list") << QByteArray("k.pl.x; zwykła; nie; nie;\n") << WatchProblem::ListNotAbsolute << 1;
    QTest::newRow("control in list") << QByteArray("k.pl.x; zwykła; nie; nie; /l\x07.txt\n")
                                     << WatchProblem::ListHasControls << 1;
    QTest::newRow("repeated") << good + "# x\n" + good << WatchProblem::RepeatedDomain << 3;
    // Case and a dot at the end make no difference, so K.PL.X. repeats k.pl.x although kind,
    // choices and list differ.
    QTest::newRow("repeated by case and dot") << good + "K.PL.X.; orbisk; tak; tak; /m\n"
                                              << WatchProblem::RepeatedDomain << 2;
    // The Polish spelling and its xn-- form are one domain, so the comparison cannot be made on
    // the written bytes.
    QTest::newRow("repeated by IDNA form")
        << QByteArray("żółw.pl; zwykła; nie; nie; /l\nxn--w-uga1v8h.pl; zwykła; nie; nie; /m\n")
        << WatchProblem::RepeatedDomain << 2;
    QTest::newRow("NUL byte") << good + QByteArray("m.pl.x; zwykła; nie; nie; /l\0.txt\n", 35) + good
                              << WatchProblem::NulByte << 2;
    QTest::newRow("newer version") << QByteArray("wersja 2\n") + good << WatchProblem::NewerVersion << 1;
    QTest::newRow("version without number") << QByteArray("wersja x\n") << WatchProblem::BadVersionLine << 1;
    // A number too large to be taken as a version is a bad line, not a newer version.
    QTest::newRow("version of digits only")
        << QByteArray("wersja 99999999999999\n") << WatchProblem::BadVersionLine << 1;
}

void TestWatchFile::refusesDamagedLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(WatchProblem, problem);
    QFETCH(int, line);
    const auto [met, metLine] = failureOf(bytes.toStdString());
    QCOMPARE(met, problem);
    QCOMPARE(metLine, static_cast<std::size_t>(line));
}

void TestWatchFile::hostileFilesAreLeftAsTheyAre_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<WatchProblem>("problem");
    QTest::newRow("FIFO") << QStringLiteral("fifo") << WatchProblem::NotRegularFile;
    QTest::newRow("folder") << QStringLiteral("folder") << WatchProblem::NotRegularFile;
    QTest::newRow("link") << QStringLiteral("link") << WatchProblem::SymbolicLink;
    QTest::newRow("foreign") << QStringLiteral("foreign") << WatchProblem::ForeignFile;
    QTest::newRow("too large") << QStringLiteral("large") << WatchProblem::TooLarge;
    QTest::newRow("damaged") << QStringLiteral("damaged") << WatchProblem::MissingFields;
}

void TestWatchFile::hostileFilesAreLeftAsTheyAre()
{
    QFETCH(QString, kind);
    QFETCH(WatchProblem, problem);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = fileName(folder);
    const QByteArray good = "k.pl.x; zwykła; nie; nie; /l.txt\n";
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QCOMPARE(::mkdir(path.c_str(), 0700), 0);
    } else if (kind == QLatin1String("link")) {
        // The link points to a valid file, so the refusal is due to the link itself and not to
        // what it leads to.
        writeBytes(fileName(folder, "elsewhere.txt"), good);
        QCOMPARE(::symlink(fileName(folder, "elsewhere.txt").c_str(), path.c_str()), 0);
    } else if (kind == QLatin1String("foreign")) {
        writeBytes(path, good);
        // Giving a file away needs privileges, so without them this row is skipped.
        if (::chown(path.c_str(), kOtherUser, kOtherUser) != 0)
            QSKIP("Only root can give a file to another user here.");
    } else if (kind == QLatin1String("large")) {
        QFile file(QFile::decodeName(path.c_str()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit, made by setting the size without writing any content.
        QVERIFY(file.resize(static_cast<qint64>(watch::kLargestWatchFile) + 1));
    } else {
        // The third line repeats the first, but the ruined second one comes earlier, so
        // MissingFields is expected.
        writeBytes(path, good + "ruined line\n" + good);
    }
    // Taken with lstat, which describes the link itself and not its target.
    struct stat before { };
    QCOMPARE(::lstat(path.c_str(), &before), 0);
    const QByteArray bytesBefore = bytesAt(path);
    try {
        watch::ReadWatchFile(path);
        QFAIL("read");
    } catch (const watch::WatchError& error) {
        QCOMPARE(error.Failure().problem, problem);
        // The exception's text is Windows-1250, so it is converted before it is compared with
        // Polish words.
        const QString message = QString::fromStdString(text::Cp1250ToUtf8(error.what()));
        QVERIFY2(message.contains(QStringLiteral("obserwowane-domeny.txt")), qPrintable(message));
        // Every row expects these words, which tell the user that the file was left as it was.
        QVERIFY2(message.contains(QStringLiteral("bez zmian")), qPrintable(message));
        if (problem == WatchProblem::TooLarge)
            QVERIFY2(message.contains(QStringLiteral("większy niż 16 MiB.")), qPrintable(message));
    }
    // Nor does a write replace it, but a damaged file of the user's, which
    // the window never offers to write over since it shows no domains.
    if (kind != QLatin1String("damaged") && kind != QLatin1String("large"))
        QVERIFY_THROWS_EXCEPTION(text::Exception, watch::WriteWatchFile(path, {watched("n.pl.x", "/n")}));
    struct stat after { };
    QCOMPARE(::lstat(path.c_str(), &after), 0);
    // A file put in its place would have another inode, even with equal bytes. For the FIFO, the
    // folder and the link, inode and mode carry the check, as bytesAt gives the same marker text
    // for them.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(bytesAt(path), bytesBefore);
}

void TestWatchFile::tenThousandDomainsRead()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = fileName(folder);
    // Exactly the largest number allowed, so the limit itself is still accepted.
    writeBytes(path, manyDomains(static_cast<int>(watch::kMostWatchedDomains)));
    const auto domains = watch::ReadWatchFile(path);
    QCOMPARE(domains.size(), watch::kMostWatchedDomains);
    // Numbering starts at 0, so the last of 10000 is klient9999.pl; this shows that the order is
    // kept and the end is read.
    QCOMPARE(domains.back().domain, std::string("klient9999.pl"));
}

void TestWatchFile::oneMoreIsRefused()
{
    const auto [problem, line] = failureOf(manyDomains(static_cast<int>(watch::kMostWatchedDomains) + 1).toStdString());
    QCOMPARE(problem, WatchProblem::TooManyDomains);
    QCOMPARE(line, watch::kMostWatchedDomains + 2);
    const QString sentence
        = QString::fromStdString(text::Cp1250ToUtf8(watch::ProblemText({WatchProblem::TooManyDomains, line, 0, 0})));
    // The sentence names the limit and leaves out the line it was given.
    QCOMPARE(sentence, QStringLiteral("Obserwowanych domen nie może być więcej niż 10000."));
}

void TestWatchFile::writtenIsReadBack_data()
{
    QTest::addColumn<std::vector<WatchedDomain>>("domains");
    QTest::newRow("none") << std::vector<WatchedDomain> {};
    QTest::newRow("each choice") << std::vector {
        watched("klient.pl", "/home/a/k.txt"),
        watched("sklep.com.pl", "/l/o;x.txt", core::ListKind::Orbisk, true, false),
        watched("firma.eu", "/l/p.txt", core::ListKind::Plain, false, true),
        watched(text::Utf8ToCp1250("żółw.pl"), "/home/ania/łódź lista.txt", core::ListKind::Orbisk, true, true)};
}

void TestWatchFile::writtenIsReadBack()
{
    QFETCH(std::vector<WatchedDomain>, domains);
    QTemporaryDir folder;
    // The name below has a folder in it that nobody has made, so WriteWatchFile must create it.
    QVERIFY(folder.isValid());
    // The settings folder may not be there yet.
    const std::string path = fileName(folder, "Trawlik/obserwowane-domeny.txt");
    watch::WriteWatchFile(path, domains);
    QVERIFY(watch::ReadWatchFile(path) == domains);
    const QByteArray bytes = bytesAt(path);
    // The heading and the version are written even when there are no domains.
    QVERIFY(bytes.startsWith("# Trawlik: obserwowane domeny\nwersja 1\n"));
    // Written again over itself, as each change of the window does.
    std::vector<WatchedDomain> more = domains;
    more.push_back(watched("nowy.pl", "/n.txt"));
    // The third argument is what the writer believes the file holds. It matches here, so the write
    // goes through.
    watch::WriteWatchFile(path, more, &domains);
    QVERIFY(watch::ReadWatchFile(path) == more);
    // Not over what someone else wrote in between.
    try {
        // The file now holds one domain more than &domains says, nowy.pl, so the same argument is
        // out of date and the write must be refused.
        watch::WriteWatchFile(path, {}, &domains);
        QFAIL("written over a change");
    } catch (const watch::WatchError& error) {
        QCOMPARE(error.Failure().problem, WatchProblem::ChangedMeanwhile);
    }
    // The refused write left the last good content in place.
    QVERIFY(watch::ReadWatchFile(path) == more);
}

void TestWatchFile::writeRefusesWhatItMayNotReplace_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("a link to the user's own file") << true;
    QTest::newRow("a FIFO") << false;
}

void TestWatchFile::writeRefusesWhatItMayNotReplace()
{
    QFETCH(bool, link);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = fileName(folder);
    const std::string target = fileName(folder, "target.txt");
    // The target is valid and the user's own, so the refusal cannot come from its content or its
    // owner.
    writeBytes(target, "k.pl.x; zwykła; nie; nie; /l.txt\n");
    // Both calls return 0 on success, so one comparison serves the link and the FIFO.
    QCOMPARE(link ? ::symlink(target.c_str(), path.c_str()) : ::mkfifo(path.c_str(), 0600), 0);
    try {
        watch::WriteWatchFile(path, {watched("n.pl.x", "/n")});
        QFAIL("written");
    } catch (const text::Exception& error) {
        const QString message = QString::fromStdString(text::Cp1250ToUtf8(error.what()));
        QVERIFY2(message.startsWith(QStringLiteral("Nie można zapisać pliku obserwowanych domen")),
                 qPrintable(message));
    }
    // A write that followed the link would have changed this file.
    QCOMPARE(bytesAt(target), QByteArray("k.pl.x; zwykła; nie; nie; /l.txt\n"));
}

void TestWatchFile::noFileIsNoDomain()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A missing file gives an empty result instead of an error.
    QVERIFY(watch::ReadWatchFile(fileName(folder)).empty());
    // Reading must not create the file as a side effect.
    QVERIFY(!QFile::exists(QFile::decodeName(fileName(folder).c_str())));
}

void TestWatchFile::domainsCheckedAsTheWindowChecks_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("trimmed") << QStringLiteral("  klient.pl \t") << QStringLiteral("klient.pl");
    QTest::newRow("four characters") << QStringLiteral("a.pl") << QStringLiteral("a.pl");
    // Length is measured after trimming: " .pl " leaves three characters and is refused, while
    // a.pl with four passes.
    QTest::newRow("three characters") << QStringLiteral(" .pl ") << QString();
    QTest::newRow("international") << QStringLiteral("żółw.pl") << QStringLiteral("żółw.pl");
    // Windows-1250 has the no-break space and the soft hyphen, so both survive the conversion and
    // reach the check. The first counts as a blank and is refused; the second is accepted and
    // stays in the stored name.
    QTest::newRow("no-break space") << QStringLiteral("a\u00A0b.pl") << QString();
    QTest::newRow("soft hyphen, which IDNA drops") << QStringLiteral("ab\u00ADc.pl") << QStringLiteral("ab\u00ADc.pl");
    QTest::newRow("space inside") << QStringLiteral("a b.pl") << QString();
    // A semicolon separates the fields of the file, so a domain holding one could not be read
    // back.
    QTest::newRow("separator") << QStringLiteral("a;b.pl") << QString();
}

void TestWatchFile::domainsCheckedAsTheWindowChecks()
{
    QFETCH(QString, domain);
    QFETCH(QString, stored);
    const std::string cp1250 = text::Utf8ToCp1250(domain.toStdString());
    // Both ways of failing are caught: a name wrongly accepted is compared with the empty text and
    // differs, and a name wrongly refused meets a stored text that is not empty.
    try {
        const std::string checked = watch::CheckedDomain(cp1250);
        QCOMPARE(QString::fromStdString(text::Cp1250ToUtf8(checked)), stored);
    } catch (const watch::WatchError&) {
        QVERIFY2(stored.isEmpty(), "refused");
    }
}

QTEST_GUILESS_MAIN(TestWatchFile)
#include "TestWatchFile.moc"
