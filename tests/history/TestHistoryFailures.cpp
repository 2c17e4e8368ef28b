// Each kind of the history's failures and the text it reads as, byte for
// byte: the messages of every window and of the command line quote these.

#include "history/HistoryFailures.h"
#include "text/CodePage.h"

#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

using history::FailureKind;
using history::HistoryFailure;

// Checks Polish messages that are built in code page 1250 by turning each one back to UTF-8 and
// comparing it with a literal as a QString. Apart from the exception check, the tests are
// table-driven: Qt Test calls a slot ending in _data to fill the rows, then runs the slot of the
// same base name once for each row. A row's values must be streamed in the order and with the
// types of the addColumn calls, and QFETCH must use the same names and types. The metatype
// declaration below lets a whole failure serve as one column.
Q_DECLARE_METATYPE(history::HistoryFailure)

class TestHistoryFailures : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void errorCarriesKindAndText();
    void writeFailed_data();
    void writeFailed();
    void readMiss_data();
    void readMiss();
};

void TestHistoryFailures::text_data()
{
    QTest::addColumn<HistoryFailure>("failure");
    QTest::addColumn<QString>("expected");
    // The failure holds its path in code page 1250, where "ó" is the single byte F3, not the UTF-8
    // pair C3 B3. The literal in shown stays Unicode, so a path converted twice or not at all
    // would fail the comparison.
    const std::string file = text::Utf8ToCp1250("/dom/ó/historia.sqlite");
    const QString shown = QStringLiteral("/dom/ó/historia.sqlite");
    const auto row = [&](const char* name, const HistoryFailure& failure, const QString& words) {
        QTest::newRow(name) << failure << words;
    };
    row("busy", {FailureKind::Database, file, "database is locked", SQLITE_BUSY},
        QStringLiteral("plik historii \"%1\": plik jest zajęty przez inny program (database is locked)").arg(shown));
    // An empty detail must drop the brackets too, leaving no "()" at the end.
    row("read only without detail", {FailureKind::Database, file, {}, SQLITE_READONLY},
        QStringLiteral("plik historii \"%1\": plik jest tylko do odczytu").arg(shown));
    // This extended code is SQLITE_CANTOPEN with 6 in the second byte: 14 + 6 * 256 = 1550.
    // Cutting it down to its low byte would give 14 and the plain "cannot open" words of a later
    // row.
    row("link on the way", {FailureKind::Database, file, "x", SQLITE_CANTOPEN_SYMLINK},
        QStringLiteral("plik historii \"%1\": plik albo folder na drodze do niego jest dowiązaniem symbolicznym; "
                       "zostaje, jaki był (x)")
            .arg(shown));
    row("damaged", {FailureKind::Database, file, "ok?", SQLITE_NOTADB},
        QStringLiteral(
            "plik historii \"%1\": plik jest uszkodzony albo nie jest bazą historii; zostaje, jaki był (ok?)")
            .arg(shown));
    row("disk full", {FailureKind::Database, file, "y", SQLITE_FULL},
        QStringLiteral("plik historii \"%1\": brak miejsca na dysku (y)").arg(shown));
    row("cannot open", {FailureKind::Database, file, "z", SQLITE_CANTOPEN},
        QStringLiteral("plik historii \"%1\": nie można otworzyć pliku (z)").arg(shown));
    row("out of memory", {FailureKind::Database, file, {}, SQLITE_NOMEM},
        QStringLiteral("plik historii \"%1\": praca z plikiem wymaga więcej pamięci, niż może zająć historia; "
                       "zostaje, jaki był")
            .arg(shown));
    // A general code with no wording of its own gets the broad "database error" words, and the
    // detail is still shown.
    row("other database error", {FailureKind::Database, file, "w", SQLITE_ERROR},
        QStringLiteral("plik historii \"%1\": błąd bazy danych (w)").arg(shown));
    // Here the detail follows a colon instead of standing in brackets, and the message names a
    // folder, not a file.
    row("folder not made", {FailureKind::FolderNotMade, file, "Permission denied", 0},
        QStringLiteral("nie można utworzyć folderu historii \"%1\": Permission denied").arg(shown));
    row("newer", {FailureKind::Newer, file, {}, 0},
        QStringLiteral("plik historii \"%1\" zapisała nowsza wersja programu; zostaje, jaki był").arg(shown));
    row("foreign", {FailureKind::Foreign, file, {}, 0},
        QStringLiteral("plik historii \"%1\": plik jest bazą danych, ale nie historią sprawdzeń tego programu; "
                       "zostaje, jaki był")
            .arg(shown));
    // Same sentence as for Foreign, but the detail goes in brackets before the semicolon, so the
    // closing words stay last.
    row("stranger", {FailureKind::Stranger, file, "tabela \"obca\"", 0},
        QStringLiteral("plik historii \"%1\": plik jest bazą danych, ale nie historią sprawdzeń tego programu "
                       "(tabela \"obca\"); zostaje, jaki był")
            .arg(shown));
    // The two-argument arg call fills both places in one pass, so a "%2" inside the path would not
    // be taken for a placeholder.
    const QString notRegular
        = QStringLiteral("plik historii \"%1-wal\" nie jest zwykłym plikiem (%2); zostaje, jaki był");
    const std::string companion = file + "-wal";
    // For NotRegular the last value is a file type from the stat mode bits, not an SQLite code.
    row("link", {FailureKind::NotRegular, companion, {}, S_IFLNK},
        notRegular.arg(shown, QStringLiteral("to dowiązanie symboliczne")));
    row("fifo", {FailureKind::NotRegular, companion, {}, S_IFIFO}, notRegular.arg(shown, QStringLiteral("to kolejka")));
    row("folder", {FailureKind::NotRegular, companion, {}, S_IFDIR},
        notRegular.arg(shown, QStringLiteral("to folder")));
    row("character device", {FailureKind::NotRegular, companion, {}, S_IFCHR},
        notRegular.arg(shown, QStringLiteral("to urządzenie")));
    // Block and character devices share one wording, so both rows expect the same text.
    row("block device", {FailureKind::NotRegular, companion, {}, S_IFBLK},
        notRegular.arg(shown, QStringLiteral("to urządzenie")));
    row("socket", {FailureKind::NotRegular, companion, {}, S_IFSOCK},
        notRegular.arg(shown, QStringLiteral("to gniazdo")));
    // A type of 0 matches none of the S_IF constants, so the message lists possible types instead
    // of naming one.
    row("unknown type", {FailureKind::NotRegular, companion, {}, 0},
        notRegular.arg(shown, QStringLiteral("to kolejka, urządzenie, folder albo dowiązanie")));
    // For TimedOut the last value is the limit in seconds, so 30 reads as "30 s".
    row("timed out", {FailureKind::TimedOut, file, {}, 30},
        QStringLiteral("plik historii \"%1\": praca z plikiem trwała dłużej niż 30 s i została przerwana; "
                       "zostaje, jaki był")
            .arg(shown));
    row("stopped", {FailureKind::Stopped, file, {}, 0},
        QStringLiteral("plik historii \"%1\": przerwano pracę z plikiem, bo nikt już nie czeka na jej wynik; "
                       "zostaje, jaki był")
            .arg(shown));
}

