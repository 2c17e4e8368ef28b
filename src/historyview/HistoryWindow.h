#pragma once
// "Historia sprawdzeń": every recorded run of a domain, as a chart of its
// counts over time and a table of one run a row, with a comparison of any
// two runs, their removal, and a report of one. The window reads the history
// only on the history's thread: the counts first, then the entries won and
// lost, run by run, as they are counted.

#include "files/SafeFile.h"
#include "historyview/RunHistory.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>

class ChangesWindow;
class QChartView;
class QDialogButtonBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Date, List, Directories, Found, Missing, WithoutVerdict, NewEntries, LostEntries, ColumnCount };
    // The role a column sorts by: the date and the counts as numbers.
    static constexpr int kSortRole = Qt::UserRole;

    explicit HistoryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRuns(std::vector<history::RunSummary> runs);
    // Older runs, after those in the table.
    void AppendRuns(std::vector<history::RunSummary> runs);
    void SetChanges(const std::vector<RunHistory::ChangeCount>& counts);
    const std::vector<history::RunSummary>& Runs() const { return m_runs; }

private:
    // The list's file name; its whole path in the tooltip and to a screen reader.
    static QVariant listCell(const history::RunSummary& run, int role);

    std::vector<history::RunSummary> m_runs; // the latest first
};

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    // The most runs shown: the file may hold any number.
    static constexpr int kMostRuns = 5000;
    // The runs read first, which the window shows at once, and those read
    // by each later step: every run's rows are read for its counts, and a
    // long history takes seconds.
    static constexpr int kFirstRuns = 50;
    static constexpr int kRunsPerRead = 200;
    // The runs whose entries won and lost one job of the history's thread
    // counts, so that a comparison or a removal asked for meanwhile waits
    // for no more than that.
    static constexpr int kRunsPerCount = 20;

    // `listFile`, the list of the main window, is never replaced by a save
    // of a comparison opened here.
    HistoryWindow(std::string domain, std::optional<files::FileIdentity> listFile = std::nullopt,
                  QWidget* parent = nullptr);

    QTableView* Table() const { return m_table; }
    HistoryModel* Model() const { return m_model; }
    QChartView* Chart() const { return m_chartView; }
    // "Jest", "Nie", "Bez werdyktu", and "Linki dofollow" when a run counted them.
    QList<QLineSeries*> Series() const;
    QLabel* StatusLabel() const { return m_status; }
    QPushButton* CompareButton() const { return m_compare; }
    QPushButton* ReportButton() const { return m_report; }
    QPushButton* RemoveButton() const { return m_remove; }
    // The comparison opened last, while it is open.
    QPointer<ChangesWindow> LastChangesWindow;

    // What "Raport PDF…" does with the run selected; the button stays
    // disabled until there is one.
    void SetReportHandler(std::function<void(std::int64_t runId)> handler);

    // The selected runs' numbers, the latest first.
    std::vector<std::int64_t> SelectedRuns() const;
    // "Porównaj": two runs selected, the earlier against the later; one, it
    // against the run before it.
    void CompareClick();
    // "Usuń": the selected runs, once the user confirms.
    void RemoveClick();
    // Reads the runs anew.
    void Refresh();

    // The chart told in words: the latest counts, and their change since the
    // first run.
    QString ChartDescription() const;

signals:
    // The latest runs read by a Refresh are in the table and the chart, or
    // the history's failure (to read them, or to remove runs) is told.
    void runsShown();
    // Every run's entries won and lost are counted.
    void changesCounted();

private:
    // Reads the runs that ended before `olderThan` (0: the latest).
    void readRuns(std::int64_t olderThan);
    void showRuns(std::vector<history::RunSummary> runs, bool first);
    void countChanges(std::size_t from);
    // The constructor's steps, in order.
    void setUpStatus();
    void setUpChart();
    void setUpTable();
    void fitColumns();
    QDialogButtonBox* setUpButtons(QPushButton*& close);
    void layOut(QDialogButtonBox* buttons, QPushButton* close);
    void rebuildChart();
    void updateButtons();
    void tellFailure(const QString& failure);

    std::string m_domain;
    std::optional<files::FileIdentity> m_listFile;
    RunHistory* m_history;
    HistoryModel* m_model;
    QSortFilterProxyModel* m_sorted;
    QTableView* m_table;
    QChartView* m_chartView;
    QLabel* m_status;
    QPushButton* m_compare;
    QPushButton* m_report;
    QPushButton* m_remove;
    std::function<void(std::int64_t)> m_reportHandler;
    // Answers for an earlier Refresh say nothing of the runs shown now.
    int m_generation = 0;
    bool m_busy = false; // a removal is under way
};
