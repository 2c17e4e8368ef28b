#pragma once
// The progress of a run in the main window's status bar: the rows that have
// their outcome against the rows the run began with. A report only counts;
// the bar and the listeners hear of it a few times a second at most, which
// costs the window nothing however many workers report.

#include "run/ProgressCount.h"

#include <QObject>

class QProgressBar;
namespace toolkit {
class TStatusBar;
}

class RunProgress : public QObject {
    Q_OBJECT
public:
    // The bar goes right of the status bar's panels, hidden until a run.
    explicit RunProgress(toolkit::TStatusBar* statusBar);

    // A run over `rows` rows begins: the bar shows and counts from 0.
    void Start(int rows);
    // A row of the run has its outcome.
    void OutcomeApplied();
    // The last worker ended: the bar shows the final count at once, and
    // keeps it until the next Start or Clear.
    void RunEnded();
    // The rows of the run are gone: the bar hides and counts nothing more.
    void Clear();

    // Never more than the rows of the run: reports of an earlier run's claims
    // do not reach it, and a row claimed twice in one run would not pass it.
    int RowsDone() const { return m_count.RowsDone(); }
    int RowsOfRun() const { return m_count.RowsOfRun(); }

signals:
    void changed(int done, int total);

private:
    void show(int done, int total);

    QProgressBar* m_bar;
    ProgressCount m_count;
};
