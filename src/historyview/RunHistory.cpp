/*
 * Takes work on the history file off the UI thread and brings the results back. A public method
 * packs its arguments into a `work` function and hands it with `done` to inBackground, which posts
 * the pair to the job queue. There `work` opens the database for that one job and turns an
 * exception into a text, a flag or an empty result. The result then waits in the mailbox, which
 * the job and the object share, until deliverReady calls `done` on the object's own thread. So
 * `work` must not touch the object, which may be gone by then, while `done` may.
 */
#include "RunHistory.h"

#include "history/JobQueue.h"
#include "historyview/SaveProtection.h"
#include "text/Errors.h"
#include "toolkit/QtText.h"
#include "toolkit/Settings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <atomic>
#include <deque>
#include <mutex>

namespace {

// Atomic because the setters and the history's thread may use them at the same time. They hold
// plain millisecond counts, from which open() builds the durations again.
std::atomic<std::chrono::milliseconds::rep> busyTimeoutMs {history::HistoryDatabase::kBusyTimeout.count()};
std::atomic<std::chrono::milliseconds::rep> timeLimitMs {history::HistoryDatabase::kTimeLimit.count()};

// The file's name for opening, and for messages.
struct FileNames {
    std::string open;
    std::string shown;
};

FileNames fileNames()
{
    const QString path = RunHistory::DatabasePath();
    return {QFile::encodeName(path).toStdString(), toolkit::FromQString(QDir::toNativeSeparators(path))};
}

// The path and both limits are read at every call, so a changed limit holds from the next job on,
// not for one already under way. A caller that leaves `stop` out hands on an empty function.
history::HistoryDatabase open(history::HistoryDatabase::Access access, std::function<bool()> stop = {})
{
    const FileNames names = fileNames();
    return history::HistoryDatabase(names.open, names.shown, access, std::chrono::milliseconds(busyTimeoutMs.load()),
                                    std::chrono::milliseconds(timeLimitMs.load()), std::move(stop));
}

// The comparison of two runs, which keep none of their rows.
RunChanges changesBetween(history::RunRecord before, history::RunRecord now)
{
    RunChanges changes;
    // A link's change tells only where both runs judged it.
    changes.rows = core::CompareRuns(before.rows, now.rows, before.verifiedLinks && now.verifiedLinks);
    // Cleared only now, since the comparison above reads both sets. What goes on to the UI thread
    // is then the two runs' own data and the changed rows, not two whole tables.
    before.rows.clear();
    now.rows.clear();
    changes.before = std::move(before);
    changes.now = std::move(now);
    return changes;
}

// The report's input of the run `which` names, from an open history.
RunHistory::ReportRead reportInputOf(const RunHistory::ReportOf& which, const std::function<bool()>& stop)
{
    RunHistory::ReportRead read;
    const QString missing
        = toolkit::ToQString(history::ReadMissText(history::ReadMiss::RunMissing, {}, history::TextForm::Clause));
    try {
        history::HistoryDatabase database = open(history::HistoryDatabase::Access::Read, stop);
        // A key outweighs an id: with a key given, the id asked for is dropped below and only the
        // search by key can set it again.
        std::optional<std::int64_t> id = which.id;
        if (!which.key.empty()) {
            // The run and the ones after it, should another copy of the
            // program have recorded one meanwhile.
            id.reset();
            for (const history::RunRecord& recorded :
                 database.LatestRuns(which.domain, report::kMostChartPoints, {}, false))
                if (recorded.key == which.key)
                    id = recorded.id;
            // An empty id passed on would mean the domain's latest run, so without this return a
            // key that was not found would give a report of some other run. The search covers the
            // latest kMostChartPoints runs; a key older than those counts as missing too.
            if (!id) {
                read.failure = missing;
                return read;
            }
        }
        read.input = report::ReportInputFromHistory(database, which.domain, id);
        if (!read.input)
            read.failure = missing;
    } catch (const std::exception& error) {
        read.failure = toolkit::MessageOf(error);
    }
    return read;
}

} // namespace

QString RunHistory::Comparison::Failure(history::TextForm form) const
{
    return toolkit::ToQString(history::ReadMissText(miss, missDetail, form));
}

// What the history's thread hands back goes through here: once the object is
// gone, nothing reaches it.
// What the history's thread hands to the UI thread. Results pass through the
// mutex, never through Qt's queued call, whose functor the posting thread may
// be the one to destroy after the UI thread has used it: the hand-over would
// then be Qt's own reference count, which a thread checker cannot see.
struct RunHistory::Mailbox {
    // Guards `receiver` and `ready`. `gone` stands outside it, so that a long read can ask after
    // its receiver without taking the lock.
    std::mutex mutex;
    RunHistory* receiver = nullptr;
    // The receiver has gone: read by the file's progress handler, often.
    std::atomic<bool> gone {false};
    std::deque<std::function<void()>> ready;
};

