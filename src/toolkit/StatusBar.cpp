#include "StatusBar.h"

#include "toolkit/QtText.h"

#include <QLabel>
#include <algorithm>
#include <utility>

namespace toolkit {

namespace {

constexpr int kGap = 2;

} // namespace

// QStatusBar's own layout keeps a margin above and below its items that a
// bar 19 high has no room for; the panels are placed here instead, and the
// bar's layout holds nothing.
TStatusBar::TStatusBar(std::initializer_list<int> panelWidths, QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    setFixedHeight(kHeight);
    int index = 0;
    int x = 0;
    for (int width : panelWidths) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(index++));
        // Fixed in both directions: a new text then does not invalidate the
        // window's layout, which would be laid out again after every report.
        panel->setFixedSize(width, kHeight);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        panel->move(x, 0);
        x += width + kGap;
        m_panels.push_back(panel);
    }
    m_panelsEnd = x;
    m_flush.setSingleShot(true);
    m_flush.setInterval(kQueuedTextDelayMs);
    connect(&m_flush, &QTimer::timeout, this, &TStatusBar::FlushQueuedTexts);
}

// A panel can quote a page (the browser window's fill tells why it failed).
void TStatusBar::SetPanelText(int index, const QString& text)
{
    m_queued.erase(index);
    const QString shown = Shortened(text, kLongestShownText);
    QLabel* panel = Panel(index);
    panel->setText(shown);
    panel->setAccessibleName(shown);
    emit panelTextShown(index, shown);
}

void TStatusBar::QueuePanelText(int index, const QString& text)
{
    Panel(index); // refuses a panel that does not exist now rather than at the flush
    m_queued[index] = text;
    if (!m_flush.isActive())
        m_flush.start();
}

void TStatusBar::FlushQueuedTexts()
{
    m_flush.stop();
    auto queued = std::exchange(m_queued, {});
    for (const auto& [index, text] : queued)
        SetPanelText(index, text);
}

QString TStatusBar::PanelText(int index) const
{
    const auto queued = m_queued.find(index);
    return queued != m_queued.end() ? Shortened(queued->second, kLongestShownText) : Panel(index)->text();
}

void TStatusBar::AddTrailingWidget(QWidget* widget)
{
    widget->setParent(this);
    m_trailing.emplace_back(widget);
    placeTrailingWidgets();
}

void TStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    placeTrailingWidgets();
}

void TStatusBar::placeTrailingWidgets()
{
    std::erase_if(m_trailing, [](const QPointer<QWidget>& widget) { return widget.isNull(); });
    if (m_trailing.empty())
        return;
    const int count = static_cast<int>(m_trailing.size());
    const int share = std::max(0, width() - m_panelsEnd - kGap * (count - 1)) / count;
    int x = m_panelsEnd;
    for (QWidget* widget : m_trailing) {
        widget->setGeometry(x, 0, share, kHeight);
        x += share + kGap;
    }
}

} // namespace toolkit
