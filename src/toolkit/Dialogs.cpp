/*
 * Shows the program's modal boxes and file dialogs, each behind a replaceable hook. The hooks are
 * process-wide function objects: when one is set, it takes the call and no Qt dialog opens;
 * setting an empty one brings the dialog back. The file dialogs keep the picked name in the object
 * and leave it unchanged on cancel.
 */
#include "Dialogs.h"

#include "toolkit/Application.h"
#include "toolkit/QtText.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace toolkit {
namespace {

// A local static is built on first use, so a hook can be set at any point of start-up.
MessageSink& messageSink()
{
    static MessageSink sink;
    return sink;
}

TOpenDialog::Chooser& chooser()
{
    static TOpenDialog::Chooser instance;
    return instance;
}

TSaveDialog::Chooser& saveChooser()
{
    static TSaveDialog::Chooser instance;
    return instance;
}

Confirmer& confirmer()
{
    static Confirmer instance;
    return instance;
}

void showBox(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    if (messageSink()) {
        // The sink gets the whole text; only the real box shortens it.
        messageSink()({caption, text, icon == QMessageBox::Warning});
        return;
    }
    ExecPlainTextBox(icon, caption, text, parent);
}

} // namespace

void ExecPlainTextBox(QMessageBox::Icon icon, const QString& caption, const QString& text, QWidget* parent)
{
    QMessageBox box(icon, caption, Shortened(text, kLongestBoxText), QMessageBox::Ok, parent);
    // Qt's default format guesses, and would render a text that looks like HTML as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowWarning(QWidget* parent, const QString& text)
{
    showBox(parent, QStringLiteral("Komunikat"), text, QMessageBox::Warning);
}

void ShowMessage(QWidget* parent, const QString& text)
{
    // The title is read before the sink is consulted, so the application object must exist even
    // when a sink is set.
    showBox(parent, TApplication::Instance()->Title(), text, QMessageBox::NoIcon);
}

bool Confirm(QWidget* parent, const QString& text)
{
    if (confirmer())
        return confirmer()(text);
    // The program carries no Qt translations: the buttons are named here.
    QMessageBox box(QMessageBox::Question, TApplication::Instance()->Title(), Shortened(text, kLongestBoxText),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("Tak"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nie"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    // Escape or closing the box counts as "Nie", so only a press of "Tak" returns true.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void SetConfirmer(Confirmer c) { confirmer() = std::move(c); }

void SetMessageSink(MessageSink sink) { messageSink() = std::move(sink); }

TOpenDialog::TOpenDialog(QWidget* parent) : QObject(parent), m_parent(parent) { }

bool TOpenDialog::Execute()
{
    std::optional<QString> picked;
    if (chooser()) {
        picked = chooser()();
    } else {
        // Qt returns an empty name for cancel, which leaves picked unset.
        const QString name = QFileDialog::getOpenFileName(m_parent);
        if (!name.isEmpty())
            picked = name;
    }
    if (!picked)
        return false;
    m_fileName = *picked;
    return true;
}

void TOpenDialog::SetChooser(Chooser c) { chooser() = std::move(c); }

TSaveDialog::TSaveDialog(QWidget* parent) : QObject(parent), m_parent(parent) { }

bool TSaveDialog::Execute()
{
    std::optional<QString> picked;
    if (saveChooser()) {
        // The last confirmed name is the next proposal, unless SetFileName replaces it.
        picked = saveChooser()(m_fileName);
    } else {
        QFileDialog dialog(m_parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!m_filter.isEmpty())
            dialog.setNameFilter(m_filter);
        // A dialog object is used because Qt's static save function takes no default suffix.
        dialog.setDefaultSuffix(m_defaultExt);
        dialog.selectFile(m_fileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            picked = dialog.selectedFiles().constFirst();
    }
    if (!picked || picked->isEmpty())
        return false;
    m_fileName = *picked;
    return true;
}

void TSaveDialog::SetChooser(Chooser c) { saveChooser() = std::move(c); }

} // namespace toolkit