void TestHistoryFailures::text()
{
    QFETCH(HistoryFailure, failure);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(text::Cp1250ToUtf8(history::FailureText(failure))), expected);
}

void TestHistoryFailures::errorCarriesKindAndText()
{
    const HistoryFailure failure {FailureKind::Stranger, "h.sqlite", "indeks \"i\"", 0};
    try {
        throw history::HistoryError(failure);
    } catch (const text::Exception& error) {
        // Catching by reference to the base keeps the thrown object whole, so the cast can reach
        // the derived type and its failure. If the cast gives null, QVERIFY leaves the test before
        // the pointer is used.
        const auto* historyError = dynamic_cast<const history::HistoryError*>(&error);
        QVERIFY(historyError);
        QCOMPARE(historyError->Failure().kind, FailureKind::Stranger);
        // Both sides are in the same encoding, so the raw bytes are compared without conversion.
        QCOMPARE(std::string(error.what()), history::FailureText(failure));
    }
}

// Both rows give the same reason without a full stop; the message has to add it before the
// sentence on what stays unchanged.
void TestHistoryFailures::writeFailed_data()
{
    QTest::addColumn<bool>("removal");
    QTest::addColumn<QString>("expected");
    QTest::newRow("record") << false
                            << QStringLiteral("Nie udało się zapisać historii sprawdzeń: plik historii \"ż\": brak "
                                              "miejsca. Wyniki sprawdzenia w tabeli pozostają bez zmian.");
    QTest::newRow("remove") << true
                            << QStringLiteral("Nie udało się usunąć sprawdzeń z historii: plik historii \"ż\": brak "
                                              "miejsca. Historia pozostaje bez zmian.");
}

