/*
 * Lets the user add or change one watched domain. The constructor builds the fields and fills them
 * from the given domain, if there is one; layOut arranges them. Pressing OK leads to accept, which
 * checks the domain, then whether it is taken, then the list file, and stores m_result just before
 * it closes the dialog. A refused value brings a warning and the focus back to its field, with the
 * dialog still open.
 */
#include "WatchDomainDialog.h"

#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The errors caught here come straight from the field checks, so their text is the reason alone,
// without a file name or a line.
QString reasonOf(const watch::WatchError& error) { return toolkit::ToQString(error.what()); }

} // namespace

// A null `current` means a new domain. It is read during construction and not kept, so it need not
// outlive the call. The widgets are children of the dialog, and Qt deletes them with it.
WatchDomainDialog::WatchDomainDialog(const watch::WatchedDomain* current, Taken taken, QWidget* parent)
    : QDialog(parent),
      m_taken(std::move(taken)),
      m_domain(new QLineEdit(this)),
      m_list(new QLineEdit(this)),
      m_browse(new QPushButton(QStringLiteral("&Wybierz…"), this)),
      m_kind(new QComboBox(this)),
      m_https(new QCheckBox(QStringLiteral("Sprawdzaj przez &https"), this)),
      m_entryPages(new QCheckBox(QStringLiteral("Sprawdzaj &strony wpisów"), this))
{
    setObjectName(QStringLiteral("WatchDomainDialog"));
    setWindowTitle(current ? QStringLiteral("Zmień obserwowaną domenę") : QStringLiteral("Dodaj obserwowaną domenę"));
    setAccessibleName(windowTitle());
    m_domain->setAccessibleName(QStringLiteral("Domena"));
    m_list->setAccessibleName(QStringLiteral("Plik listy katalogów"));
    m_browse->setAccessibleName(QStringLiteral("Wybierz plik listy katalogów"));
    // Qt makes push buttons in a dialog auto-default; without this, Enter could open the file
    // choice instead of confirming the dialog.
    m_browse->setAutoDefault(false);
    m_kind->setAccessibleName(QStringLiteral("Rodzaj listy"));
    // Each entry carries its list kind as data, which accept reads back, so the visible text can
    // change freely. The order does matter to the index set below: 0 is the plain list, 1 the
    // Orbisk one.
    m_kind->addItem(QStringLiteral("Lista adresów, jeden w wierszu"), static_cast<int>(core::ListKind::Plain));
    m_kind->addItem(QStringLiteral("Eksport z Orbisk"), static_cast<int>(core::ListKind::Orbisk));
    m_https->setAccessibleName(QStringLiteral("Sprawdzaj przez https"));
    m_entryPages->setAccessibleName(QStringLiteral("Sprawdzaj strony wpisów"));
    if (current) {
        m_domain->setText(toolkit::ToQString(current->domain));
        // decodeName turns the file system's bytes into text, and accept reverses it with
        // encodeName; both ends must use the same pair.
        m_list->setText(QFile::decodeName(current->listFile.c_str()));
        m_kind->setCurrentIndex(current->listKind == core::ListKind::Orbisk ? 1 : 0);
        m_https->setChecked(current->https);
        m_entryPages->setChecked(current->verifyLinks);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    // accept is virtual, so the connection reaches this class's own checks although it names
    // QDialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    toolkit::ConnectHandler(m_browse, &QPushButton::clicked, this, [this] { browse(); });
    layOut(buttons);
}

void WatchDomainDialog::layOut(QWidget* buttons)
{
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Domena:"), m_domain);
    auto* listRow = new QHBoxLayout;
    // The stretch gives spare width to the path, and the button keeps its size.
    listRow->addWidget(m_list, 1);
    listRow->addWidget(m_browse);
    form->addRow(QStringLiteral("&Plik listy:"), listRow);
    // The label of a row that holds a layout names no field by itself.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(listRow)))
        label->setBuddy(m_list);
    form->addRow(QStringLiteral("&Rodzaj listy:"), m_kind);
    form->addRow(m_https);
    form->addRow(m_entryPages);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Each call places its second widget right after its first, so the chain has to be set from
    // top to bottom.
    setTabOrder(m_domain, m_list);
    setTabOrder(m_list, m_browse);
    setTabOrder(m_browse, m_kind);
    setTabOrder(m_kind, m_https);
    setTabOrder(m_https, m_entryPages);
    // Comes last because the height hint depends on the finished layout.
    resize(560, sizeHint().height());
}

void WatchDomainDialog::browse()
{
    toolkit::TOpenDialog dialog(this);
    // A cancelled choice leaves the typed path as it was. The new name is checked in accept, like
    // a typed one.
    if (dialog.Execute())
        m_list->setText(dialog.FileName());
}

void WatchDomainDialog::accept()
{
    // Values gather in a local object, so a refusal half way leaves m_result untouched.
    watch::WatchedDomain result;
    try {
        result.domain = watch::CheckedDomain(toolkit::FromQString(m_domain->text()));
    } catch (const watch::WatchError& error) {
        toolkit::ShowWarning(this, reasonOf(error));
        m_domain->setFocus();
        return;
    }
    // The callback may be empty, and then no duplicate is looked for. It is given the domain after
    // CheckedDomain has trimmed and accepted it.
    if (m_taken && m_taken(result.domain)) {
        toolkit::ShowWarning(
            this, QStringLiteral("Domena %1 jest już obserwowana.").arg(toolkit::PlainForDisplay(result.domain)));
        m_domain->setFocus();
        return;
    }
    result.listFile = QFile::encodeName(m_list->text()).toStdString();
    try {
        watch::CheckListFile(result.listFile);
    } catch (const watch::WatchError& error) {
        toolkit::ShowWarning(this, reasonOf(error));
        m_list->setFocus();
        return;
    }
    result.listKind = static_cast<core::ListKind>(m_kind->currentData().toInt());
    result.https = m_https->isChecked();
    result.verifyLinks = m_entryPages->isChecked();
    // Stored before the base call, which ends the dialog and lets the caller go on to the result.
    m_result = std::move(result);
    // The class name is needed: a bare accept() would call this method again without end.
    QDialog::accept();
}
