#pragma once
// Message boxes and the open-file and save-file dialogs. The boxes show their
// texts as plain text, whatever they quote.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace toolkit {

// Modal box with the caption "Komunikat", a warning icon and one OK button.
void ShowWarning(QWidget* parent, const QString& text);

// A modal box with an OK button that shows `text` as plain text, cut to
// kLongestBoxText: messages quote file names, list lines and servers' texts.
void ExecPlainTextBox(QMessageBox::Icon icon, const QString& caption, const QString& text, QWidget* parent);

// Plain modal message: the application's title as caption, no icon, OK.
void ShowMessage(QWidget* parent, const QString& text);

// A modal question with "Tak" and "Nie" (the default), its text plain;
// true for "Tak".
[[nodiscard]] bool Confirm(QWidget* parent, const QString& text);
// Tests answer the question here instead of a modal dialog.
using Confirmer = std::function<bool(const QString& text)>;
void SetConfirmer(Confirmer confirmer);

// Tests see the boxes here instead of a modal dialog.
struct MessageRecord {
    QString caption;
    QString text;
    bool warning = false;
};
using MessageSink = std::function<void(const MessageRecord&)>;
void SetMessageSink(MessageSink sink);

class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QWidget* parent);

    // True when a file was picked; FileName() then names it.
    [[nodiscard]] bool Execute();
    QString FileName() const { return m_fileName; }

    // Replaces the dialog: returns the picked file, or nothing for cancel.
    using Chooser = std::function<std::optional<QString>()>;
    static void SetChooser(Chooser chooser);

private:
    QWidget* m_parent;
    QString m_fileName;
};

class TSaveDialog : public QObject {
    Q_OBJECT
public:
    explicit TSaveDialog(QWidget* parent);

    // Before Execute the name proposed; after a confirmed Execute the one picked.
    void SetFileName(const QString& name) { m_fileName = name; }
    QString FileName() const { return m_fileName; }
    // "Description (*.ext)"; and the extension a typed name without one gets.
    void SetFilter(const QString& filter) { m_filter = filter; }
    void SetDefaultExt(const QString& extension) { m_defaultExt = extension; }

    // True when a name was confirmed; the dialog asks before it names a file
    // that exists.
    [[nodiscard]] bool Execute();

    // Replaces the dialog: given the proposed name, returns the picked one,
    // or nothing for cancel.
    using Chooser = std::function<std::optional<QString>(const QString& proposed)>;
    static void SetChooser(Chooser chooser);

private:
    QWidget* m_parent;
    QString m_fileName;
    QString m_filter;
    QString m_defaultExt;
};

} // namespace toolkit
