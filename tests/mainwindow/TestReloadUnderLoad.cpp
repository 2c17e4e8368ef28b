#include "core/ResultColumns.h"
#include "directory-server/DirectoryServerProcess.h"
#include "mainwindow/Unit1.h"
#include "net/HttpClient.h"
#include "support/GuiTestBase.h"
#include "toolkit/HiddenEdit.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"

#include <QLineEdit>
#include <QPushButton>

// Another list loaded while a hundred workers are busy with the first one:
// no result of the first list may land in a row of the second.
class TestReloadUnderLoad : public GuiTestBase {
    Q_OBJECT
private slots:
    void initTestCase();
    void resultsOfTheOldListStayOutOfTheNewOne();

private:
    DirectoryServerProcess server;
};

void TestReloadUnderLoad::initTestCase()
{
    net::GlobalInit();
    // Slow answers keep many exchanges of the first list in flight.
    QVERIFY(server.Start({"--latency-ms", "40"}));
}

void TestReloadUnderLoad::resultsOfTheOldListStayOutOfTheNewOne()
{
    // Every directory of the first list has an entry; none of the second
    // list answers with a results page, so a stray old result shows.
    QByteArray first;
    QByteArray second;
    for (int i = 0; i < 600; ++i)
        first += server.Address("jest-" + QByteArray::number(i)) + "/\n";
    for (int i = 0; i < 400; ++i)
        second += server.Address("blad-404-" + QByteArray::number(i)) + "/\n";

    TForm1 form;
    pickFileWith(first);
    form.Wgrajadresy1Click();
    form.LabeledEdit1->SetText(QStringLiteral("moja-firma.pl"));
    form.LabeledEdit2->SetText(QStringLiteral("100"));
    form.Button1->click();
    QTRY_VERIFY_WITH_TIMEOUT(form.RunData().FoundCount() >= 100, 60000);

    pickFileWith(second, QStringLiteral("druga.txt"));
    form.Wgrajadresy1Click();
    const int cursorAtReload = form.Edit1->text().toInt();
    QTRY_COMPARE_WITH_TIMEOUT(form.ActiveWorkerCount, 0, 120000);

    QCOMPARE(form.ListView1->RowCount(), 400);
    int searched = 0;
    for (int row = 0; row < 400; ++row) {
        const std::string& status = form.ListView1->SubItem(row, core::kStatusColumn);
        const QByteArray where = "row " + QByteArray::number(row) + ": " + status.c_str();
        QVERIFY2(form.ListView1->SubItem(row, core::kVerdictColumn) == "---", where.constData());
        if (status == "---") {
            QVERIFY2(form.ListView1->SubItem(row, core::kTimeColumn) == "---", where.constData());
            continue;
        }
        // Rows past the cursor are claimed afresh and searched for real.
        QVERIFY2(row > cursorAtReload && status == "HTTP/1.1 404 Not Found", where.constData());
        ++searched;
    }
    QVERIFY(searched > 0);
    // The old list's results still count, and every one is listed.
    QCOMPARE(int(form.Memo2->Lines().size()), form.RunData().FoundCount());
    QCOMPARE(form.RunData().MissingCount(), 0);
    QVERIFY(errors.isEmpty());
}

TRAWLIK_WINDOW_TEST_MAIN(TestReloadUnderLoad)
#include "TestReloadUnderLoad.moc"
