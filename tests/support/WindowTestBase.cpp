#include "support/WindowTestBase.h"

#include "toolkit/LabeledEdit.h"

#include <QMenu>
#include <QPushButton>

namespace testsupport {

void StartRun(TForm1& form, const QString& domain, const QString& workers)
{
    form.LabeledEdit1->SetText(domain);
    form.LabeledEdit2->SetText(workers);
    form.Button1->click();
}

bool WaitForRunEnd(TForm1& form, std::chrono::milliseconds limit)
{
    return QTest::qWaitFor([&] { return form.ActiveWorkerCount == 0; }, int(limit.count()));
}

void OpenActionsMenu(TForm1& form)
{
    form.Akcje1->popup(form.mapToGlobal(QPoint(0, 0)));
    form.Akcje1->close();
}

} // namespace testsupport

void WindowTestBase::init()
{
    GuiTestBase::init();
    search = std::make_unique<ScriptedSearch>();
    form = std::make_unique<TForm1>();
    form->Search = search->Step();
}

void WindowTestBase::cleanup()
{
    search->ReleaseAll();
    QVERIFY2(testsupport::WaitForRunEnd(*form), "a worker of this test has not ended");
    form.reset();
    search.reset();
    GuiTestBase::cleanup();
}

ScriptedSearch& WindowTestBase::replaceSearch(bool holdCalls)
{
    // The window lets go of the old stand-in before it goes.
    auto next = std::make_unique<ScriptedSearch>(holdCalls);
    form->Search = next->Step();
    search = std::move(next);
    return *search;
}

void WindowTestBase::loadList(const QByteArray& lines)
{
    pickFileWith(lines);
    form->Wgrajadresy1Click();
}

void WindowTestBase::runToEnd(const QString& domain, const QString& workers)
{
    testsupport::StartRun(*form, domain, workers);
    QVERIFY2(testsupport::WaitForRunEnd(*form), "the run did not end within a minute");
}
