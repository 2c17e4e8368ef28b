/*
 * Shows the directories whose result differs between two runs of a domain, and saves them as CSV
 * on request. ShowChangesWindow creates the dialog, which keeps the comparison in m_changes and
 * gives a copy of its rows to ChangesModel. A sorting proxy stands between that model and the
 * table, so clicking a header reorders only the view. The labels and the saved file are made from
 * m_changes directly, so sorting affects neither.
 */
#include "ChangesWindow.h"

#include "core/ResultsCsv.h"
#include "core/RunComparison.h"
#include "files/SafeFile.h"
#include "historyview/SaveProtection.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/QtText.h"
#include "toolkit/RowTable.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>
#include <array>

namespace {

// The order here is the order of the counts in the window. These kinds are listed even at zero.
constexpr std::array kKinds {core::ChangeKind::NewEntry, core::ChangeKind::LostEntry,
                             core::ChangeKind::StoppedAnswering, core::ChangeKind::AnsweringAgain};
// Counted only where both runs checked the pages of found entries: else
// their zero would claim that no link changed.
constexpr std::array kLinkKinds {core::ChangeKind::LinkLost, core::ChangeKind::LinkNew};

// The moment is stored in UTC but shown in the computer's local time: 0 reads "01.01.1970 01:00"
// in a zone one hour ahead of UTC.
QString dateOf(std::int64_t millisecondsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace

ChangesModel::ChangesModel(std::vector<core::ChangedRow> rows, QObject* parent)
    : QAbstractTableModel(parent),
      m_rows(std::move(rows))
{ }

int ChangesModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and cells of a flat table have no children; returning the row
    // count there would make it look like a tree.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ChangesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

// The column numbers must agree with the captions in headerData and with the count of 4 in
// columnCount; the default branch is column 3, the kind of change. The proxy sorts by the display
// role unless told otherwise, so what is returned for it also decides the sorted order.
QVariant ChangesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const core::ChangedRow& row = m_rows[static_cast<std::size_t>(index.row())];
    std::string_view cell;
    switch (index.column()) {
    case 0:
        cell = row.address;
        break;
    case 1:
        cell = row.before;
        break;
    case 2:
        cell = row.now;
        break;
    default:
        cell = core::ChangeKindText(row.kind);
        break;
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return toolkit::PlainForDisplay(cell);
    // Qt tool tips may take text that looks like markup for rich text, so the cell is prepared for
    // that place separately.
    case Qt::ToolTipRole:
        return toolkit::PlainForDisplay(cell, toolkit::ShownIn::ToolTip);
    default:
        return {};
    }
}

QVariant ChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    static const std::array<QString, 4> captions {QStringLiteral("Sprawdzany adres"), QStringLiteral("Poprzednio"),
                                                  QStringLiteral("Teraz"), QStringLiteral("Zmiana")};
    return section >= 0 && section < 4 ? captions[static_cast<std::size_t>(section)] : QVariant();
}

