#pragma once
// The main window: the address table, the two result lists, the run's
// counters, and the commands that load lists and start and stop workers.

#include "worker/WatekSprawdzaj.h"
#include "mainwindow/ResultsFile.h"
#include "core/AddressList.h"

#include <QMainWindow>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
class RunProgress;

namespace toolkit {
class THiddenEdit;
class TLabeledEdit;
class TListView;
class TMemo;
class TOpenDialog;
class TSaveDialog;
class TStatusBar;
class TThread;
} // namespace toolkit

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    toolkit::TListView* ListView1;
    toolkit::TLabeledEdit* LabeledEdit1;
    QPushButton* BitBtn1;
    toolkit::TMemo* Memo1;
    toolkit::TStatusBar* StatusBar1;
    toolkit::THiddenEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
    toolkit::TMemo* Memo2;
    QPushButton* Button5;
    toolkit::TLabeledEdit* LabeledEdit2;
    QMenuBar* MainMenu1;
    QMenu* Akcje1;
    QAction* Wgrajadresy1;
    QAction* ImportzOrbisk1;
    QAction* Zapiszwyniki1;
    QAction* Sprawdzajhttps1;
    QMenu* Oprogramie1;
    QAction* Autor1;
    toolkit::TOpenDialog* OpenTextFileDialog1;
    toolkit::TSaveDialog* SaveDialog1;

    MyWatek* LastWorker = nullptr;
    // Live workers only: an ended worker leaves the list in WorkerFinished.
    std::vector<MyWatek*> Workers;
    std::int32_t ActiveWorkerCount = 0;
    std::int32_t FoundCount = 0;
    std::int32_t MissingCount = 0;

    // The exchange every new worker runs; the https option replaces it.
    SearchStep Search = HttpSearchStep();

    void FormCreate();
    void FormClose();
    void Wgrajadresy1Click();
    void ImportzOrbisk1Click();
    void Zapiszwyniki1Click();
    void Sprawdzajhttps1Click();
    void Autor1Click();
    void Button1Click();
    void Button2Click();
    void BitBtn1Click();
    void Button5Click();
    void WorkerFinished(toolkit::TThread* Sender);

    // Turns the https option on or off as its menu item does: the item, the
    // stored setting, and the exchange of workers started from now on.
    // Workers already running keep theirs.
    void SetCheckHttps(bool on);
    // The same for this program run only: the stored setting stays as it
    // is. A check from the command line says what it wants each time.
    void UseHttpsForThisRun(bool on);

    std::string CutAtLastSlash(std::string_view text) const { return core::CutAtLastSlash(text); }

    static QString AboutText();

    // The run's progress: rows that have their outcome, and the rows of the
    // table at Start (0 before the first Start and after a list load).
    int RowsDone() const;
    int RowsOfRun() const;

    // The list file last loaded (none before the first load).
    const std::optional<FileIdentity>& LoadedList() const { return m_loadedList; }

signals:
    // The main window was closed: the program ends.
    void closed();
    // At Start, a few times a second at most while rows get their outcome,
    // and once when the last worker ends.
    void runProgress(int done, int total);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void PrepareWorkerThreads();
    void LoadList(core::ListKind kind);

    RunProgress* m_progress = nullptr;
    // Starts so far: every worker knows the run of its claim.
    std::uint64_t m_run = 0;
    // The list last loaded, which no save may replace with the results.
    std::optional<FileIdentity> m_loadedList;
};
