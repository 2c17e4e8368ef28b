/*
 * Shows the watched domains in a table and turns each addition, edit and removal into a write of
 * the whole list. The constructor reads the file into the model; a change then works on a copy of
 * the model's list, which store() writes first and puts in the model once the write went through.
 * The selection, m_readable and m_dialog decide which buttons are enabled, and the click handlers
 * test them again because keys and double clicks reach them without a button.
 */
#include "WatchWindow.h"

#include "WatchDomainDialog.h"
#include "text/CodePage.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/QtText.h"
#include "toolkit/RowTable.h"
#include "toolkit/Settings.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A list's name as text: the file system's bytes are UTF-8 here, as the
// file's own check makes sure.
std::string shownPath(const std::string& listFile) { return text::Utf8ToCp1250(listFile); }

// The part after the last slash: "/home/a/lista.txt" gives "lista.txt", and a name without a slash
// stays whole. A slash byte is never part of a longer UTF-8 character, so cutting before the
// conversion splits no letter.
std::string shownFileName(const std::string& listFile)
{
    const std::size_t slash = listFile.rfind('/');
    return shownPath(slash == std::string::npos ? listFile : listFile.substr(slash + 1));
}

QString yesOrNo(bool on) { return on ? QStringLiteral("tak") : QStringLiteral("nie"); }

} // namespace

WatchModel::WatchModel(QObject* parent) : QAbstractTableModel(parent) { }

int WatchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_domains.size());
}

int WatchModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant WatchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const watch::WatchedDomain& watched = m_domains[static_cast<std::size_t>(index.row())];
    // The cell has room for the file name alone; the full path here tells apart two lists of the
    // same name in different folders. Qt tool tips may take text for markup, hence the form meant
    // for them.
    if (role == Qt::ToolTipRole && index.column() == List)
        return toolkit::PlainForDisplay(shownPath(watched.listFile), toolkit::ShownIn::ToolTip);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case Domain:
        return toolkit::PlainForDisplay(watched.domain);
    case List:
        return toolkit::PlainForDisplay(shownFileName(watched.listFile))
               + (watched.listKind == core::ListKind::Orbisk ? QStringLiteral(" (Orbisk)") : QString());
    case Https:
        return yesOrNo(watched.https);
    case EntryPages:
        return yesOrNo(watched.verifyLinks);
    default:
        return {};
    }
}

QVariant WatchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Domain:
        return QStringLiteral("Domena");
    case List:
        return QStringLiteral("Lista");
    case Https:
        return QStringLiteral("https");
    case EntryPages:
        return QStringLiteral("Strony wpisów");
    default:
        return {};
    }
}

// The reset makes attached views drop their selection and row indexes, so a caller that wants a
// row picked selects it afterwards. References to elements of the old list, taken through
// Domains(), end here too.
void WatchModel::SetDomains(std::vector<watch::WatchedDomain> domains)
{
    beginResetModel();
    m_domains = std::move(domains);
    endResetModel();
}

QString WatchWindow::FileName()
{
    return QFileInfo(toolkit::Settings::FileName()).absolutePath() + QStringLiteral("/obserwowane-domeny.txt");
}

