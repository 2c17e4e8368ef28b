/*
 * Checks how argument lists become a CommandLine: a mode, an error text and, for a run, a set of
 * batch options. Qt Test calls a _data slot first, then its partner once for each row, so the
 * tables hold the rules and the test bodies stay short. A body turns the row's strings into UTF-8
 * bytes with argumentsOf, passes them to ParseCommandLine and compares the result with the row.
 * The Polish error texts are compared whole, so rewording a message in the parser means changing
 * its row too. The last test reads the usage text instead of parsing.
 */
#include "app/CommandLine.h"

#include <QtTest>

// The program's arguments: when the window starts, when a check runs from
// the command line and with what, and what a wrong call is told.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds tests among the private slots and pairs them by name: parse_data fills the
    // table that parse reads. Renaming one half of a pair alone breaks the link, and the body's
    // QFETCH then has no data.
    void parse_data();
    void parse();
    void severalDomainsAndHostDelay_data();
    void severalDomainsAndHostDelay();
    void historyChoice_data();
    void historyChoice();
    void verifyLinksFlag_data();
    void verifyLinksFlag();
    void reportFile_data();
    void reportFile();
    void usageNamesEveryOption();
};

namespace {

using Mode = CommandLine::Mode;

// Builds the parser's input without a program name in front, so the first element is already an
// argument. toStdString encodes as UTF-8, which is why "żółw" arrives as 7 bytes for 4 letters.
std::vector<std::string> argumentsOf(const QStringList& list)
{
    std::vector<std::string> arguments;
    for (const QString& argument : list)
        arguments.push_back(argument.toStdString());
    return arguments;
}

} // namespace

// The macro specializes a Qt template, so it has to stand outside the unnamed namespace and before
// the first column of this type.
Q_DECLARE_METATYPE(CommandLine::Mode)

