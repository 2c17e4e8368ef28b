#pragma once
// "Obserwowane domeny": the domains the user watches, each with its list and
// its own choices, added, changed and removed here. Each change is written
// to their file at once, and a change that cannot be written is not made.
// A file that cannot be read is told and left as it is: the window then
// shows no domain and offers no change, so that nothing the person wrote is
// lost by a write.

#include "watch/WatchFile.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class WatchDomainDialog;

class WatchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The columns of a pass's results follow these, once there is a pass.
    enum Column { Domain, List, Https, EntryPages, ColumnCount };

    explicit WatchModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetDomains(std::vector<watch::WatchedDomain> domains);
    const std::vector<watch::WatchedDomain>& Domains() const { return m_domains; }

private:
    std::vector<watch::WatchedDomain> m_domains;
};

class WatchWindow : public QDialog {
    Q_OBJECT
public:
    // The file's name in the settings folder, beside the settings.
    static QString FileName();

    explicit WatchWindow(QWidget* parent = nullptr);

    QTableView* Table() const { return m_table; }
    WatchModel* Model() const { return m_model; }
    QLabel* StatusLabel() const { return m_status; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* RemoveButton() const { return m_remove; }
    // The dialog of a domain while it is open.
    WatchDomainDialog* OpenDialog() const { return m_dialog; }

    void AddClick();
    void EditClick();
    void RemoveClick();

signals:
    // The file was written with the domains now shown.
    void domainsStored();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpTable();
    void layOut(QWidget* buttons, QPushButton* close);
    // Reads the file anew; a file that cannot be read is told in the status
    // line, and in a box too when `tellFailure`.
    void load(bool tellFailure);
    void openDialog(int row);
    // Writes `domains` and shows them; false, with the message, when the
    // file was not written and the table stays as it was.
    bool store(std::vector<watch::WatchedDomain> domains);
    int selectedRow() const;
    void updateButtons();

    WatchModel* m_model;
    QTableView* m_table;
    QLabel* m_note;
    QLabel* m_status;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_remove;
    WatchDomainDialog* m_dialog = nullptr;
    bool m_readable = true;
};
