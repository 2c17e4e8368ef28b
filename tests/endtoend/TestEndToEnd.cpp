/*
 * Drives one whole search run and compares what the window shows with what the served directories
 * should yield. The server has to be started first, because the list addresses are built from it.
 * Expected rows and list text are made in the same order, the form loads the list and runs it, and
 * once the run has ended the rows, both memos, the counters and the status bar are checked against
 * the same expectations.
 */
#include "core/ResultColumns.h"
#include "directory-server/DirectoryServerProcess.h"
#include "directory-server/FaultCatalogue.h"
#include "mainwindow/Unit1.h"
#include "net/HttpClient.h"
#include "support/Bytes.h"
#include "support/ScriptedHttpServer.h"
#include "support/WindowTestBase.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"
#include "toolkit/QtText.h"
#include "toolkit/StatusBar.h"

#include <QPushButton>
#include <memory>

// The real window, real workers and the real HTTP client against the
// loopback directory server: a run from the list file to the last count.
class TestEndToEnd : public GuiTestBase {
    Q_OBJECT
private slots:
    void initTestCase();
    void runOverDirectoriesOfEveryKind();

private:
    DirectoryServerProcess server;
};

namespace {

struct Expected {
    QByteArray directory;
    QByteArray status;
    QByteArray verdict;
};

} // namespace

void TestEndToEnd::initTestCase()
{
    net::GlobalInit();
    QVERIFY(server.Start());
}

void TestEndToEnd::runOverDirectoriesOfEveryKind()
{
    const QByteArray ok = "HTTP/1.1 200 OK";
    QList<Expected> expected;
    for (const char* name : {"alfa", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}) {
        expected.append({QByteArray("jest-") + name, ok, "Jest"});
        expected.append({QByteArray("nie-") + name, ok, "Nie"});
    }
    // The fault directories come from the catalogue that the server plays:
    // every light one whose row has an exact status line.
    for (const dirserver::FaultDirectory& fault : dirserver::kFaultDirectories) {
        // Rows without an exact status could not be compared below, where the status cell must
        // match in full.
        if (fault.cost != dirserver::Cost::Light || fault.statusCheck != dirserver::StatusCheck::Exact)
            continue;
        expected.append({testsupport::BytesOf(fault.name), testsupport::BytesOf(fault.status),
                         testsupport::BytesOf(fault.verdict)});
    }

    QByteArray list;
    // The list gets a trailing slash that the captions do not show: they are compared with the
    // bare address below.
    for (const auto& row : expected)
        list += server.Address(row.directory) + "/\n";
    const testsupport::RefusingPort refusingPort;
    const QByteArray refused = QByteArray::fromStdString(refusingPort.Url("/katalog"));
    // Goes in last and stays out of expected, so its row index is expected.size() and the window
    // has one row more.
    list += refused + "/\n";
    pickFileWith(list);
    TForm1 form;
    form.Wgrajadresy1Click();
    QCOMPARE(form.ListView1->RowCount(), int(expected.size()) + 1);
    testsupport::StartRun(form, QStringLiteral("moja-firma.pl"), QStringLiteral("10"));
    // Everything below reads the finished window, so the run must have ended first.
    QVERIFY(testsupport::WaitForRunEnd(form));

    QByteArrayList missing;
    QByteArrayList foundPrefixes;
    for (int row = 0; row < int(expected.size()); ++row) {
        const Expected& want = expected[row];
        QCOMPARE(QByteArray::fromStdString(form.ListView1->Caption(row)), server.Address(want.directory));
        QCOMPARE(QByteArray::fromStdString(form.ListView1->SubItem(row, core::kStatusColumn)), want.status);
        // The time differs from run to run, so only its unit is checked.
        QVERIFY(form.ListView1->SubItem(row, core::kTimeColumn).ends_with(" s."));
        QCOMPARE(QByteArray::fromStdString(form.ListView1->SubItem(row, core::kVerdictColumn)), want.verdict);
        if (want.verdict == "Nie")
            missing << server.Address(want.directory);
        if (want.verdict == "Jest")
            foundPrefixes << server.Address(want.directory) + "/wpis/";
    }
    const int last = int(expected.size());
    QCOMPARE(QByteArray::fromStdString(form.ListView1->SubItem(last, core::kStatusColumn)),
             QByteArray("Socket Error # 111\r\nConnection refused."));

    QByteArrayList missingShown;
    for (const auto& line : form.Memo1->Lines())
        missingShown << QByteArray::fromStdString(line);
    // Sorted on both sides, because the workers need not deliver their lines in the order of the
    // list.
    std::sort(missing.begin(), missing.end());
    std::sort(missingShown.begin(), missingShown.end());
    QCOMPARE(missingShown, missing);

    QByteArrayList foundShown;
    for (const auto& line : form.Memo2->Lines())
        foundShown << QByteArray::fromStdString(line);
    // Checked first, as the loop indexes foundPrefixes by positions in foundShown. Sorting then
    // pairs each line with its prefix, since no directory's prefix, ending in /wpis/, begins
    // another's.
    QCOMPARE(foundShown.size(), foundPrefixes.size());
    std::sort(foundShown.begin(), foundShown.end());
    std::sort(foundPrefixes.begin(), foundPrefixes.end());
    for (int i = 0; i < foundShown.size(); ++i) {
        QVERIFY2(foundShown[i].startsWith(foundPrefixes[i]), foundShown[i].constData());
        QVERIFY(foundShown[i].endsWith(".html"));
    }

    // The refused row counts neither as missing nor as found.
    QCOMPARE(form.RunData().MissingCount(), int(missing.size()));
    QCOMPARE(form.RunData().FoundCount(), int(foundPrefixes.size()));
    QCOMPARE(form.StatusBar1->PanelText(2),
             QStringLiteral("Nie: %1 Tak: %2").arg(missing.size()).arg(foundPrefixes.size()));
    QCOMPARE(form.StatusBar1->PanelText(1), QStringLiteral("Watków : 0"));
    QVERIFY(errors.isEmpty());
}

TRAWLIK_WINDOW_TEST_MAIN(TestEndToEnd)
#include "TestEndToEnd.moc"
