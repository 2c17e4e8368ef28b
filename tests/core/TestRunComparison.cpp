#include "core/RunComparison.h"
#include "support/CsvReader.h"

#include <QtTest>

// What changed between two runs: the kind of change for every pair of a
// row's verdicts, the pairing of directories, and the CSV file of it.
class TestRunComparison : public QObject {
    Q_OBJECT

private slots:
    void kindOfChange_data();
    void kindOfChange();
    void runsPairDirectoryByDirectory();
    void changesFile_data();
    void changesFile();
};

namespace {

core::ResultRow row(std::string address, std::string status, std::string verdict)
{
    return {std::move(address), std::move(status), "0,1 s.", std::move(verdict), {}, {}};
}

QByteArray bytesOf(const std::string& text) { return QByteArray::fromStdString(text); }

} // namespace

void TestRunComparison::kindOfChange_data()
{
    QTest::addColumn<bool>("inEarlierRun");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("now");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("text"); // Windows-1250

    using K = core::ChangeKind;
    const QByteArray none = "---";
    QTest::newRow("Nie -> Jest") << true << QByteArray("Nie") << QByteArray("Jest") << int(K::NewEntry)
                                 << QByteArray("Nowy wpis");
    QTest::newRow("no verdict -> Jest") << true << none << QByteArray("Jest") << int(K::NewEntry)
                                        << QByteArray("Nowy wpis");
    QTest::newRow("not in the run -> Jest")
        << false << QByteArray() << QByteArray("Jest") << int(K::NewEntry) << QByteArray("Nowy wpis");
    QTest::newRow("Jest -> Nie") << true << QByteArray("Jest") << QByteArray("Nie") << int(K::LostEntry)
                                 << QByteArray("Utracony wpis");
    QTest::newRow("Jest -> no verdict") << true << QByteArray("Jest") << none << int(K::StoppedAnswering)
                                        << QByteArray("Przesta\xB3 odpowiada\xE6");
    QTest::newRow("Nie -> no verdict") << true << QByteArray("Nie") << none << int(K::StoppedAnswering)
                                       << QByteArray("Przesta\xB3 odpowiada\xE6");
    QTest::newRow("no verdict -> Nie") << true << none << QByteArray("Nie") << int(K::AnsweringAgain)
                                       << QByteArray("Znowu odpowiada");
    QTest::newRow("Jest -> Jest") << true << QByteArray("Jest") << QByteArray("Jest") << int(K::None) << QByteArray();
    QTest::newRow("Nie -> Nie") << true << QByteArray("Nie") << QByteArray("Nie") << int(K::None) << QByteArray();
    QTest::newRow("no verdict -> no verdict") << true << none << none << int(K::None) << QByteArray();
    QTest::newRow("not in the run -> Nie")
        << false << QByteArray() << QByteArray("Nie") << int(K::None) << QByteArray();
    QTest::newRow("not in the run -> no verdict") << false << QByteArray() << none << int(K::None) << QByteArray();
    // Verdicts are the table's exact texts.
    QTest::newRow("jest in lower case is no verdict")
        << true << QByteArray("jest") << QByteArray("Nie") << int(K::AnsweringAgain) << QByteArray("Znowu odpowiada");
}

void TestRunComparison::kindOfChange()
{
    QFETCH(bool, inEarlierRun);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, now);
    QFETCH(int, kind);
    QFETCH(QByteArray, text);

    const std::string beforeText = before.toStdString();
    const core::ChangeKind got = core::CompareVerdicts(
        inEarlierRun ? std::optional<std::string_view>(beforeText) : std::nullopt, now.toStdString());
    QCOMPARE(int(got), kind);
    QCOMPARE(QByteArray::fromStdString(std::string(core::ChangeKindText(got))), text);

    // The same through whole runs: a changed row is listed, an unchanged one not.
    std::vector<core::ResultRow> beforeRun;
    if (inEarlierRun)
        beforeRun.push_back(row("http://k.pl", "HTTP/1.1 503 Service Unavailable", beforeText));
    const auto changed = core::CompareRuns(beforeRun, {row("http://k.pl", "Read Timeout", now.toStdString())});
    QCOMPARE(changed.size(), std::size_t(kind == int(core::ChangeKind::None) ? 0 : 1));
}