// The model's rows are copied from m_changes, not from the parameter, which has been moved from by
// then. Members are initialised in the order of their declaration, so m_changes has to stay
// declared before m_model.
ChangesWindow::ChangesWindow(RunChanges changes, std::optional<files::FileIdentity> listFile, QWidget* parent)
    : QDialog(parent),
      m_changes(std::move(changes)),
      m_listFile(listFile),
      m_model(new ChangesModel(m_changes.rows, this)),
      m_sorted(new QSortFilterProxyModel(this)),
      m_table(new QTableView(this)),
      m_dates(new QLabel(this)),
      m_counts(new QLabel(this)),
      m_save(new QPushButton(QStringLiteral("Zapisz…"), this)),
      m_saveDialog(new toolkit::TSaveDialog(this))
{
    setObjectName(QStringLiteral("ChangesWindow"));
    setWindowTitle(QStringLiteral("Zmiany od poprzedniego sprawdzenia"));
    setAccessibleName(windowTitle());
    resize(760, 480);

    // Every text here is the program's own but for the domain, which is
    // shown as plain text like any other.
    for (QLabel* label : {m_dates, m_counts}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        // Strong focus lets the Tab key reach the labels, so their text can be selected and copied
        // without a mouse.
        label->setFocusPolicy(Qt::StrongFocus);
    }
    m_dates->setObjectName(QStringLiteral("ChangesDates"));
    m_dates->setText(DatesText());
    m_dates->setAccessibleName(QStringLiteral("Porównywane sprawdzenia"));
    m_counts->setObjectName(QStringLiteral("ChangesCounts"));
    m_counts->setText(CountsText());
    m_counts->setAccessibleName(QStringLiteral("Liczba zmian"));

    m_sorted->setSourceModel(m_model);
    m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Compares by the rules of the user's locale, so that Polish letters are not simply placed
    // after "z" by their code points.
    m_sorted->setSortLocaleAware(true);
    m_table->setObjectName(QStringLiteral("ChangesTable"));
    m_table->setAccessibleName(QStringLiteral("Zmienione katalogi"));
    m_table->setModel(m_sorted);
    // Enabling sorting sorts at once by the header's current column, so the reset to column -1,
    // which restores the source order, has to come after it.
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(-1, Qt::AscendingOrder); // the table's order until a header is clicked
    toolkit::SetUpRowTable(*m_table);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 260);
    m_table->setColumnWidth(1, 120);
    m_table->setColumnWidth(2, 120);
    // The index is taken from the proxy, because a view accepts only indexes of the model set on
    // it. An empty table has no first row to select.
    if (m_sorted->rowCount() > 0)
        m_table->setCurrentIndex(m_sorted->index(0, 0));

    m_save->setObjectName(QStringLiteral("ChangesSave"));
    m_save->setAccessibleName(QStringLiteral("Zapisz zmiany do pliku CSV"));
    // The program carries no Qt translations: the closing button is named here.
    auto* buttons = new QDialogButtonBox(this);
    // The action role does not close the dialog, so it stays open after a save; the reject role of
    // the other button leads to reject().
    buttons->addButton(m_save, QDialogButtonBox::ActionRole);
    buttons->addButton(new QPushButton(QStringLiteral("Zamknij"), this), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    toolkit::ConnectHandler(m_save, &QPushButton::clicked, this, [this] { SaveClick(); });

    m_saveDialog->SetFilter(QStringLiteral("Pliki CSV (*.csv)"));
    m_saveDialog->SetDefaultExt(QStringLiteral("csv"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_dates);
    layout->addWidget(m_counts);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);

    setTabOrder(m_table, m_save);
    m_table->setFocus();
}

QString ChangesWindow::DatesText() const
{
    // One call with three arguments fills the places in a single pass, so a "%2" inside the domain
    // would stay as text; chained calls would replace it with a date.
    return QStringLiteral("Domena %1: sprawdzenie z %2 wobec sprawdzenia z %3")
        .arg(toolkit::PlainForDisplay(m_changes.now.domain), dateOf(m_changes.now.startedAt),
             dateOf(m_changes.before.startedAt));
}

// Three lost entries and nothing else give four parts, counting 0, 3, 0 and 0, joined by commas;
// two more follow when both runs checked the pages.
QString ChangesWindow::CountsText() const
{
    QStringList parts;
    const auto count = [&](core::ChangeKind kind) {
        const auto n = std::count_if(m_changes.rows.begin(), m_changes.rows.end(),
                                     [kind](const core::ChangedRow& row) { return row.kind == kind; });
        parts << QStringLiteral("%1: %2").arg(toolkit::ToQString(core::ChangeKindText(kind))).arg(n);
    };
    for (const core::ChangeKind kind : kKinds)
        count(kind);
    if (m_changes.before.verifiedLinks && m_changes.now.verifiedLinks)
        for (const core::ChangeKind kind : kLinkKinds)
            count(kind);
    return parts.join(QStringLiteral(", "));
}

void ChangesWindow::SaveClick()
{
    const QDate today = QDate::currentDate();
    const std::chrono::year_month_day date {std::chrono::year {today.year()},
                                            std::chrono::month {static_cast<unsigned>(today.month())},
                                            std::chrono::day {static_cast<unsigned>(today.day())}};
    // "trawlik-zmiany-<domain>-<date>.csv", beside the results file's name.
    QString name = QString::fromStdString(core::ResultsFileName(m_changes.now.domain, date).bytes());
    // The prefix has 8 characters, so the word goes in at position 8. This relies on
    // ResultsFileName starting with that same prefix.
    name.insert(QStringLiteral("trawlik-").size(), QStringLiteral("zmiany-"));
    m_saveDialog->SetFileName(name);
    // Cancelling the dialog ends here, before any file is touched.
    if (!m_saveDialog->Execute())
        return;
    // The rows are written in the comparison's order, whatever column the table is sorted by. The
    // list file's identity goes along so that the save knows which file is protected.
    files::SafeFile(toolkit::FileSystemName(m_saveDialog->FileName()), ProtectedFromSaves(m_listFile))
        .Commit(core::ChangesCsv(m_changes.rows));
}

// Returns at once with the window open. The window deletes itself when closed, also through its
// closing button, so the caller must not delete it or use the pointer after that.
ChangesWindow* ShowChangesWindow(RunChanges changes, std::optional<files::FileIdentity> listFile, QWidget* parent)
{
    auto* window = new ChangesWindow(std::move(changes), listFile, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}