void TestCommandLine::parse_data()
{
    // Values streamed into a row fill the columns in the order they are added here, and their
    // types must match. A plain string literal is stored as a QString, read as UTF-8.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("error");
    // For Mode::Batch: domain, list, csv, workers, orbisk, https.
    QTest::addColumn<QStringList>("options");

    // A complete, valid call. Rows that append to it differ from a good run only in what they add,
    // so an expected error can come only from the addition.
    const QStringList run {"--domain", "example.pl", "--list", "lista.txt"};
    // What the run above gives when nothing else is set: no results file, 10 workers, both flags
    // off. The order is that of the options column.
    const QStringList defaults {"example.pl", "lista.txt", "", "10", "false", "false"};
    const QString workersError
        = QStringLiteral("--workers: liczba wątków musi być liczbą całkowitą od 1 do 1000, a podano \"%1\"");

    QTest::newRow("no arguments") << QStringList {} << Mode::Window << "" << QStringList {};
    // Arguments the program does not know still start the window when none of its own options is
    // among them. Beside a run's options, an unknown one is an error, as in the "unknown option"
    // row.
    QTest::newRow("Qt's own arguments") << QStringList {"-style", "fusion", "--reverse"} << Mode::Window << ""
                                        << QStringList {};
    QTest::newRow("domain and list") << run << Mode::Batch << "" << defaults;
    // The options come in another order than the columns, and both paths and domain may hold
    // letters outside ASCII.
    QTest::newRow("every option") << QStringList {"--orbisk", "--list", "ł.txt",      "--workers", "50",
                                                  "--https",  "--csv",  "wyniki.csv", "--domain",  "żółw.pl"}
                                  << Mode::Batch << ""
                                  << QStringList {"żółw.pl", "ł.txt", "wyniki.csv", "50", "true", "true"};
    // The split is at the first equals sign only: "--list=a=b.txt" gives the file "a=b.txt". The
    // row also covers 1, the lowest accepted number of workers.
    QTest::newRow("values after =") << QStringList {"--domain=example.pl", "--list=a=b.txt", "--workers=1", "--csv=-"}
                                    << Mode::Batch << ""
                                    << QStringList {"example.pl", "a=b.txt", "-", "1", "false", "false"};
    QTest::newRow("most workers") << run + QStringList {"--workers", "1000"} << Mode::Batch << ""
                                  << QStringList {"example.pl", "lista.txt", "", "1000", "false", "false"};
    // Together with "domain too short" this fixes that length is counted in letters, not bytes.
    // "żółw" is 4 letters and passes; "żół" is 3 letters and fails, though it takes 6 bytes.
    QTest::newRow("four letters") << QStringList {"--domain", "żółw", "--list", "l"} << Mode::Batch << ""
                                  << QStringList {"żółw", "l", "", "10", "false", "false"};

    QTest::newRow("--help") << QStringList {"--help"} << Mode::Help << "" << QStringList {};
    QTest::newRow("-h") << QStringList {"-h"} << Mode::Help << "" << QStringList {};
    // A request for help wins over mistakes beside it, here a missing value and an unknown option,
    // and leaves the error empty.
    QTest::newRow("help among faults") << QStringList {"--domain", "--bogus", "--help"} << Mode::Help << ""
                                       << QStringList {};
    QTest::newRow("--version") << QStringList {"--version"} << Mode::Version << "" << QStringList {};
    // The worker count 0 would be refused in a run, but the request for the version wins over it.
    QTest::newRow("version among a run's options")
        << run + QStringList {"--version", "--workers", "0"} << Mode::Version << "" << QStringList {};
    // Help wins over version by rank, not by position: it comes second here.
    QTest::newRow("help before version") << QStringList {"--version", "--help"} << Mode::Help << "" << QStringList {};

    QTest::newRow("only domain") << QStringList {"--domain", "example.pl"} << Mode::BadUsage
                                 << "brak opcji --list: podaj plik z adresami katalogów" << QStringList {};
    QTest::newRow("only list") << QStringList {"--list", "lista.txt", "--workers", "5"} << Mode::BadUsage
                               << "brak opcji --domain: podaj szukaną domenę" << QStringList {};
    // One flag of the program is enough to leave the window mode. Both required options are
    // missing, and the message names --domain.
    QTest::newRow("only a flag") << QStringList {"--https"} << Mode::BadUsage
                                 << "brak opcji --domain: podaj szukaną domenę" << QStringList {};
    QTest::newRow("value missing at the end") << QStringList {"--domain", "example.pl", "--list"} << Mode::BadUsage
                                              << "opcja --list wymaga wartości" << QStringList {};
    // An argument that starts with two dashes is not taken as a value, so --domain is reported as
    // lacking one instead of searching for "--list". A lone "-" and numbers such as "-3" still
    // count as values, as other rows show.
    QTest::newRow("option in place of a value") << QStringList {"--domain", "--list", "lista.txt"} << Mode::BadUsage
                                                << "opcja --domain wymaga wartości" << QStringList {};
    // An empty text after the equals sign counts as no value and gets the same message.
    QTest::newRow("empty value") << QStringList {"--domain=", "--list", "lista.txt"} << Mode::BadUsage
                                 << "opcja --domain wymaga wartości" << QStringList {};
    QTest::newRow("unknown option") << run + QStringList {"--bogus"} << Mode::BadUsage << "nieznana opcja --bogus"
                                    << QStringList {};
    QTest::newRow("misspelt option") << QStringList {"--domian", "example.pl", "--list", "l"} << Mode::BadUsage
                                     << "nieznana opcja --domian" << QStringList {};
    QTest::newRow("stray argument") << run + QStringList {"lista2.txt"} << Mode::BadUsage
                                    << "nieoczekiwany argument \"lista2.txt\"" << QStringList {};
    QTest::newRow("flag with a value") << run + QStringList {"--https=tak"} << Mode::BadUsage
                                       << "opcja --https nie przyjmuje wartości" << QStringList {};
    // Only the bare flag asks for the version; with a value attached the call is refused.
    QTest::newRow("version with a value")
        << QStringList {"--version=1"} << Mode::BadUsage << "opcja --version nie przyjmuje wartości" << QStringList {};
    // A second --list is refused rather than replacing the first. --domain is the option that may
    // repeat, as severalDomainsAndHostDelay_data shows.
    QTest::newRow("option twice") << run + QStringList {"--list", "inna.txt"} << Mode::BadUsage
                                  << "opcja --list podana więcej niż raz" << QStringList {};
    QTest::newRow("domain too short") << QStringList {"--domain", "żół", "--list", "l"} << Mode::BadUsage
                                      << "nazwa domeny w --domain musi mieć co najmniej 4 znaki" << QStringList {};
    // The changes follow the results on standard output.
    QTest::newRow("results and changes both to -")
        << run + QStringList {"--csv", "-", "--changes", "-"} << Mode::Batch << ""
        << QStringList {"example.pl", "lista.txt", "-", "10", "false", "false"};
    // The six compared options do not include the changes file, so the expected list equals the
    // defaults. What the row proves is that the call is accepted.
    QTest::newRow("changes to - beside results by default")
        << run + QStringList {"--changes", "-"} << Mode::Batch << "" << defaults;
    QTest::newRow("changes to - beside results in a file")
        << run + QStringList {"--csv", "w.csv", "--changes", "-"} << Mode::Batch << ""
        << QStringList {"example.pl", "lista.txt", "w.csv", "10", "false", "false"};
    // The whole text must be a plain number within the range: a trailing letter, a leading space,
    // a plus sign and a fraction are all refused. 1001 is one past the limit, and 99999999999 does
    // not fit in 32 bits, so it must not wrap into an accepted number. The message quotes the text
    // as given.
    for (const char* workers : {"abc", "5x", " 5", "+5", "0", "-3", "1001", "99999999999", "2.5"})
        QTest::addRow("workers \"%s\"", workers) << run + QStringList {"--workers", workers} << Mode::BadUsage
                                                 << workersError.arg(workers) << QStringList {};
}

