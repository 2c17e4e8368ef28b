#pragma once
// The history of runs as the main window and the command line use it: every
// read and write of the file goes to the history's own thread, and what comes
// back is delivered on the UI thread, so that a slow or busy file never holds
// a window or a run. A failure comes back as its message; the file is then
// left as it was, and the run and its table as they are. A read whose
// asker has gone (a window closed) ends at once, and every job ends within
// its time limit, so that no job holds the history's thread for the next.

#include "core/RunComparison.h"
#include "files/SafeFile.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryFailures.h"
#include "report/PdfReport.h"
#include "report/ReportInput.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The two runs of a comparison, and its rows.
struct RunChanges {
    history::RunRecord before; // without rows
    history::RunRecord now; // without rows
    std::vector<core::ChangedRow> rows;
};

class RunHistory : public QObject {
    Q_OBJECT
public:
    explicit RunHistory(QObject* parent = nullptr);
    ~RunHistory() override;

    // "$XDG_DATA_HOME/Trawlik/historia.sqlite", by default (and when the
    // variable holds a relative path) in ~/.local/share/Trawlik/.
    static QString DatabasePath();
    // How long the history's thread waits for a file that another copy of
    // the program is writing; tests shorten it.
    static void SetBusyTimeout(std::chrono::milliseconds timeout);
    // The longest one job on the file may take; tests shorten it.
    static void SetTimeLimit(std::chrono::milliseconds limit);

    // Records the run (a key recorded before is replaced); `done` gets an
    // empty text, or the message that tells the user the history was not
    // written.
    void Record(history::RunRecord run, std::function<void(const QString& failure)> done);
    // Recordings handed over and not yet come back.
    int RecordingsInFlight() const { return m_recordings; }

    // How many runs of the domain the file holds (0 when it cannot be read).
    void CountRuns(const std::string& domain, std::function<void(int)> done);

    // The domain's last run against the one before it; without `now`, the
    // last two recorded runs. Nothing when there is no earlier run, or when
    // the history could not be read (`failed`); `miss` then says why.
    struct Comparison {
        std::optional<RunChanges> changes;
        history::ReadMiss miss = history::ReadMiss::Unreadable;
        std::string missDetail; // what the words of `miss` quote
        // The comparison could not be made: the history is unreadable,
        // damaged, no history, or no regular file. False when the history
        // merely holds no earlier run.
        bool failed = false;
        // Why there are no changes, in the form asked.
        QString Failure(history::TextForm form = history::TextForm::Sentence) const;
    };
    void Compare(const std::string& domain, std::optional<history::RunRecord> now,
                 std::function<void(Comparison)> done);

    // The domain's runs, the latest first, at most `count`, with their counts
    // but without the entries won and lost (see CountChanges); with
    // `olderThan`, those that ended before that run.
    struct Summaries {
        std::vector<history::RunSummary> runs;
        QString failure; // the history could not be read: why, as a sentence
    };
    void Summarize(const std::string& domain, int count, std::int64_t olderThan, std::function<void(Summaries)> done);
    // The entries won and lost of each run against the run before it, in
    // the order asked; nothing when the history could not be read.
    struct ChangeCount {
        std::int64_t id = 0; // the later run
        history::EntryChanges changes;
    };
    void CountChanges(std::vector<history::RunSummary> runs, std::function<void(std::vector<ChangeCount>)> done);
    // Two recorded runs by their numbers, the earlier one first.
    void CompareRuns(std::int64_t before, std::int64_t now, std::function<void(Comparison)> done);
    // Removes the runs with their rows; `done` gets an empty text, or the
    // message that tells the user nothing was removed.
    void Remove(std::vector<std::int64_t> ids, std::function<void(const QString& failure)> done);

    // Which recorded run a report is of: the run of `key`, else the run
    // `id`, else the domain's latest.
    struct ReportOf {
        std::string domain;
        std::optional<std::int64_t> id;
        std::string key;
    };
    // The report's input from the history: the run, the one before it and
    // the chart; none, with `failure` saying why, when the history cannot
    // be read or does not hold the run.
    using ReportRead = report::ReportSource;
    void ReadReport(ReportOf which, std::function<void(ReportRead)> done);
    // Reads the report's input and writes the report to fileName (the file
    // system's bytes) through the safe writer, never over `listFile` or the
    // history (historyview/SaveProtection.h), all
    // off the UI thread; `done` gets an empty text, or the message that
    // tells the user why no report was written.
    void WriteReport(ReportOf which, std::string fileName, std::optional<files::FileIdentity> listFile,
                     std::function<void(const QString& failure)> done);

private:
    struct Mailbox;
    // Whether a job should stop: its asker has gone.
    using Stop = std::function<bool()>;
    // The work gets the test of its asker's going: a read passes it to the
    // file, a write does not, so that a write asked for goes through.
    template <typename Result>
    void inBackground(std::function<Result(const Stop&)> work, std::function<void(Result)> done);
    // On the UI thread: the calls whose results have come, in order.
    // Invoked by name through Qt's queue, so that the call carries nothing
    // that the history's thread wrote: the results pass through the mailbox.
    Q_INVOKABLE void deliverReady();

    std::shared_ptr<Mailbox> m_mailbox;
    int m_recordings = 0;
};
