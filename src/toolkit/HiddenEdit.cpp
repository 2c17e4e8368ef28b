#include "HiddenEdit.h"

namespace toolkit {

THiddenEdit::THiddenEdit(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    setEnabled(false);
    hide();
}

} // namespace toolkit
