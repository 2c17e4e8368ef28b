#pragma once
// The progress of a run from the command line on standard error: on a
// terminal one line rewritten in place; elsewhere (a log, a pipe) a line at
// every tenth of the run, so that a log stays short. The window's progress
// already comes a few times a second at most.

class Run;

class BatchProgress {
public:
    BatchProgress();

    // `done` rows of `total`, with the run's counts of "Jest" and "Nie".
    void Show(int done, int total, const Run& run);

    // Ends the line in place, if one is open.
    void Close();

private:
    int m_shownTenth = 0;
    bool m_terminal;
    bool m_lineOpen = false;
};
