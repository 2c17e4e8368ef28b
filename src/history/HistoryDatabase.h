#pragma once
// The history of runs in one SQLite file: every run that ended, with each of
// its rows that got an outcome. Texts come and go as Windows-1250, like the
// table's cells, and are kept in the file as UTF-8, so that any SQLite tool
// reads them; a text that UTF-8 cannot carry back byte for byte (the bytes
// Windows-1250 leaves undefined) is kept as a BLOB of its own bytes.
// Failures raise history::HistoryError (HistoryFailures.h), whose Polish
// message names the file; a file that is not a sound history of this
// program's version or an earlier one is never written to, and one that is not a regular file is not even
// opened. A history is exactly the schema this program writes: any other
// table, index, view, trigger or column makes the file "not a history",
// for writing and reading alike; a newer file is read only when what it
// added stays away from the tables read. Every job on the file is bounded:
// in time (a progress handler), in memory (temporary storage kept in a
// heap of bounded size, never in temporary files), and by a stop asked for
// by whoever waits for it.

#include "core/ResultsCsv.h"
#include "text/Utf8String.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace history {

struct RunRecord {
    std::int64_t id = 0; // the file's number for the run; 0 before it is recorded
    std::string key; // names the run: recording a key again replaces that run
    std::string domain; // Windows-1250, trimmed as the workers search for it
    text::Utf8String listFile; // as the list was picked
    std::int64_t startedAt = 0; // milliseconds since 1970-01-01 UTC
    std::int64_t endedAt = 0;
    int workers = 0;
    bool https = false;
    bool stopped = false;
    bool verifiedLinks = false; // the run checked the page of every entry found
    std::vector<core::ResultRow> rows; // in table order
};

// One run as the history window lists it: its counts come from the file,
// never from its rows read one by one.
struct RunSummary {
    std::int64_t id = 0;
    std::string key;
    text::Utf8String listFile;
    std::int64_t startedAt = 0;
    std::int64_t endedAt = 0;
    int directories = 0; // rows recorded
    int found = 0; // "Jest"
    int missing = 0; // "Nie"
    int withoutVerdict = 0; // every other row
    // The run that ended before this one for the domain (0: none), and the
    // rows that became "Nowy wpis" and "Utracony wpis" against it, as
    // core::CompareRuns pairs them. Unset when there is no earlier run, or
    // until they are counted.
    std::int64_t previousId = 0;
    std::optional<int> newEntries;
    std::optional<int> lostEntries;
    // The entries whose link was "Link dofollow"; unset when the run did not
    // check the pages of its entries.
    std::optional<int> followedLinks;
};

struct EntryChanges {
    int newEntries = 0;
    int lostEntries = 0;
};

class HistoryDatabase {
public:
    enum class Access {
        Write, // creates a missing folder and file, brings an older schema up to date
        Read, // touches nothing; the file must exist
    };

    // The schema this program writes: 1 had the runs and their rows, 2 added
    // the index by domain, 3 the check of found entries' pages (a run's
    // verified_links, a row's link_outcome, anchor_text and link_href), 4
    // that check's outcome as a kind (link_kind, link_flags, link_failure;
    // link_outcome left empty), 5 a row's verdict as a kind (verdict_kind;
    // verdict left empty), 6 what a row's status stands for (status_kind,
    // status_code; status keeps its words). A file of an earlier version is
    // read as it lies: before 3 its runs unchecked, a 3's outcomes read from
    // their words, before 5 its verdicts and before 6 its statuses read
    // from their words.
    static constexpr int kSchemaVersion = 6;
    // "Traw": tells the history from any other SQLite file. Files of schema
    // 1 and 2 were written without it and get it when next written.
    static constexpr std::int32_t kApplicationId = 0x54726177;
    static constexpr std::chrono::milliseconds kBusyTimeout {5000};
    // The longest a job on one open file may take, its waits for a busy file
    // included: below the command line's 30 s wait, so that a file that
    // holds the history's thread ends with its own message.
    static constexpr std::chrono::milliseconds kTimeLimit {20000};
    // What SQLite may hold in memory in this process, its temporary storage
    // included: a query that would sort without end fails here instead of
    // filling the disk with temporary files.
    static constexpr std::int64_t kHeapLimit = std::int64_t {256} << 20;

