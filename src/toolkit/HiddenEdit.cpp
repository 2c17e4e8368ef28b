/*
 * Starts disabled and explicitly hidden, so showing the parent leaves it hidden.
 */
#include "HiddenEdit.h"

#include <utility>

namespace toolkit {

THiddenEdit::THiddenEdit(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text))
{
    setEnabled(false);
    hide();
}

} // namespace toolkit