WatchWindow::WatchWindow(QWidget* parent)
    : QDialog(parent),
      m_model(new WatchModel(this)),
      m_table(new QTableView(this)),
      m_note(new QLabel(this)),
      m_status(new QLabel(this)),
      m_add(new QPushButton(QStringLiteral("&Dodaj…"), this)),
      m_edit(new QPushButton(QStringLiteral("&Zmień…"), this)),
      m_remove(new QPushButton(QStringLiteral("&Usuń"), this))
{
    setObjectName(QStringLiteral("WatchWindow"));
    setWindowTitle(QStringLiteral("Obserwowane domeny"));
    setAccessibleName(windowTitle());
    resize(820, 480);
    m_note->setObjectName(QStringLiteral("WatchNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setText(QStringLiteral("Sprawdzenia obserwowanych domen zawsze trafiają do historii sprawdzeń, "
                                   "także gdy zapamiętywanie wyników jest w oknie głównym wyłączone: "
                                   "bez historii nie widać, co się zmieniło."));
    m_note->setAccessibleName(m_note->text());
    m_status->setObjectName(QStringLiteral("WatchStatus"));
    // Failure texts from reading the file land here; plain text keeps Qt from taking anything in
    // them for markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Set after the interaction flags, because QLabel changes the focus policy itself when it gets
    // those, to one that Tab would skip. The status line has to be a Tab stop for keyboard users
    // to read and copy it.
    m_status->setFocusPolicy(Qt::StrongFocus);
    m_status->setAccessibleName(QStringLiteral("Stan obserwowanych domen"));
    setUpTable();

    auto* close = new QPushButton(QStringLiteral("Zamknij"), this);
    auto* buttons = new QDialogButtonBox(this);
    m_add->setAccessibleName(QStringLiteral("Dodaj obserwowaną domenę"));
    m_edit->setAccessibleName(QStringLiteral("Zmień zaznaczoną domenę"));
    m_remove->setAccessibleName(QStringLiteral("Usuń zaznaczoną domenę z obserwowanych"));
    for (QPushButton* button : {m_add, m_edit, m_remove}) {
        // A push button in a dialog is auto-default unless told otherwise, and Enter could then
        // press it; here Enter belongs to the table's row.
        button->setAutoDefault(false);
        buttons->addButton(button, QDialogButtonBox::ActionRole);
    }
    buttons->addButton(close, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    toolkit::ConnectHandler(m_add, &QPushButton::clicked, this, [this] { AddClick(); });
    toolkit::ConnectHandler(m_edit, &QPushButton::clicked, this, [this] { EditClick(); });
    toolkit::ConnectHandler(m_remove, &QPushButton::clicked, this, [this] { RemoveClick(); });
    layOut(buttons, close);
    // Comes last: load() ends in updateButtons(), which asks the table for its selection model,
    // and that exists once setUpTable() has set the model.
    load(true);
}

void WatchWindow::setUpTable()
{
    m_table->setObjectName(QStringLiteral("WatchTable"));
    m_table->setAccessibleName(QStringLiteral("Obserwowane domeny"));
    m_table->setAccessibleDescription(
        QStringLiteral("Jedna domena w wierszu. Enter zmienia zaznaczoną, Delete usuwa ją po potwierdzeniu."));
    m_table->setModel(m_model);
    toolkit::SetUpRowTable(*m_table);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(WatchModel::Domain, 220);
    m_table->setColumnWidth(WatchModel::List, 300);
    m_table->installEventFilter(this);
    connect(m_table, &QTableView::doubleClicked, this, [this] { EditClick(); });
    // setModel() gives the view a new selection model, so this connection has to follow it.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateButtons(); });
}

void WatchWindow::layOut(QWidget* buttons, QPushButton* close)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_note);
    layout->addWidget(m_status);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);
    setTabOrder(m_table, m_add);
    setTabOrder(m_add, m_edit);
    setTabOrder(m_edit, m_remove);
    setTabOrder(m_remove, close);
    setTabOrder(close, m_status);
    m_table->setFocus();
}

// Enter changes the domain picked and Delete removes it, as the buttons do:
// the table keeps the focus of someone who works from the keyboard.
bool WatchWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            RemoveClick();
            return true;
        }
        // The key is swallowed even when the handler finds nothing to do, so Enter with no row
        // picked does not go on to the dialog and press a default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void WatchWindow::load(bool tellFailure)
{
    try {
        m_model->SetDomains(watch::ReadWatchFile(toolkit::FileSystemName(FileName())));
        m_readable = true;
        m_status->setText(m_model->rowCount() == 0
                              ? QStringLiteral("Nie obserwujesz jeszcze żadnej domeny. Dodaj pierwszą przyciskiem "
                                               "„Dodaj…”.")
                              : QStringLiteral("Obserwowanych domen: %1.").arg(m_model->rowCount()));
    } catch (const watch::WatchError& error) {
        // With m_readable false, updateButtons() greys all three buttons and the click handlers
        // return at once, so store() is not reached and the unreadable file is not overwritten.
        m_readable = false;
        m_model->SetDomains({});
        const QString message = toolkit::ToQString(error.what());
        m_status->setText(message);
        if (tellFailure)
            toolkit::ShowWarning(this, message);
    }
    // Needed after either outcome: a model reset clears the selection without a selectionChanged
    // signal, so the connected handler does not run.
    updateButtons();
}

int WatchWindow::selectedRow() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // -1 stands for no row and also for several, so callers check the sign before they index.
    return rows.size() == 1 ? rows.front().row() : -1;
}

