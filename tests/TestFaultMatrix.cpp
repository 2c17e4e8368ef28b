/*
 * Drives the real window through a run of 1000 rows and 100 workers against a server process whose
 * directories misbehave by name. The table of kinds gives the number of rows of each and the
 * status and verdict they must end with. The test spreads the kinds over one list, loads it,
 * starts the run and waits for the worker count to fall to zero. Then it checks each row against
 * its kind and compares its own tally of verdicts with the window's totals.
 */
#include "HttpSearchStep.h"
#include "Unit1.h"
#include "net/HttpClient.h"
#include "directory-server/DirectoryServerProcess.h"
#include "support/GuiTestBase.h"
#include "support/ScriptedHttpServer.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"
#include "toolkit/StatusBar.h"

#include <QPushButton>
#include <map>

// A long run over directories that fail in every way the web offers: the
// tool must finish every row, say what happened, count right and stay whole.
class TestFaultMatrix : public GuiTestBase {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyRowEndsWithAnOutcome();

private:
    DirectoryServerProcess server;
};

namespace {

constexpr int kRows = 1000;
constexpr int kWorkers = 100;

// Status and verdict are expected separately, because a verdict is written only for a page judged
// to be a results page. A row can therefore end with "HTTP/1.1 200 OK" and still show the "---" it
// was loaded with.
struct Kind {
    const char* directory; // empty: a refused connection
    // A negative count takes whatever the other kinds leave of kRows; only one entry may have it,
    // or the total overshoots.
    int rows;              // heavy kinds appear a few times only
    const char* status;    // expected "Kod HTTP", or nullptr when any text will do
    const char* verdict;
};

// With a read limit of 5 s on the client and 15 s of silence on the server:
// generous, so that a slow instrumented build does not time out sound rows.
const Kind kKinds[] = {
    {"", 40, "Socket Error # 111\r\nConnection refused.", "---"},
    {"blad-reset", 40, nullptr, "---"},
    {"blad-polowa", 40, "Connection Closed Gracefully.", "---"},
    {"blad-stall", 20, "Read Timeout", "---"},
    {"blad-trickle", 20, "HTTP/1.1 200 OK", "Jest"},
    {"blad-nie-http", 40, nullptr, "---"},
    {"blad-100", 40, "HTTP/1.1 200 OK", "Jest"},
    {"blad-304", 40, "HTTP/1.1 304 Not Modified", "---"},
    {"blad-petla", 40, "HTTP/1.1 302 Found", "---"},
    {"blad-https", 40, "IOHandler value is not valid", "---"},
    {"blad-file", 40, nullptr, "---"},
    {"blad-gopher", 40, nullptr, "---"},
    {"blad-duze", 3, "HTTP/1.1 200 OK", "Jest"},
    {"blad-nieskonczone", 3, nullptr, "---"},
    {"blad-utf8", 40, "HTTP/1.1 200 OK", "Nie"},
    {"blad-gzip", 40, "HTTP/1.1 200 OK", "---"},
    {"blad-wzorzec", 20, "HTTP/1.1 200 OK", "---"},
    {"blad-ciastka", 40, "HTTP/1.1 200 OK", "Jest"},
    {"blad-404", 40, "HTTP/1.1 404 Not Found", "---"},
    {"blad-500-post", 40, "HTTP/1.1 500 Internal Server Error", "---"},
    {"nie-katalog", -1, "HTTP/1.1 200 OK", "Nie"}, // fills the rest
    {"jest-katalog", 100, "HTTP/1.1 200 OK", "Jest"},
};

} // namespace

void TestFaultMatrix::initTestCase()
{
    net::GlobalInit();
    QVERIFY(server.Start({"--fault-read-ms", "15000"}));
}

