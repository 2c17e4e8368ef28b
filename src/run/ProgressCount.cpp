// A run's progress, told a few times a second at most.
#include "ProgressCount.h"

namespace {

// Outcomes that come while the single-shot timer runs just raise the count, and its timeout tells
// them together: 50 within 200 ms make one call.
constexpr int kRefreshMs = 200;

} // namespace

ProgressCount::ProgressCount()
{
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    QObject::connect(&m_refresh, &QTimer::timeout, [this] { Tell(); });
}

void ProgressCount::Start(int rows)
{
    m_rows = std::max(rows, 0);
    m_done = 0;
    m_refresh.stop();
}

void ProgressCount::OutcomeApplied()
{
    if (m_rows == 0)
        return;
    ++m_done;
    // Restarting a running timer would put the report off with each outcome.
    if (!m_refresh.isActive())
        m_refresh.start();
}

void ProgressCount::RunEnded()
{
    m_refresh.stop();
    Tell();
}

void ProgressCount::Clear()
{
    m_rows = 0;
    m_done = 0;
    m_refresh.stop();
}

void ProgressCount::Tell()
{
    if (OnChanged)
        OnChanged(RowsDone(), m_rows);
}
