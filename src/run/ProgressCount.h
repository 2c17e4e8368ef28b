#pragma once
// The progress of a run as a count: the rows that have their outcome
// against the rows the run began with. A report only counts; whoever shows
// the progress hears of it a few times a second at most, which costs the
// thread that owns the run nothing however many workers report.

#include <QTimer>
#include <algorithm>
#include <functional>

class ProgressCount {
public:
    ProgressCount();

    // A run over `rows` rows begins: the count starts from 0. The caller
    // tells it once what shows it is ready.
    void Start(int rows);
    // Tells the count now.
    void Tell();
    // A row of the run has its outcome.
    void OutcomeApplied();
    // The last worker ended: the final count is told at once.
    void RunEnded();
    // The rows of the run are gone: nothing more is counted or told.
    void Clear();

    // Never more than the rows of the run: reports of an earlier run's claims
    // do not reach it, and a row claimed twice in one run would not pass it.
    int RowsDone() const { return std::min(m_done, m_rows); }
    int RowsOfRun() const { return m_rows; }

    // Told at Start, a few times a second at most while rows get their
    // outcome, and at the run's end.
    std::function<void(int done, int total)> OnChanged;

private:
    QTimer m_refresh;
    int m_done = 0;
    int m_rows = 0;
};
