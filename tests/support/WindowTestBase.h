#pragma once
// The base of the tests of the main window: a fresh window for every test
// function whose workers ask a stand-in search instead of a server, and the
// steps that tests take again and again (load a list, start a run, wait for
// its end). Workers borrow the window and the stand-in, so cleanup() lets
// every held call go and waits for the last worker before both go.

#include "mainwindow/Unit1.h"
#include "support/GuiTestBase.h"
#include "support/ScriptedSearch.h"

#include <chrono>
#include <memory>

namespace testsupport {

// Fills in the domain and the number of workers and presses Start.
void StartRun(TForm1& form, const QString& domain, const QString& workers);
// True once the last worker of the window has ended, false after `limit`.
[[nodiscard]] bool WaitForRunEnd(TForm1& form, std::chrono::milliseconds limit = std::chrono::seconds(60));
// Opens and closes the Akcje menu, as the user does before picking an item:
// the items that ask the history are brought up to date then.
void OpenActionsMenu(TForm1& form);

} // namespace testsupport

class WindowTestBase : public GuiTestBase {
    Q_OBJECT
protected slots:
    void init() override;
    void cleanup() override;

protected:
    // A new stand-in for the rest of the test, one that holds every call
    // until the test releases it when `holdCalls` is set.
    ScriptedSearch& replaceSearch(bool holdCalls);
    // Writes the list file and loads it as the menu command does.
    void loadList(const QByteArray& lines);
    // Starts a run and fails the test unless it ends within a minute.
    void runToEnd(const QString& domain, const QString& workers = QStringLiteral("1"));

    std::unique_ptr<ScriptedSearch> search;
    std::unique_ptr<TForm1> form;
};