void TestCommandLine::parse()
{
    // QFETCH looks a column up by the variable's name, so these names must equal the strings given
    // to addColumn.
    QFETCH(QStringList, arguments);
    QFETCH(Mode, mode);
    QFETCH(QString, error);
    QFETCH(QStringList, options);

    const CommandLine parsed = ParseCommandLine(argumentsOf(arguments));

    QCOMPARE(parsed.mode, mode);
    QCOMPARE(QString::fromStdString(parsed.error.bytes()), error);
    // Only a batch row fills the options column; for the other modes the expected list is empty
    // and there is nothing to compare.
    if (mode != Mode::Batch)
        return;
    const BatchOptions& batch = parsed.batch;
    // Numbers and flags become text so that one comparison covers six fields. The order must
    // follow the options column, or correct values would be compared with the wrong neighbours.
    const QStringList actual {QString::fromStdString(batch.domain),  QString::fromStdString(batch.listFile),
                              QString::fromStdString(batch.csvFile), QString::number(batch.workers),
                              batch.orbisk ? "true" : "false",       batch.https ? "true" : "false"};
    QCOMPARE(actual, options);
}

void TestCommandLine::severalDomainsAndHostDelay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // empty: a run
    QTest::addColumn<QStringList>("domains");
    QTest::addColumn<int>("hostDelay");

    const QStringList list {"--list", "lista.txt"};
    const QString delayError = QStringLiteral("--host-delay: odstęp między zapytaniami do jednego hosta musi być "
                                              "liczbą całkowitą sekund od 0 do 60, a podano \"%1\"");
    // With no --host-delay the interval is 1 second. "a.pl1" has 5 letters, enough for the minimum
    // length of 4.
    QTest::newRow("one domain") << list + QStringList {"--domain", "a.pl1"} << "" << QStringList {"a.pl1"} << 1;
    // The domains keep the order of the command line and are not sorted: c, a, b. Both ways of
    // writing a value may be mixed.
    QTest::newRow("three domains in order")
        << list + QStringList {"--domain", "c.pl1", "--domain=a.pl1", "--domain", "b.pl1"} << ""
        << QStringList {"c.pl1", "a.pl1", "b.pl1"} << 1;
    QTest::newRow("no interval") << list + QStringList {"--domain", "a.pl1", "--host-delay", "0"} << ""
                                 << QStringList {"a.pl1"} << 0;
    QTest::newRow("longest interval") << list + QStringList {"--domain", "a.pl1", "--host-delay=60"} << ""
                                      << QStringList {"a.pl1"} << 60;
    // Different domains may follow one another, but the same one twice is an error that quotes it.
    // In error rows the empty list and the 1 are only fillers, as the body returns before reading
    // them.
    QTest::newRow("same domain twice") << list + QStringList {"--domain", "a.pl1", "--domain", "a.pl1"}
                                       << "domena \"a.pl1\" podana w --domain więcej niż raz" << QStringList {} << 1;
    QTest::newRow("interval twice") << list
                                           + QStringList {"--domain", "a.pl1", "--host-delay", "1", "--host-delay", "2"}
                                    << "opcja --host-delay podana więcej niż raz" << QStringList {} << 1;
    QTest::newRow("report of several") << list + QStringList {"--domain", "a.pl1",    "--domain",
                                                              "b.pl1",    "--report", "r.pdf"}
                                       << "--report: raport PDF dotyczy jednej domeny, a podano kilka opcji --domain"
                                       << QStringList {} << 1;
    // --retry and --report each work with a single domain, so a second --domain makes either of
    // them an error.
    QTest::newRow("re-checks of several")
        << list + QStringList {"--domain", "a.pl1", "--domain", "b.pl1", "--retry", "1"}
        << "--retry: ponowne sprawdzenia działają z jedną domeną, a podano kilka opcji --domain" << QStringList {} << 1;
    // 0 and 60 are accepted above, so "-1" and "61" are the nearest values outside the range. "-1"
    // must reach the range message, not the one about a missing value.
    for (const char* delay : {"-1", "61", "1.5", "abc", " 1", "+1", "99999999999"})
        QTest::addRow("interval \"%s\"", delay) << list + QStringList {"--domain", "a.pl1", "--host-delay", delay}
                                                << delayError.arg(delay) << QStringList {} << 1;
}

