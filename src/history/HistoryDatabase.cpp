#include "HistoryDatabase.h"

#include "text/CodePage.h"
#include "text/Errors.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <unistd.h>

namespace history {
namespace {

// Every schema step, in order: step i brings version i to version i + 1.
// Steps are only ever appended, so that a file of any earlier version comes
// up to date by the same path a new file takes.
constexpr std::array<const char*, HistoryDatabase::kSchemaVersion> kMigrations {
    // 0 -> 1: the runs and their rows.
    "CREATE TABLE runs ("
    " id INTEGER PRIMARY KEY,"
    " run_key TEXT NOT NULL UNIQUE,"
    " domain TEXT NOT NULL,"
    " list_file TEXT NOT NULL,"
    " started_at INTEGER NOT NULL,"
    " ended_at INTEGER NOT NULL,"
    " workers INTEGER NOT NULL,"
    " https INTEGER NOT NULL,"
    " stopped INTEGER NOT NULL);"
    "CREATE TABLE results ("
    " run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL,"
    " address TEXT NOT NULL,"
    " status TEXT NOT NULL,"
    " time TEXT NOT NULL,"
    " verdict TEXT NOT NULL,"
    " link TEXT NOT NULL,"
    " PRIMARY KEY (run_id, position)) WITHOUT ROWID;",
    // 1 -> 2: a domain's latest runs without a scan of them all.
    "CREATE INDEX runs_by_domain ON runs (domain COLLATE NOCASE, ended_at);",
};

constexpr std::string_view kHeader {"SQLite format 3\0", 16};

std::string utf8(std::string_view cp1250) { return text::Cp1250ToUtf8(cp1250); }

std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return bytes ? text::Utf8ToCp1250({bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))})
                 : std::string();
}

std::string columnUtf8(sqlite3_stmt* statement, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                 : std::string();
}

