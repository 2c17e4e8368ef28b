// The main window's progress bar, redrawn a few times a second at most.
#include "RunProgress.h"

#include "toolkit/StatusBar.h"

#include <QProgressBar>

namespace {

constexpr int kRefreshMs = 200;

// QProgressBar paints itself at once when its value changes the text it
// shows; on a real display that waits for the display server, which under
// load takes tens of milliseconds. With updates off for the change, the bar
// is painted with the window's next frame instead.
class PaintedLater {
public:
    explicit PaintedLater(QWidget* widget) : m_widget(widget), m_wasEnabled(widget->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~PaintedLater() { m_widget->setUpdatesEnabled(m_wasEnabled); }
    PaintedLater(const PaintedLater&) = delete;
    PaintedLater& operator=(const PaintedLater&) = delete;

private:
    QWidget* m_widget;
    bool m_wasEnabled;
};

} // namespace

RunProgress::RunProgress(toolkit::TStatusBar* statusBar) : QObject(statusBar), m_bar(new QProgressBar)
{
    m_bar->setObjectName(QStringLiteral("RunProgress"));
    m_bar->setAccessibleName(QStringLiteral("Postęp sprawdzania"));
    m_bar->setFormat(QStringLiteral("%v / %m"));
    m_bar->setAlignment(Qt::AlignCenter);
    m_bar->hide();
    statusBar->AddTrailingWidget(m_bar);

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &RunProgress::refresh);
}

void RunProgress::Start(int rows)
{
    m_rows = std::max(rows, 0);
    m_done = 0;
    m_refresh.stop();
    {
        const PaintedLater later(m_bar);
        // A range of 0 to 0 would make the bar a busy indicator.
        m_bar->setRange(0, std::max(m_rows, 1));
    }
    m_bar->show();
    refresh();
}

void RunProgress::OutcomeApplied()
{
    if (m_rows == 0)
        return;
    ++m_done;
    if (!m_refresh.isActive())
        m_refresh.start();
}

void RunProgress::RunEnded()
{
    m_refresh.stop();
    refresh();
}

void RunProgress::Clear()
{
    m_rows = 0;
    m_done = 0;
    m_refresh.stop();
    m_bar->hide();
}

void RunProgress::refresh()
{
    {
        const PaintedLater later(m_bar);
        m_bar->setValue(RowsDone());
    }
    emit changed(RowsDone(), m_rows);
}