void TestCommandLine::severalDomainsAndHostDelay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(QStringList, domains);
    QFETCH(int, hostDelay);

    const CommandLine parsed = ParseCommandLine(argumentsOf(arguments));

    QCOMPARE(QString::fromStdString(parsed.error.bytes()), error);
    // The expected mode follows from the error column: an empty text means a run, any other a
    // wrong call. A row expecting the window, help or version would not fit this table.
    QCOMPARE(parsed.mode, error.isEmpty() ? CommandLine::Mode::Batch : CommandLine::Mode::BadUsage);
    if (!error.isEmpty())
        return;
    QStringList actual;
    for (const std::string& domain : parsed.batch.domains)
        actual << QString::fromStdString(domain);
    QCOMPARE(actual, domains);
    // The single domain field holds the first of the list. constFirst needs a list that is not
    // empty, which holds because error rows have returned and the remaining rows name at least one
    // domain.
    QCOMPARE(QString::fromStdString(parsed.batch.domain), domains.constFirst());
    QCOMPARE(parsed.batch.hostDelay, hostDelay);
}

void TestCommandLine::historyChoice_data()
{
    QTest::addColumn<QStringList>("flags");
    // Text instead of a bool, because there are three outcomes: with no flag the choice stays
    // unset, which differs from "no".
    QTest::addColumn<QString>("recorded"); // "as stored", "yes" or "no"

    QTest::newRow("none: as the window left it") << QStringList {} << "as stored";
    QTest::newRow("--history") << QStringList {"--history"} << "yes";
    // --changes switches recording on by itself, without --history.
    QTest::newRow("--changes records what it compares") << QStringList {"--changes", "z.csv"} << "yes";
    QTest::newRow("--no-history") << QStringList {"--no-history"} << "no";
    QTest::newRow("--no-history wins over --history") << QStringList {"--no-history", "--history"} << "no";
    // The same two flags as in the row above, swapped: the refusal wins by rank, not because it
    // comes last.
    QTest::newRow("--no-history wins, in any order") << QStringList {"--history", "--no-history"} << "no";
    QTest::newRow("--no-history wins over --changes") << QStringList {"--changes", "-", "--no-history"} << "no";
    QTest::newRow("--history with --changes") << QStringList {"--changes", "-", "--history"} << "yes";
}

void TestCommandLine::historyChoice()
{
    QFETCH(QStringList, flags);
    QFETCH(QString, recorded);
    const CommandLine parsed
        = ParseCommandLine(argumentsOf(QStringList {"--domain", "example.pl", "--list", "lista.txt"} + flags));
    QCOMPARE(parsed.mode, Mode::Batch);
    const std::optional<bool> choice = parsed.batch.recordHistory;
    // The empty case is tested before the value is read, since an unset optional has none to read.
    QCOMPARE(QString(!choice ? "as stored" : *choice ? "yes" : "no"), recorded);
}