void TestFaultMatrix::everyRowEndsWithAnOutcome()
{
    // The filler's -1 counts as 0 here. The fixed kinds add up to 766, which leaves 234 rows for
    // "nie-katalog".
    int fixedRows = 0;
    for (const Kind& kind : kKinds)
        fixedRows += std::max(kind.rows, 0);
    const testsupport::RefusingPort refusingPort;
    const QByteArray refused = QByteArray::fromStdString(refusingPort.Url("/katalog"));

    // Kinds interleaved, so that every stretch of the run meets several.
    std::vector<const Kind*> rowKinds;
    std::map<const Kind*, int> left;
    for (const Kind& kind : kKinds)
        left[&kind] = kind.rows < 0 ? kRows - fixedRows : kind.rows;
    // Each pass adds at most one row of a kind, so the first pass adds 22 and a kind of 3 rows is
    // used up after the third. Counts that fall below zero do no harm. The fixed counts must not
    // exceed kRows, or the list grows past it.
    while (int(rowKinds.size()) < kRows)
        for (const Kind& kind : kKinds)
            if (left[&kind]-- > 0)
                rowKinds.push_back(&kind);

    QByteArray list;
    for (size_t row = 0; row < rowKinds.size(); ++row) {
        const QByteArray directory = rowKinds[row]->directory;
        // The row number makes each server address distinct, as in "blad-reset-1".
        list += (directory.isEmpty() ? refused : server.Address(directory + "-" + QByteArray::number(row))) + "/\n";
    }
    pickFileWith(list);

    TForm1 form;
    net::ClientSettings settings;
    settings.connectTimeout = std::chrono::milliseconds(5000);
    settings.readTimeout = std::chrono::milliseconds(5000);
    form.Search = HttpSearchStep(settings);
    form.Wgrajadresy1Click();
    QCOMPARE(form.ListView1->RowCount(), kRows);
    form.LabeledEdit1->SetText(QStringLiteral("moja-firma.pl"));
    form.LabeledEdit2->SetText(QString::number(kWorkers));
    form.Button1->click();
    // The wait keeps the event loop turning, which the workers need: they claim and report through
    // Synchronize on this thread.
    QTRY_COMPARE_WITH_TIMEOUT(form.ActiveWorkerCount, 0, 240000);

    int nie = 0, jest = 0;
    for (int row = 0; row < kRows; ++row) {
        const Kind& kind = *rowKinds[size_t(row)];
        const QByteArray status = QByteArray::fromStdString(form.ListView1->SubItem(row, 0));
        const QByteArray where = "row " + QByteArray::number(row) + " (" + kind.directory + "): " + status;
        // "---" would mean a row never claimed, and "Start..." one claimed but never reported.
        QVERIFY2(!status.isEmpty() && status != "Start..." && status != "---", where.constData());
        if (kind.status)
            QVERIFY2(status == kind.status, where.constData());
        QVERIFY2(form.ListView1->SubItem(row, 1).ends_with(" s."), where.constData());
        const std::string& verdict = form.ListView1->SubItem(row, 2);
        QVERIFY2(verdict == kind.verdict, (where + " verdict " + verdict.c_str()).constData());
        nie += verdict == "Nie";
        jest += verdict == "Jest";
    }
    // With the present table these come to 274 "Nie" (40 and 234) and 203 "Jest" (20, 40, 3, 40
    // and 100).
    QCOMPARE(form.MissingCount, nie);
    QCOMPARE(form.FoundCount, jest);
    QCOMPARE(int(form.Memo1->Lines().size()), nie);
    QCOMPARE(int(form.Memo2->Lines().size()), jest);
    QCOMPARE(form.StatusBar1->PanelText(1), QStringLiteral("Watków : 0"));
    QCOMPARE(form.StatusBar1->PanelText(2), QStringLiteral("Nie: %1 Tak: %2").arg(nie).arg(jest));
    QVERIFY(form.Workers.empty());
    QVERIFY(errors.isEmpty());
}

TRAWLIK_WINDOW_TEST_MAIN(TestFaultMatrix)
#include "TestFaultMatrix.moc"