// What the user can do about a failure, worded for its kind.
std::string_view reasonOf(int code)
{
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "plik jest zaj\xEAty przez inny program";
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return "plik jest tylko do odczytu";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "plik jest uszkodzony albo nie jest baz\xB9 historii; zostaje, jaki by\xB3";
    case SQLITE_FULL:
        return "brak miejsca na dysku";
    case SQLITE_CANTOPEN:
        return "nie mo\xBFna otworzy\xE6 pliku";
    default:
        return "b\xB3\xB9"
               "d bazy danych";
    }
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql, const std::function<void(int)>& onError) : m_onError(onError)
    {
        const int code = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr);
        if (code != SQLITE_OK)
            m_onError(code);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Values are always bound, never written into the statement's text.
    Statement& Bind(int index, std::string_view utf8Text)
    {
        // An empty view may carry no pointer, which SQLite would bind as NULL.
        check(sqlite3_bind_text(m_statement, index, utf8Text.empty() ? "" : utf8Text.data(),
                                static_cast<int>(utf8Text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(int index, std::int64_t value)
    {
        check(sqlite3_bind_int64(m_statement, index, value));
        return *this;
    }
    // True while a row is there to read.
    bool Step()
    {
        const int code = sqlite3_step(m_statement);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            m_onError(code);
        return false;
    }
    void Reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    sqlite3_stmt* Handle() const { return m_statement; }

private:
    void check(int code)
    {
        if (code != SQLITE_OK)
            m_onError(code);
    }

    sqlite3_stmt* m_statement = nullptr;
    std::function<void(int)> m_onError;
};

} // namespace

HistoryDatabase::HistoryDatabase(const std::string& fileName, const std::string& shownName, Access access,
                                 std::chrono::milliseconds busyTimeout)
    : m_shownName(shownName)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(fileName);
    const bool exists = fs::exists(path, error);
    if (access == Access::Read && !exists) {
        m_empty = true;
        return;
    }
    if (access == Access::Write && !exists && path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
        if (error)
            throw text::Exception(text::Utf8ToCp1250("nie można utworzyć folderu historii \"")
                                  + text::Utf8ToCp1250(path.parent_path().string())
                                  + "\": " + text::Utf8ToCp1250(error.message()));
    }
    // SQLite would open a file it may not write read-only and fail at the
    // first write, or fail to make its journal beside it: said plainly here.
    if (access == Access::Write && exists
        && (::access(fileName.c_str(), W_OK) != 0
            || (path.has_parent_path() && ::access(path.parent_path().c_str(), W_OK) != 0)))
        fail("", SQLITE_READONLY);
    // A file that does not begin as a database is no history of ours, and
    // SQLite would take an empty one for a new database: it is never opened.
    if (exists && fs::file_size(path, error) > 0) {
        std::ifstream file(path, std::ios::binary);
        std::string header(kHeader.size(), '\0');
        if (!file.read(header.data(), static_cast<std::streamsize>(header.size())) || header != kHeader)
            fail("", SQLITE_NOTADB);
    }
    const int flags = access == Access::Write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    const int code = sqlite3_open_v2(fileName.c_str(), &m_db, flags, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_close(m_db); // a handle comes back even when the open fails
        m_db = nullptr;
        fail("", code);
    }
    sqlite3_busy_timeout(m_db, static_cast<int>(busyTimeout.count()));
    sqlite3_extended_result_codes(m_db, 1);
    try {
        if (access == Access::Write) {
            // Before anything is written: a damaged file stays as it was.
            checkSound();
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=NORMAL");
            exec("PRAGMA foreign_keys=ON");
            migrate();
            return;
        }
        const int version = SchemaVersion();
        if (version > kSchemaVersion)
            failNewer();
        m_empty = version == 0;
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

HistoryDatabase::~HistoryDatabase() { sqlite3_close_v2(m_db); }

void HistoryDatabase::fail(std::string_view what, int code) const
{
    std::string message = text::Utf8ToCp1250("plik historii \"") + m_shownName + "\": " + std::string(reasonOf(code));
    if (!what.empty())
        message += " (" + std::string(what) + ")";
    else if (m_db)
        message += " (" + text::Utf8ToCp1250(sqlite3_errmsg(m_db)) + ")";
    throw text::Exception(message);
}

void HistoryDatabase::failNewer() const
{
    throw text::Exception(text::Utf8ToCp1250("plik historii \"") + m_shownName
                          + text::Utf8ToCp1250("\" zapisała nowsza wersja programu; zostaje, jaki był"));
}

void HistoryDatabase::exec(const char* sql)
{
    char* error = nullptr;
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (code == SQLITE_OK)
        return;
    const std::string what = error ? error : "";
    sqlite3_free(error);
    fail(text::Utf8ToCp1250(what), code);
}

void HistoryDatabase::checkSound()
{
    Statement check(m_db, "PRAGMA quick_check", [this](int code) { fail("", code); });
    std::string verdict;
    while (check.Step()) {
        if (verdict.empty())
            verdict = columnUtf8(check.Handle(), 0);
    }
    if (verdict != "ok")
        fail(text::Utf8ToCp1250(verdict), SQLITE_CORRUPT);
}

int HistoryDatabase::SchemaVersion()
{
    if (!m_db)
        return 0;
    Statement version(m_db, "PRAGMA user_version", [this](int code) { fail("", code); });
    return version.Step() ? sqlite3_column_int(version.Handle(), 0) : 0;
}

void HistoryDatabase::migrate()
{
    // Two copies of the program may open a file at once: the version is read
    // and raised under the write lock, so that only one of them migrates.
    exec("BEGIN IMMEDIATE");
    try {
        const int version = SchemaVersion();
        if (version > kSchemaVersion)
            failNewer();
        for (int step = version; step < kSchemaVersion; ++step)
            exec(kMigrations[static_cast<std::size_t>(step)]);
        if (version < kSchemaVersion)
            exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::int64_t HistoryDatabase::Record(const RunRecord& run)
{
    const auto onError = [this](int code) { fail("", code); };
    exec("BEGIN IMMEDIATE");
    try {
        Statement upsert(m_db,
                         "INSERT INTO runs (run_key, domain, list_file, started_at, ended_at, workers, https, stopped)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
                         " ON CONFLICT (run_key) DO UPDATE SET domain = excluded.domain,"
                         " list_file = excluded.list_file, ended_at = excluded.ended_at,"
                         " workers = excluded.workers, https = excluded.https, stopped = excluded.stopped",
                         onError);
        upsert.Bind(1, run.key)
            .Bind(2, utf8(run.domain))
            .Bind(3, run.listFile)
            .Bind(4, run.startedAt)
            .Bind(5, run.endedAt)
            .Bind(6, std::int64_t {run.workers})
            .Bind(7, std::int64_t {run.https})
            .Bind(8, std::int64_t {run.stopped});
        upsert.Step();

        Statement id(m_db, "SELECT id FROM runs WHERE run_key = ?1", onError);
        id.Bind(1, run.key);
        if (!id.Step())
            fail("", SQLITE_INTERNAL);
        const std::int64_t runId = sqlite3_column_int64(id.Handle(), 0);

        Statement clear(m_db, "DELETE FROM results WHERE run_id = ?1", onError);
        clear.Bind(1, runId).Step();

        Statement insert(m_db,
                         "INSERT INTO results (run_id, position, address, status, time, verdict, link)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                         onError);
        std::int64_t position = 0;
        for (const core::ResultRow& row : run.rows) {
            insert.Bind(1, runId)
                .Bind(2, position++)
                .Bind(3, utf8(row.address))
                .Bind(4, utf8(row.status))
                .Bind(5, utf8(row.time))
                .Bind(6, utf8(row.verdict))
                .Bind(7, utf8(row.link));
            insert.Step();
            insert.Reset();
        }
        exec("COMMIT");
        return runId;
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<RunRecord> HistoryDatabase::LatestRuns(std::string_view domain, int count, std::string_view exceptKey,
                                                   bool withRows)
{
    std::vector<RunRecord> runs;
    if (m_empty || count <= 0)
        return runs;
    const auto onError = [this](int code) { fail("", code); };
    // The runs and their rows from one state of the file, whatever another
    // copy of the program records meanwhile.
    exec("BEGIN");
    struct EndRead {
        sqlite3* db;
        ~EndRead() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
    } endRead {m_db};
    Statement select(m_db,
                     "SELECT id, run_key, domain, list_file, started_at, ended_at, workers, https, stopped"
                     " FROM runs WHERE domain = ?1 COLLATE NOCASE AND run_key <> ?2"
                     " ORDER BY ended_at DESC, id DESC LIMIT ?3",
                     onError);
    select.Bind(1, utf8(domain)).Bind(2, exceptKey).Bind(3, std::int64_t {count});
    while (select.Step()) {
        sqlite3_stmt* s = select.Handle();
        RunRecord run;
        run.id = sqlite3_column_int64(s, 0);
        run.key = columnUtf8(s, 1);
        run.domain = columnText(s, 2);
        run.listFile = columnUtf8(s, 3);
        run.startedAt = sqlite3_column_int64(s, 4);
        run.endedAt = sqlite3_column_int64(s, 5);
        run.workers = sqlite3_column_int(s, 6);
        run.https = sqlite3_column_int(s, 7) != 0;
        run.stopped = sqlite3_column_int(s, 8) != 0;
        runs.push_back(std::move(run));
    }
    if (!withRows)
        return runs;
    Statement rows(m_db, "SELECT address, status, time, verdict, link FROM results WHERE run_id = ?1 ORDER BY position",
                   onError);
    for (RunRecord& run : runs) {
        rows.Bind(1, run.id);
        while (rows.Step()) {
            sqlite3_stmt* s = rows.Handle();
            run.rows.push_back(
                {columnText(s, 0), columnText(s, 1), columnText(s, 2), columnText(s, 3), columnText(s, 4)});
        }
        rows.Reset();
    }
    return runs;
}

int HistoryDatabase::RunCount(std::string_view domain)
{
    if (m_empty)
        return 0;
    Statement count(m_db, "SELECT count(*) FROM runs WHERE domain = ?1 COLLATE NOCASE",
                    [this](int code) { fail("", code); });
    count.Bind(1, utf8(domain));
    return count.Step() ? sqlite3_column_int(count.Handle(), 0) : 0;
}

} // namespace history