    // fileName in the system's encoding; shownName (Windows-1250) for messages.
    // The job ends with a message once timeLimit has passed since the
    // construction, or once `stop` answers true (whoever waited has gone).
    HistoryDatabase(const std::string& fileName, std::string shownName, Access access,
                    std::chrono::milliseconds busyTimeout = kBusyTimeout,
                    std::chrono::milliseconds timeLimit = kTimeLimit, std::function<bool()> stop = {});
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // The row as the file keeps it: the status line and the entry page's
    // cells cut to the length kept for links. A run compared with the file
    // goes through it first.
    static void CutAsStored(core::ResultRow& row);

    // Records the run and its rows in one transaction; a key recorded before
    // keeps its number and start time and gets everything else anew.
    // Returns the run's number.
    std::int64_t Record(const RunRecord& run);

    // The domain's runs, the latest ended first, at most `count`, without
    // the run of `exceptKey`; with their rows when withRows. Domains compare
    // with ASCII letters in either case.
    std::vector<RunRecord> LatestRuns(std::string_view domain, int count, std::string_view exceptKey = {},
                                      bool withRows = true);
    int RunCount(std::string_view domain);

    // How runs are summed up: with the entries won and lost against the run
    // before, or without them (left unset) for a caller that counts them
    // later with CountEntryChanges.
    enum class Changes { Counted, Later };
    // The domain's runs, the latest ended first, at most `count`, each with
    // its counts; with `olderThan`, only the runs that ended before that run
    // (none when it is gone), for a caller that reads them page by page.
    std::vector<RunSummary> RunSummaries(std::string_view domain, int count, Changes changes = Changes::Counted,
                                         std::int64_t olderThan = 0);
    // The entries that `now` won and lost against `before`.
    EntryChanges CountEntryChanges(std::int64_t before, std::int64_t now);
    // One run with its rows; nothing when the file has no run of that number.
    std::optional<RunRecord> RunById(std::int64_t id);
    // Removes the runs and their rows in one transaction: all of them or,
    // on a failure, none. Numbers the file does not hold are passed over.
    // Returns how many runs went.
    int RemoveRuns(const std::vector<std::int64_t>& ids);

    int SchemaVersion();

private:
    struct FileLook;
    [[noreturn]] void fail(std::string_view what, int code) const;
    [[noreturn]] void failNewer() const;
    [[noreturn]] void failForeign() const;
    [[noreturn]] void failNotRegular(std::string_view suffix, unsigned mode) const;
    [[noreturn]] void failStranger(const std::string& found) const;
    [[noreturn]] void failInterrupted() const;
    static int onProgress(void* self);
    FileLook lookAt(const std::string& fileName, std::string_view suffix) const;
    // The constructor's two halves after its checks: SQLite's handle, then
    // the file made ready (checked, migrated) or read as it is.
    void open(const std::string& fileName, Access access, const FileLook& look, std::chrono::milliseconds busyTimeout);
    void bound();
    void setUp(const std::string& fileName, Access access, const FileLook& look);
    void exec(const char* sql);
    std::int64_t pragma(const char* sql);
    int checkIdentity();
    void checkSound();
    void migrate();
    void useWriteAheadLog();

    sqlite3* m_db = nullptr;
    std::chrono::milliseconds m_busyTimeout = kBusyTimeout;
    std::chrono::milliseconds m_timeLimit = kTimeLimit;
    std::chrono::steady_clock::time_point m_deadline;
    std::function<bool()> m_stop;
    bool m_stopped = false; // the progress handler ended a statement because `stop` said so
    std::string m_shownName;
    bool m_empty = false; // a read of a file that holds no history yet
    int m_version = 0; // the schema of the file as it is read
};

// The files SQLite keeps beside the history at fileName (its journals and
// shared memory): each of them is the history as much as the file itself.
std::vector<std::string> CompanionNames(const std::string& fileName);

} // namespace history