void WatchWindow::updateButtons()
{
    const bool picked = m_readable && selectedRow() >= 0 && !m_dialog;
    m_add->setEnabled(m_readable && !m_dialog && m_model->Domains().size() < watch::kMostWatchedDomains);
    m_edit->setEnabled(picked);
    m_remove->setEnabled(picked);
}

void WatchWindow::AddClick()
{
    if (m_readable && !m_dialog)
        openDialog(-1);
}

void WatchWindow::EditClick()
{
    const int row = selectedRow();
    if (m_readable && !m_dialog && row >= 0)
        openDialog(row);
}

// The dialog is window-modal and opened without a nested event loop, so
// that closing the window with it open ends both.
void WatchWindow::openDialog(int row)
{
    // Points into the model's own list. That list stays put while the dialog is open, because
    // m_dialog keeps the add, edit and remove handlers from starting another change.
    const watch::WatchedDomain* current = row >= 0 ? &m_model->Domains()[static_cast<std::size_t>(row)] : nullptr;
    auto taken = [this, row](const std::string& domain) {
        const auto& all = m_model->Domains();
        for (std::size_t i = 0; i < all.size(); ++i) {
            // The edited row is skipped, so keeping its domain is no duplicate. When adding, row
            // is -1 and matches no index, so the whole list is compared.
            if (static_cast<int>(i) != row && watch::SameDomain(all[i].domain, domain))
                return true;
        }
        return false;
    };
    m_dialog = new WatchDomainDialog(current, taken, this);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &QDialog::finished, this, [this, row](int result) {
        // Copied before the pointer is dropped, since the dialog deletes itself after closing.
        // m_dialog is cleared for a cancelled dialog too; otherwise the buttons would stay grey.
        const watch::WatchedDomain edited = m_dialog->Result();
        m_dialog = nullptr;
        updateButtons();
        if (result != QDialog::Accepted)
            return;
        std::vector<watch::WatchedDomain> domains = m_model->Domains();
        if (row < 0)
            domains.push_back(edited);
        else
            domains[static_cast<std::size_t>(row)] = edited;
        // Adding to 3 domains leaves 4 rows and picks row 3; an edit picks its own row again.
        if (store(std::move(domains)))
            m_table->selectRow(row < 0 ? m_model->rowCount() - 1 : row);
    });
    updateButtons();
    m_dialog->open();
}

void WatchWindow::RemoveClick()
{
    const int row = selectedRow();
    if (!m_readable || m_dialog || row < 0)
        return;
    const QString domain = toolkit::PlainForDisplay(m_model->Domains()[static_cast<std::size_t>(row)].domain);
    if (!toolkit::Confirm(this,
                          QStringLiteral("Przestać obserwować domenę %1? Jej historia sprawdzeń zostaje.").arg(domain)))
        return;
    std::vector<watch::WatchedDomain> domains = m_model->Domains();
    domains.erase(domains.begin() + row);
    // The row that moved up takes the selection, or else the new last one: removing row 2 of 3
    // leaves 2 rows, and min(2, 1) picks row 1. An emptied table has nothing to pick.
    if (store(std::move(domains)) && m_model->rowCount() > 0)
        m_table->selectRow(std::min(row, m_model->rowCount() - 1));
}

bool WatchWindow::store(std::vector<watch::WatchedDomain> domains)
{
    try {
        // The list as last read or stored goes along with the new one, so that a file changed in
        // the meantime can be told from the one shown here.
        watch::WriteWatchFile(toolkit::FileSystemName(FileName()), domains, &m_model->Domains());
    } catch (const watch::WatchError& error) {
        // Changed or spoilt by another hand: the window shows the file as
        // it is now, or that it cannot be read.
        toolkit::ShowWarning(this, toolkit::ToQString(error.what()));
        m_table->clearSelection();
        load(false);
        return false;
    } catch (const text::Exception& error) {
        toolkit::ShowWarning(this, toolkit::ToQString(error.what()));
        return false;
    }
    m_model->SetDomains(std::move(domains));
    m_status->setText(QStringLiteral("Obserwowanych domen: %1.").arg(m_model->rowCount()));
    updateButtons();
    // Sent once the model holds the stored list, so a receiver can read it from Model(). The
    // callers select their row after this returns.
    emit domainsStored();
    return true;
}