RunHistory::RunHistory(QObject* parent) : QObject(parent), m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->receiver = this;
}

// `gone` is set before the lock is taken, so a read under way can begin to stop at once. The lock
// then waits out a hand-over in progress; once `receiver` is null, a later job drops its result.
// The mailbox itself lives on until the last job holding it ends.
RunHistory::~RunHistory()
{
    m_mailbox->gone = true;
    std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->receiver = nullptr;
}

QString RunHistory::DatabasePath()
{
    // The program's own folder of the user's data ($XDG_DATA_HOME/Trawlik).
    // Qt's AppDataLocation would name organisation and application both,
    // Trawlik/Trawlik, and would follow a test program's own name.
    return QDir(toolkit::Settings::UserFolder(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Trawlik/historia.sqlite"));
}

void RunHistory::SetBusyTimeout(std::chrono::milliseconds timeout) { busyTimeoutMs = timeout.count(); }

void RunHistory::SetTimeLimit(std::chrono::milliseconds limit) { timeLimitMs = limit.count(); }

// `work` runs with no lock held and nothing here catches what it throws, so it has to turn its
// failures into a Result itself. Result must be copyable, because the finished call is stored in a
// std::function.
template <typename Result>
void RunHistory::inBackground(std::function<Result(const Stop&)> work, std::function<void(Result)> done)
{
    history::JobQueue::Instance().Post([mailbox = m_mailbox, work = std::move(work), done = std::move(done)]() mutable {
        const Stop stop = [mailbox] { return mailbox->gone.load(); };
        Result result = work(stop);
        // Held until the call is posted, not just for the test: the destructor needs the same
        // lock, so the receiver cannot go between the test and invokeMethod.
        std::lock_guard lock(mailbox->mutex);
        if (!mailbox->receiver)
            return;
        mailbox->ready.push_back(
            [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
        QMetaObject::invokeMethod(mailbox->receiver, "deliverReady", Qt::QueuedConnection);
    });
}

void RunHistory::deliverReady()
{
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(m_mailbox->mutex);
        // Takes all that has come, and the calls then run with the lock released, so that a slow
        // `done` does not hold up the history's thread. If two results arrive before the UI thread
        // gets here, the first delivery calls both and the second finds the queue empty.
        ready.swap(m_mailbox->ready);
    }
    for (std::function<void()>& call : ready)
        call();
}

void RunHistory::Record(history::RunRecord run, std::function<void(const QString&)> done)
{
    ++m_recordings;
    // A std::function may copy what it captures; behind a shared pointer the run's rows are not
    // copied with it.
    auto shared = std::make_shared<history::RunRecord>(std::move(run));
    inBackground<QString>(
        [shared](const Stop&) {
            try {
                open(history::HistoryDatabase::Access::Write).Record(*shared);
                return QString();
            } catch (const std::exception& error) {
                return toolkit::ToQString(history::RecordFailedText(error.what()));
            }
        },
        [this, done = std::move(done)](const QString& failure) {
            // Counted down before `done`, which therefore sees RecordingsInFlight without this
            // recording. Both changes of the counter happen on the object's thread, so a plain int
            // is enough.
            --m_recordings;
            done(failure);
        });
}

void RunHistory::CountRuns(const std::string& domain, std::function<void(int)> done)
{
    inBackground<int>(
        [domain](const Stop& stop) {
            try {
                return open(history::HistoryDatabase::Access::Read, stop).RunCount(domain);
            } catch (const std::exception&) {
                return 0;
            }
        },
        std::move(done));
}

void RunHistory::Compare(const std::string& domain, std::optional<history::RunRecord> now,
                         std::function<void(Comparison)> done)
{
    auto shared = std::make_shared<std::optional<history::RunRecord>>(std::move(now));
    inBackground<Comparison>(
        [domain, shared](const Stop& stop) {
            Comparison comparison;
            try {
                auto database = open(history::HistoryDatabase::Access::Read, stop);
                std::optional<history::RunRecord>& current = *shared;
                // With a run given, one recorded run is enough to set against it; without one, two
                // are read.
                std::vector<history::RunRecord> runs
                    = database.LatestRuns(domain, current ? 1 : 2, current ? current->key : std::string());
                if (current) {
                    // Compared as the file would give it back.
                    for (core::ResultRow& row : current->rows)
                        history::HistoryDatabase::CutAsStored(row);
                    // Put in front to keep the latest first, so that below runs[0] is the later
                    // run and runs[1] the earlier one in both cases. The run is moved out of
                    // `shared`, which is sound only because the work runs once.
                    runs.insert(runs.begin(), std::move(*current));
                }
                // A domain with one recorded run and none given ends here. `failed` stays false:
                // the file was read and merely holds too little.
                if (runs.size() < 2) {
                    comparison.miss = history::ReadMiss::NoEarlierRun;
                    comparison.missDetail = domain;
                    return comparison;
                }
                comparison.changes = changesBetween(std::move(runs[1]), std::move(runs[0]));
            } catch (const std::exception& error) {
                // `miss` keeps its initial Unreadable, so Failure() words this error as a history
                // that could not be read.
                comparison.missDetail = error.what();
                comparison.failed = true;
            }
            return comparison;
        },
        std::move(done));
}

void RunHistory::Summarize(const std::string& domain, int count, std::int64_t olderThan,
                           std::function<void(Summaries)> done)
{
    inBackground<Summaries>(
        [domain, count, olderThan](const Stop& stop) {
            Summaries summaries;
            try {
                summaries.runs = open(history::HistoryDatabase::Access::Read, stop)
                                     .RunSummaries(domain, count, history::HistoryDatabase::Changes::Later, olderThan);
            } catch (const std::exception& error) {
                summaries.failure = toolkit::ToQString(
                    history::ReadMissText(history::ReadMiss::Unreadable, error.what(), history::TextForm::Sentence));
            }
            return summaries;
        },
        std::move(done));
}

void RunHistory::CountChanges(std::vector<history::RunSummary> runs, std::function<void(std::vector<ChangeCount>)> done)
{
    inBackground<std::vector<ChangeCount>>(
        [runs = std::move(runs)](const Stop& stop) {
            std::vector<ChangeCount> counts;
            try {
                auto database = open(history::HistoryDatabase::Access::Read, stop);
                for (const history::RunSummary& run : runs) {
                    // A run with no run before it has previousId 0 and gets no count, so the
                    // answer can be shorter than the request and is to be matched by id. Runs 9, 7
                    // and 5 with previous runs 7, 5 and 0 give counts for 9 and 7 only.
                    if (run.previousId != 0)
                        counts.push_back({run.id, database.CountEntryChanges(run.previousId, run.id)});
                }
            } catch (const std::exception&) {
                // The window has told of the file already, or tells at its next read.
                counts.clear();
            }
            return counts;
        },
        std::move(done));
}

void RunHistory::CompareRuns(std::int64_t before, std::int64_t now, std::function<void(Comparison)> done)
{
    inBackground<Comparison>(
        [before, now](const Stop& stop) {
            Comparison comparison;
            try {
                auto database = open(history::HistoryDatabase::Access::Read, stop);
                std::optional<history::RunRecord> earlier = database.RunById(before);
                std::optional<history::RunRecord> later = database.RunById(now);
                // A run can be removed between the asking and this read. That is told as RunGone,
                // with `failed` left false, since the file itself could be read.
                if (!earlier || !later) {
                    comparison.miss = history::ReadMiss::RunGone;
                    return comparison;
                }
                comparison.changes = changesBetween(std::move(*earlier), std::move(*later));
            } catch (const std::exception& error) {
                comparison.missDetail = error.what();
                comparison.failed = true;
            }
            return comparison;
        },
        std::move(done));
}

void RunHistory::Remove(std::vector<std::int64_t> ids, std::function<void(const QString&)> done)
{
    inBackground<QString>(
        [ids = std::move(ids)](const Stop&) {
            try {
                open(history::HistoryDatabase::Access::Write).RemoveRuns(ids);
                return QString();
            } catch (const std::exception& error) {
                return toolkit::ToQString(history::RemoveFailedText(error.what()));
            }
        },
        std::move(done));
}

void RunHistory::ReadReport(ReportOf which, std::function<void(ReportRead)> done)
{
    // No try is needed here: reportInputOf turns its exceptions into the `failure` text.
    inBackground<ReportRead>([which = std::move(which)](const Stop& stop) { return reportInputOf(which, stop); },
                             std::move(done));
}

// The input is read inside the writing job, so the report shows the history as it stands when the
// job runs, not when it was asked for. The protected names, in contrast, are fixed at the call.
void RunHistory::WriteReport(ReportOf which, std::string fileName, std::optional<files::FileIdentity> listFile,
                             std::function<void(const QString&)> done)
{
    // Named here, on the UI thread, where the settings are read.
    inBackground<QString>(
        [which = std::move(which), fileName = std::move(fileName),
         protectedFiles = ProtectedFromSaves(listFile)](const Stop&) {
            // The report was asked for and goes out whoever waits for it.
            return report::WriteReportOf([&which] { return reportInputOf(which, {}); }, fileName, protectedFiles);
        },
        std::move(done));
}
