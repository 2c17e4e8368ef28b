// The main window's progress bar, redrawn a few times a second at most.
#include "RunProgress.h"

#include "toolkit/StatusBar.h"

#include <QProgressBar>
#include <algorithm>

namespace {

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
    m_count.OnChanged = [this](int done, int total) { show(done, total); };
}

void RunProgress::Start(int rows)
{
    m_count.Start(rows);
    {
        const PaintedLater later(m_bar);
        // A range of 0 to 0 would make the bar a busy indicator.
        m_bar->setRange(0, std::max(m_count.RowsOfRun(), 1));
    }
    m_bar->show();
    m_count.Tell();
}

void RunProgress::OutcomeApplied() { m_count.OutcomeApplied(); }

void RunProgress::RunEnded() { m_count.RunEnded(); }

void RunProgress::Clear()
{
    m_count.Clear();
    m_bar->hide();
}

void RunProgress::show(int done, int total)
{
    {
        const PaintedLater later(m_bar);
        m_bar->setValue(done);
    }
    emit changed(done, total);
}