void TestCommandLine::verifyLinksFlag_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("verifyLinks");
    QTest::newRow("left out") << QStringList {} << Mode::Batch << false;
    QTest::newRow("given") << QStringList {"--verify-links"} << Mode::Batch << true;
    QTest::newRow("with https") << QStringList {"--https", "--verify-links"} << Mode::Batch << true;
    // A flag takes no value, not even one that means yes, and the refused flag must stay off.
    QTest::newRow("with a value") << QStringList {"--verify-links=tak"} << Mode::BadUsage << false;
}

void TestCommandLine::verifyLinksFlag()
{
    QFETCH(QStringList, flags);
    QFETCH(Mode, mode);
    QFETCH(bool, verifyLinks);
    const CommandLine parsed
        = ParseCommandLine(argumentsOf(QStringList {"--domain", "example.pl", "--list", "lista.txt"} + flags));
    QCOMPARE(parsed.mode, mode);
    // Compared in the refused row as well, so verifyLinks has to be false there too.
    QCOMPARE(parsed.batch.verifyLinks, verifyLinks);
}

void TestCommandLine::reportFile_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("error"); // empty: a check from the command line
    QTest::addColumn<QString>("report");

    QTest::newRow("none") << QStringList {} << ""
                          << "";
    QTest::newRow("a file") << QStringList {"--report", "raport żółwia.pdf"} << ""
                            << "raport żółwia.pdf";
    QTest::newRow("after =") << QStringList {"--report=r.pdf", "--no-history"} << ""
                             << "r.pdf";
    QTest::newRow("beside results and changes")
        << QStringList {"--csv", "w.csv", "--changes", "z.csv", "--report", "r.pdf"} << ""
        << "r.pdf";
    // "-" is accepted by --csv and --changes but not here: a PDF report has to go to a named file.
    QTest::newRow("standard output") << QStringList {"--report", "-"}
                                     << "--report: raport PDF trzeba zapisać do pliku, nie na standardowe wyjście"
                                     << "";
    QTest::newRow("no value") << QStringList {"--report"} << "opcja --report wymaga wartości"
                              << "";
    // The report column is empty although "a.pdf" came first, so a refused call must not leave the
    // earlier name behind.
    QTest::newRow("twice") << QStringList {"--report", "a.pdf", "--report", "b.pdf"}
                           << "opcja --report podana więcej niż raz"
                           << "";
}

void TestCommandLine::reportFile()
{
    QFETCH(QStringList, flags);
    QFETCH(QString, error);
    QFETCH(QString, report);
    const CommandLine parsed
        = ParseCommandLine(argumentsOf(QStringList {"--domain", "example.pl", "--list", "lista.txt"} + flags));
    QCOMPARE(parsed.mode, error.isEmpty() ? Mode::Batch : Mode::BadUsage);
    QCOMPARE(QString::fromStdString(parsed.error.bytes()), error);
    // Not limited to successful rows: after an error the report file has to be empty.
    QCOMPARE(QString::fromStdString(parsed.batch.reportFile), report);
}

void TestCommandLine::usageNamesEveryOption()
{
    // The length is passed along with the pointer, so the text need not end in a zero byte. Usage
    // is called twice, which works only while both calls give the same text.
    const QString usage = QString::fromUtf8(Usage().data(), static_cast<qsizetype>(Usage().size()));
    QVERIFY(usage.endsWith('\n'));
    // The list is kept by hand: a new option is checked here only once its name is added. The
    // search is for a part of the text, yet "--no-history" cannot stand in for "--history", as it
    // has a single dash before "history". On failure the missing option is printed.
    for (const char* option :
         {"--domain", "--list", "--orbisk", "--workers", "--https", "--csv", "--retry", "--changes", "--report",
          "--history", "--no-history", "--help", "--version", "--verify-links"})
        QVERIFY2(usage.contains(QLatin1String(option)), option);
}

// Creates a main function without an application object, which parsing strings does not need. The
// moc file is included after it because a class with Q_OBJECT defined in a .cpp file needs its
// generated code in the same file.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
