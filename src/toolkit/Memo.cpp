#include "Memo.h"

#include "QtText.h"
#include "text/Text.h"

#include <QTextBlock>

namespace toolkit {

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves the focus on, so that the window stays usable from the keyboard.
    setTabChangesFocus(true);
}

// A line can come from a page (an entry link of megabytes); laid out whole
// it would hold the window for seconds.
void TMemo::AppendLine(std::string_view line) { appendPlainText(ToQString(text::CutForDisplay(line))); }

std::vector<std::string> TMemo::Lines() const
{
    std::vector<std::string> lines;
    if (document()->isEmpty())
        return lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines.push_back(FromQString(block.text()));
    return lines;
}

void TMemo::SetWordWrap(bool on)
{
    setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

} // namespace toolkit
