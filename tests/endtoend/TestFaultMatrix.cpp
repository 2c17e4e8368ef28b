#include "core/ResultColumns.h"
#include "core/Verdict.h"
#include "directory-server/DirectoryServerProcess.h"
#include "directory-server/FaultCatalogue.h"
#include "mainwindow/Unit1.h"
#include "net/HttpClient.h"
#include "support/Bytes.h"
#include "support/QuickLimits.h"
#include "support/ScriptedHttpServer.h"
#include "support/WindowTestBase.h"
#include "text/Text.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"
#include "toolkit/StatusBar.h"
#include "worker/HttpSearchStep.h"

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

using dirserver::Cost;
using dirserver::StatusCheck;

constexpr int kRows = 1000;
constexpr int kWorkers = 100;

struct Kind {
    QByteArray directory; // empty: a refused connection
    int rows; // negative: the rows that the other kinds leave
    StatusCheck check;
    QByteArray status;
    QByteArray verdict;
};

// Costly kinds appear a few times only.
int rowsOf(Cost cost)
{
    switch (cost) {
    case Cost::Light:
        return 20;
    case Cost::Slow:
        return 20;
    case Cost::Heavy:
        return 3;
    case Cost::Unending:
        return 3; // each holds its worker until the total limit
    }
    return 0;
}

// Every fault directory of the server, a refused connection, and sound
// directories with and without an entry.
std::vector<Kind> kinds()
{
    const QByteArray ok = "HTTP/1.1 200 OK";
    std::vector<Kind> list {{"", 40, StatusCheck::Exact, "Socket Error # 111\r\nConnection refused.", "---"}};
    for (const dirserver::FaultDirectory& fault : dirserver::kFaultDirectories)
        list.push_back({testsupport::BytesOf(fault.name), rowsOf(fault.cost), fault.statusCheck,
                        testsupport::BytesOf(fault.status), testsupport::BytesOf(fault.verdict)});
    list.push_back({"nie-katalog", -1, StatusCheck::Exact, ok, "Nie"});
    list.push_back({"jest-katalog", 100, StatusCheck::Exact, ok, "Jest"});
    return list;
}

} // namespace

void TestFaultMatrix::initTestCase()
{
    net::GlobalInit();
    // A read limit of 5 s on the client against 15 s of silence on the server:
    // generous, so that a slow instrumented build does not time out sound rows.
    QVERIFY(server.Start({"--fault-read-ms", "15000"}));
}

void TestFaultMatrix::everyRowEndsWithAnOutcome()
{
    const std::vector<Kind> all = kinds();
    int fixedRows = 0;
    for (const Kind& kind : all)
        fixedRows += std::max(kind.rows, 0);
    QVERIFY(fixedRows < kRows);
    const testsupport::RefusingPort refusingPort;
    const QByteArray refused = QByteArray::fromStdString(refusingPort.Url("/katalog"));

    // Kinds interleaved, so that every stretch of the run meets several.
    std::vector<const Kind*> rowKinds;
    std::map<const Kind*, int> left;
    for (const Kind& kind : all)
        left[&kind] = kind.rows < 0 ? kRows - fixedRows : kind.rows;
    while (int(rowKinds.size()) < kRows)
        for (const Kind& kind : all)
            if (left[&kind]-- > 0)
                rowKinds.push_back(&kind);

    QByteArray list;
    for (size_t row = 0; row < rowKinds.size(); ++row) {
        const QByteArray directory = rowKinds[row]->directory;
        list += (directory.isEmpty() ? refused : server.Address(directory + "-" + QByteArray::number(row))) + "/\n";
    }
    pickFileWith(list);

    TForm1 form;
    // A drip that never ends meets the shortened exchange limit.
    form.Search = HttpSearchStep(testsupport::QuickLimits());
    form.Wgrajadresy1Click();
    QCOMPARE(form.ListView1->RowCount(), kRows);
    testsupport::StartRun(form, QStringLiteral("moja-firma.pl"), QString::number(kWorkers));
    QVERIFY(testsupport::WaitForRunEnd(form, std::chrono::minutes(4)));

    int nie = 0;
    int jest = 0;
    for (int row = 0; row < kRows; ++row) {
        const Kind& kind = *rowKinds[size_t(row)];
        const QByteArray status = QByteArray::fromStdString(form.ListView1->SubItem(row, core::kStatusColumn));
        const QByteArray where = "row " + QByteArray::number(row) + " (" + kind.directory + "): " + status;
        QVERIFY2(!status.isEmpty() && status != "Start..." && status != "---", where.constData());
        if (kind.check == StatusCheck::Exact)
            QVERIFY2(status == kind.status, where.constData());
        QVERIFY2(form.ListView1->SubItem(row, core::kTimeColumn).ends_with(" s."), where.constData());
        const QByteArray verdict = QByteArray::fromStdString(form.ListView1->SubItem(row, core::kVerdictColumn));
        QVERIFY2(verdict == kind.verdict, (where + " verdict " + verdict).constData());
        nie += verdict == "Nie";
        jest += verdict == "Jest";
        // A found link of megabytes stays in the row, and so in a saved
        // results file, cut as the found-entries box cuts it.
        const std::string& link = form.RunData().Row(row).link;
        QVERIFY2(link.size() <= core::kLongestKeptLink + text::kCutMark.size(), where.constData());
        QVERIFY2(verdict != "Jest" || link.size() > 10, where.constData());
    }
    QCOMPARE(form.RunData().MissingCount(), nie);
    QCOMPARE(form.RunData().FoundCount(), jest);
    QCOMPARE(int(form.Memo1->Lines().size()), nie);
    QCOMPARE(int(form.Memo2->Lines().size()), jest);
    QCOMPARE(form.StatusBar1->PanelText(1), QStringLiteral("Watków : 0"));
    QCOMPARE(form.StatusBar1->PanelText(2), QStringLiteral("Nie: %1 Tak: %2").arg(nie).arg(jest));
    QVERIFY(form.Workers.empty());
    QVERIFY(errors.isEmpty());
}

TRAWLIK_WINDOW_TEST_MAIN(TestFaultMatrix)
#include "TestFaultMatrix.moc"
