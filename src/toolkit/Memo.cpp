#include "Memo.h"

#include "text/Text.h"
#include "toolkit/QtText.h"

#include <QTextBlock>

namespace toolkit {
namespace {

// A line can come from a page (an entry link of megabytes); laid out whole
// it would hold the window for seconds.
QString shownLine(std::string_view line) { return ToQString(text::CutForDisplay(line)); }

} // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves the focus on, so that the window stays usable from the keyboard.
    setTabChangesFocus(true);
    m_flush.setSingleShot(true);
    m_flush.setInterval(kQueuedLineDelayMs);
    connect(&m_flush, &QTimer::timeout, this, &TMemo::FlushQueuedLines);
}

void TMemo::Clear()
{
    m_queued.clear();
    m_flush.stop();
    clear();
}

void TMemo::AppendLine(std::string_view line)
{
    // Queued lines came first.
    FlushQueuedLines();
    appendPlainText(shownLine(line));
}

void TMemo::QueueLine(std::string_view line)
{
    m_queued.append(shownLine(line));
    if (!m_flush.isActive())
        m_flush.start();
}

void TMemo::FlushQueuedLines()
{
    m_flush.stop();
    if (m_queued.isEmpty())
        return;
    // One insertion: the new lines become blocks of their own all the same.
    appendPlainText(m_queued.join(QLatin1Char('\n')));
    m_queued.clear();
}

std::vector<std::string> TMemo::Lines() const
{
    std::vector<std::string> lines;
    if (!document()->isEmpty())
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines.push_back(FromQString(block.text()));
    for (const QString& line : m_queued)
        lines.push_back(FromQString(line));
    return lines;
}

void TMemo::SetWordWrap(bool on) { setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap); }

} // namespace toolkit
