#pragma once
// "Zmiany od poprzedniego sprawdzenia": what changed for a domain between its
// last two recorded runs, as a table that sorts by any column, with the
// counts of each kind of change and a save of it all as a CSV file.

#include "files/SafeFile.h"
#include "historyview/RunHistory.h"

#include <QAbstractTableModel>
#include <QDialog>

class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace toolkit {
class TSaveDialog;
}

class ChangesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ChangesModel(std::vector<core::ChangedRow> rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<core::ChangedRow>& Rows() const { return m_rows; }

private:
    std::vector<core::ChangedRow> m_rows;
};

class ChangesWindow : public QDialog {
    Q_OBJECT
public:
    // `listFile`, the list of the main window, is never replaced by a save,
    // nor is the history.
    ChangesWindow(RunChanges changes, std::optional<files::FileIdentity> listFile = std::nullopt,
                  QWidget* parent = nullptr);

    // The dates of the two runs, and the counts of each kind of change; of
    // the link's kinds only when both runs checked the entries' pages.
    QString DatesText() const;
    QString CountsText() const;
    QTableView* Table() const { return m_table; }
    QPushButton* SaveButton() const { return m_save; }
    ChangesModel* Model() const { return m_model; }

    // "Zapisz…": asks for a file name and writes the changes, in the order
    // of the later run's table, as CSV.
    void SaveClick();

private:
    RunChanges m_changes;
    std::optional<files::FileIdentity> m_listFile;
    ChangesModel* m_model;
    QSortFilterProxyModel* m_sorted;
    QTableView* m_table;
    QLabel* m_dates;
    QLabel* m_counts;
    QPushButton* m_save;
    toolkit::TSaveDialog* m_saveDialog;
};

// The comparison's window shown over `parent` (the history window or the
// main window), which deletes it once it is closed.
ChangesWindow* ShowChangesWindow(RunChanges changes, std::optional<files::FileIdentity> listFile, QWidget* parent);