void TestRunComparison::runsPairDirectoryByDirectory()
{
    const std::vector<core::ResultRow> before {
        row("http://a.pl", "HTTP/1.1 200 OK", "Jest"),    row("http://b.pl", "HTTP/1.1 503 Service Unavailable", "---"),
        row("http://dwa.pl", "HTTP/1.1 200 OK", "Nie"),   row("http://dwa.pl", "HTTP/1.1 200 OK", "Jest"),
        row("http://gone.pl", "HTTP/1.1 200 OK", "Jest"), row("http://A.pl", "HTTP/1.1 200 OK", "Nie"),
    };
    const std::vector<core::ResultRow> now {
        row("http://new.pl", "HTTP/1.1 200 OK", "Jest"),
        row("http://b.pl", "HTTP/1.1 200 OK", "Nie"),
        row("http://a.pl", "Socket Error # 111\nConnection refused.", "---"),
        row("http://dwa.pl", "HTTP/1.1 200 OK", "Nie"),
        row("http://dwa.pl", "HTTP/1.1 200 OK", "Nie"),
        row("http://A.pl", "HTTP/1.1 200 OK", "Jest"),
    };
    const auto changed = core::CompareRuns(before, now);
    // In the order of the later run; the first "dwa" pairs with the first.
    const std::vector<std::tuple<std::string, std::string, std::string, core::ChangeKind>> expected {
        {"http://new.pl", "", "Jest", core::ChangeKind::NewEntry},
        {"http://b.pl", "HTTP/1.1 503 Service Unavailable", "Nie", core::ChangeKind::AnsweringAgain},
        {"http://a.pl", "Jest", "Socket Error # 111\nConnection refused.", core::ChangeKind::StoppedAnswering},
        {"http://dwa.pl", "Jest", "Nie", core::ChangeKind::LostEntry},
        {"http://A.pl", "Nie", "Jest", core::ChangeKind::NewEntry},
    };
    QCOMPARE(changed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [address, was, is, kind] = expected[i];
        QCOMPARE(changed[i].address, address);
        QCOMPARE(changed[i].before, was);
        QCOMPARE(changed[i].now, is);
        QCOMPARE(int(changed[i].kind), int(kind));
    }
}

void TestRunComparison::changesFile_data()
{
    QTest::addColumn<QByteArray>("address"); // Windows-1250
    QTest::addColumn<QByteArray>("nowStatus");
    QTest::addColumn<QByteArray>("line"); // UTF-8, as written after the header

    QTest::newRow("plain") << QByteArray("http://k.pl") << QByteArray("HTTP/1.1 200 OK")
                           << QByteArray("http://k.pl;Jest;HTTP/1.1 200 OK;Przestał odpowiadać\r\n");
    QTest::newRow("Polish letters") << QByteArray("http://\xBF\xF3\xB3w.pl")
                                    << QByteArray("B\xB3\xB9"
                                                  "d")
                                    << QByteArray("http://żółw.pl;Jest;Błąd;Przestał odpowiadać\r\n");
    QTest::newRow("quotes and breaks") << QByteArray("http://k.pl") << QByteArray("Socket \"Error\"\r\nx")
                                       << QByteArray("http://k.pl;Jest;\"Socket \"\"Error\"\"\r\nx\";Przestał "
                                                     "odpowiadać\r\n");
    QTest::newRow("formula guard") << QByteArray("=HYPERLINK(\"x\")") << QByteArray("-1")
                                   << QByteArray("\"'=HYPERLINK(\"\"x\"\")\";Jest;'-1;Przestał odpowiadać\r\n");
}

void TestRunComparison::changesFile()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, nowStatus);
    QFETCH(QByteArray, line);

    const auto changed = core::CompareRuns({row(address.toStdString(), "HTTP/1.1 200 OK", "Jest")},
                                           {row(address.toStdString(), nowStatus.toStdString(), "---")});
    const QByteArray file = bytesOf(core::ChangesCsv(changed));
    QCOMPARE(file, QByteArray("\xEF\xBB\xBFSprawdzany adres;Poprzednio;Teraz;Zmiana\r\n") + line);
    const auto records = testsupport::ReadCsv(file);
    QVERIFY(records);
    QCOMPARE(records->size(), 2);
    QCOMPARE(records->at(0), (QStringList {"Sprawdzany adres", "Poprzednio", "Teraz", "Zmiana"}));
    QCOMPARE(bytesOf(core::ChangesCsv({})), QByteArray("\xEF\xBB\xBFSprawdzany adres;Poprzednio;Teraz;Zmiana\r\n"));
}

QTEST_APPLESS_MAIN(TestRunComparison)
#include "TestRunComparison.moc"
