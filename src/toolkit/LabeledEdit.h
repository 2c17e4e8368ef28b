#pragma once
// The labelled edit box of the window's design.

#include <QLineEdit>
#include <QWidget>

class QLabel;

namespace toolkit {

// An edit box with its label above it. The label is the box's buddy and its
// accessible name, so screen readers announce the box by its label.
class TLabeledEdit : public QWidget {
    Q_OBJECT
public:
    TLabeledEdit(const QString& label, int editWidth, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return m_edit; }
    QLabel* Label() const { return m_label; }
    QString Text() const { return m_edit->text(); }
    void SetText(const QString& text) { m_edit->setText(text); }

private:
    QLabel* m_label;
    QLineEdit* m_edit;
};

} // namespace toolkit