void TestHistoryFailures::writeFailed()
{
    QFETCH(bool, removal);
    QFETCH(QString, expected);
    const std::string failure = text::Utf8ToCp1250("plik historii \"ż\": brak miejsca");
    const std::string made = removal ? history::RemoveFailedText(failure) : history::RecordFailedText(failure);
    QCOMPARE(QString::fromStdString(text::Cp1250ToUtf8(made)), expected);
}

// The meaning of detail depends on the miss: a reason for Unreadable, a domain for NoEarlierRun,
// and empty for RunGone and RunMissing. Clause starts in lower case with no full stop, Opening
// takes a capital but no full stop, and Sentence takes both.
void TestHistoryFailures::readMiss_data()
{
    QTest::addColumn<history::ReadMiss>("miss");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<history::TextForm>("form");
    QTest::addColumn<QString>("expected");
    using history::ReadMiss;
    using history::TextForm;
    const QString unreadable = QStringLiteral("plik historii \"h\": to folder (ł)");
    QTest::newRow("unreadable, clause")
        << ReadMiss::Unreadable << unreadable << TextForm::Clause
        << QStringLiteral("nie można odczytać historii sprawdzeń: plik historii \"h\": to folder (ł)");
    QTest::newRow("unreadable, sentence")
        << ReadMiss::Unreadable << unreadable << TextForm::Sentence
        << QStringLiteral("Nie można odczytać historii sprawdzeń: plik historii \"h\": to folder (ł).");
    // The reason already ends in a full stop, so Sentence must not add a second one.
    QTest::newRow("unreadable, its own full stop")
        << ReadMiss::Unreadable << QStringLiteral("Brak pamięci.") << TextForm::Sentence
        << QStringLiteral("Nie można odczytać historii sprawdzeń: Brak pamięci.");
    QTest::newRow("no earlier run, clause")
        << ReadMiss::NoEarlierRun << QStringLiteral("łódź.pl") << TextForm::Clause
        << QStringLiteral("historia nie ma wcześniejszego sprawdzenia domeny łódź.pl");
    QTest::newRow("no earlier run, opening")
        << ReadMiss::NoEarlierRun << QStringLiteral("łódź.pl") << TextForm::Opening
        << QStringLiteral("Historia nie ma wcześniejszego sprawdzenia domeny łódź.pl");
    QTest::newRow("no earlier run, sentence")
        << ReadMiss::NoEarlierRun << QStringLiteral("łódź.pl") << TextForm::Sentence
        << QStringLiteral("Historia nie ma wcześniejszego sprawdzenia domeny łódź.pl.");
    QTest::newRow("run gone") << ReadMiss::RunGone << QString() << TextForm::Sentence
                              << QStringLiteral("Historia nie ma już tego sprawdzenia.");
    QTest::newRow("run missing") << ReadMiss::RunMissing << QString() << TextForm::Clause
                                 << QStringLiteral("historia sprawdzeń nie zawiera tego sprawdzenia");
}

void TestHistoryFailures::readMiss()
{
    QFETCH(history::ReadMiss, miss);
    QFETCH(QString, detail);
    QFETCH(history::TextForm, form);
    QFETCH(QString, expected);
    // toStdString gives UTF-8, so the detail needs converting before the call, just as the result
    // needs converting back after it.
    const std::string made = history::ReadMissText(miss, text::Utf8ToCp1250(detail.toStdString()), form);
    QCOMPARE(QString::fromStdString(text::Cp1250ToUtf8(made)), expected);
}

// This main creates no GUI application, so the test runs without a display. The moc include after
// it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestHistoryFailures)
#include "TestHistoryFailures.moc"
