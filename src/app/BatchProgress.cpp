// The progress line of a run from the command line.
#include "BatchProgress.h"

#include "run/Run.h"

#include <QString>
#include <cstdio>
#include <unistd.h>

// Asks once, at construction, whether standard error is a terminal, and that answer decides how
// Show prints; on a terminal Show leaves its line open, so Close has to follow the last call.
BatchProgress::BatchProgress() : m_terminal(isatty(STDERR_FILENO) == 1) { }

void BatchProgress::Show(int done, int total, const Run& run)
{
    if (total <= 0)
        return;
    const QString line = QStringLiteral("Sprawdzono %1 z %2 adresów (%3%), Jest: %4, Nie: %5")
                             .arg(done)
                             .arg(total)
                             .arg(static_cast<qint64>(done) * 100 / total)
                             .arg(run.FoundCount())
                             .arg(run.MissingCount());
    if (m_terminal) {
        std::fprintf(stderr, "\r%s", qPrintable(line));
        std::fflush(stderr);
        m_lineOpen = true;
        return;
    }
    // Rounds down: 35 of 120 gives 350 / 120 = 2. A jump over several tenths prints one line.
    const int tenth = static_cast<int>(static_cast<qint64>(done) * 10 / total);
    if (tenth > m_shownTenth) {
        m_shownTenth = tenth;
        std::fprintf(stderr, "%s\n", qPrintable(line));
    }
}

void BatchProgress::Close()
{
    if (m_lineOpen)
        std::fputc('\n', stderr);
    m_lineOpen = false;
}
