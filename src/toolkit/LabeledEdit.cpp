/*
 * Stacks a label over an edit box of fixed width, both owned by this widget as Qt children.
 */
#include "LabeledEdit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace toolkit {

TLabeledEdit::TLabeledEdit(const QString& label, int editWidth, QWidget* parent)
    : QWidget(parent),
      m_label(new QLabel(label, this)),
      m_edit(new QLineEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    m_label->setTextFormat(Qt::PlainText);
    m_edit->setFixedWidth(editWidth);
    m_label->setBuddy(m_edit);
    m_edit->setAccessibleName(label.trimmed());
    // Focus given to the whole widget lands in the edit box.
    setFocusProxy(m_edit);
}

} // namespace toolkit
