#pragma once
// The main window: the address table, the two result lists, the run's
// counters, and the commands that load lists and start and stop workers.

#include "core/AddressList.h"
#include "files/SafeFile.h"
#include "history/HistoryDatabase.h"
#include "run/Run.h"
#include "worker/RunWorkers.h"
#include "worker/WatekSprawdzaj.h"

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ChangesWindow;
class HistoryWindow;
class QAction;
class QMenu;
class QMenuBar;
class QPushButton;
class RunHistory;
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
    // First: the names of the design below refer into them.
    Run m_run;
    RunWorkers m_workers {m_run};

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
    QAction* Sprawdzajhttps1 = nullptr;
    QAction* Zapamietujwyniki1;
    QAction* Sprawdzajlinki1 = nullptr;
    QAction* Sprawdzponownie1;
    QAction* Porownajzpoprzednim1;
    QAction* Historiadomeny1;
    QAction* Zapiszraport1;
    QMenu* Oprogramie1;
    QAction* Autor1;
    toolkit::TOpenDialog* OpenTextFileDialog1;
    toolkit::TSaveDialog* SaveDialog1;

    // The run's workers, by the design's names.
    MyWatek*& LastWorker = m_workers.LastWorker;
    // Live workers only: an ended worker leaves the list before WorkerFinished.
    std::vector<MyWatek*>& Workers = m_workers.Workers;
    std::int32_t& ActiveWorkerCount = m_workers.ActiveWorkerCount;

    // The run the window shows: its rows fill the table, its cursor the
    // hidden edit box, its counts and verdicts the panels and the lists.
    Run& RunData() { return m_run; }
    const Run& RunData() const { return m_run; }

    // The exchange every new worker runs; the https option replaces it.
    SearchStep& Search = m_workers.Search;
    // The check of found entries' pages that new workers run: none while
    // the option is off. Both options replace it.
    EntryLinkStep& CheckEntryLink = m_workers.CheckEntryLink;

    void FormCreate();
    void FormClose();
    void Wgrajadresy1Click();
    void ImportzOrbisk1Click();
    void Zapiszwyniki1Click();
    void Sprawdzajhttps1Click();
    void Zapamietujwyniki1Click();
    void Sprawdzajlinki1Click();
    void Sprawdzponownie1Click();
    void Porownajzpoprzednim1Click();
    void Historiadomeny1Click();
    void Zapiszraport1Click();
    // Asks where to write the PDF report of the domain's recorded run
    // `runId` (none: its latest) and writes it there off the UI thread; a
    // failure shows one box.
    void SaveReport(const std::string& domain, std::optional<std::int64_t> runId);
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

    // The entry page check, as its menu item turns it on or off (stored),
    // and for this program run only; its columns show while it is on.
    void SetVerifyLinks(bool on);
    void UseVerifyLinksForThisRun(bool on);

    // The history option, as its menu item turns it on or off (stored), and
    // for this program run only (a check from the command line).
    void SetRecordHistory(bool on);
    void UseHistoryForThisRun(bool on);

    // A run is recorded in the history when its last worker ends; a check
    // from the command line turns this off and records once, after its
    // further passes.
    bool RecordWhenRunEnds = true;
    // Records the run that ended last, with every row that got an outcome in
    // it, unless the history is off or no row did. The rows are copied here;
    // the file is written on the history's thread. A failure shows one box.
    void RecordRun();
    // The run as it stands: what RecordRun records.
    history::RunRecord CurrentRun() const;
    // Whether the table's last run checked entry pages: a save then writes
    // what the check found.
    bool VerifiedLinks() const;
    RunHistory* History() const { return m_history; }
    // The rows without a verdict, which a re-check goes over: a row that
    // has its outcome in the run in hand by that outcome, any other by what
    // its "Status " column shows.
    std::vector<std::int32_t> RowsWithoutVerdict() const;
    // The comparison window opened last, while it is open.
    QPointer<ChangesWindow> LastChangesWindow;
    // The history window opened last, while it is open.
    QPointer<HistoryWindow> LastHistoryWindow;

    static QString AboutText();

    // The run's progress: rows that have their outcome, and the rows of the
    // table at Start (0 before the first Start and after a list load).
    int RowsDone() const;
    int RowsOfRun() const;

    // Loads the list file at `path`, the file system's own bytes, as the
    // menu's commands do with the file picked.
    void LoadListFrom(core::ListKind kind, const std::string& path);

    // The list file last loaded (none before the first load).
    const std::optional<files::FileIdentity>& LoadedList() const { return m_loadedList; }

signals:
    // The main window was closed: the program ends.
    void closed();
    // At Start, a few times a second at most while rows get their outcome,
    // and once when the last worker ends.
    void runProgress(int done, int total);
    // A recording of RecordRun came back: an empty text, or why the history
    // was not written.
    void historyRecorded(const QString& failure);
    // A report of SaveReport was written (an empty text) or not (why).
    void reportWritten(const QString& failure);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    // The parts of buildControls: the widgets in their creation order (the
    // client area returned), the menu and the dialogs, the layout with the
    // tab order, and the handlers.
    QWidget* createControls();
    void createMenu();
    void layOutControls(QWidget* client);
    void connectHandlers();
    // The table, the hidden edit box, the lists, the panels and the progress
    // bar follow the run's events.
    void followRun();
    // The table shows the run's rows anew.
    void showRows();
    // What Start and the re-check both need: a domain typed and a list
    // loaded. False once a box has said which is missing.
    bool readyToCheck();
    void PrepareWorkerThreads();
    // The entry page step for the two options as they stand.
    void useEntryLinkStep();
    void LoadList(core::ListKind kind);
    // Sets up `count` workers as the hidden button does; the progress bar
    // counts `rowsOfRun` once the first of them runs.
    void spawnWorkers(std::int32_t count, int rowsOfRun);
    // Begins the run with what the window shows: see RunLedger::Begin.
    void beginRun(std::shared_ptr<const std::vector<std::int32_t>> rows, std::int32_t workers, bool recheck);
    // Asks the history, as the menu opens, whether the domain typed has two
    // runs to compare, and one to show in its history.
    void refreshHistoryActions();

    RunProgress* m_progress = nullptr;
    // The list last loaded, which no save may replace with the results
    // (historyview/SaveProtection.h).
    std::optional<files::FileIdentity> m_loadedList;
    RunHistory* m_history = nullptr;
    bool m_recordHistory = false;
    QString m_listFile;
};
