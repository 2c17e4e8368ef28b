#include "app/Shutdown.h"
#include "core/ResultColumns.h"
#include "mainwindow/Unit1.h"
#include "net/HttpClient.h"
#include "support/GuiTestBase.h"
#include "support/ScriptedHttpServer.h"
#include "toolkit/HiddenEdit.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

// Closing the main window in the middle of a run, with every worker waiting
// on the network: the program must end promptly, and no worker may reach the
// window once it is closed. The end of the program cannot be undone, so this
// file holds one test.
class TestShutdown : public GuiTestBase {
    Q_OBJECT
private slots:
    void closingMidRunEndsEveryWorker();
};

void TestShutdown::closingMidRunEndsEveryWorker()
{
    constexpr int workers = 500;
    net::GlobalInit();
    testsupport::UnansweredPort port;

    QByteArray list;
    for (int i = 0; i < workers; ++i)
        list += QByteArray::fromStdString(port.Url("/k" + std::to_string(i))) + "/\n";
    pickFileWith(list);

    auto form = std::make_unique<TForm1>();
    bool closed = false;
    connect(form.get(), &TForm1::closed, this, [&] { closed = true; });
    form->Wgrajadresy1Click();
    form->LabeledEdit1->SetText("przyklad.pl");
    form->LabeledEdit2->SetText(QString::number(workers));
    form->Button1->click();
    QCOMPARE(form->ActiveWorkerCount, workers);
    // Every worker holds a row and waits for an answer that never comes.
    QTRY_COMPARE_WITH_TIMEOUT(form->Edit1->text(), QString::number(workers - 1), 30000);

    form->close();
    QVERIFY(closed);
    QVERIFY(EndWorkersForExit(std::chrono::seconds(2)));
    for (int row = 0; row < workers; ++row)
        QCOMPARE(form->ListView1->SubItem(row, core::kStatusColumn), std::string("Start..."));
    form.reset();
    QVERIFY(errors.isEmpty());
    QVERIFY(messages.isEmpty());
}

TRAWLIK_WINDOW_TEST_MAIN(TestShutdown)
#include "TestShutdown.moc"
