// The history file: its checks before SQLite opens it, its schema steps, and
// the reads and writes of runs.
#include "HistoryDatabase.h"
#include "HistoryFailures.h"

#include "core/EntryLinkOutcome.h"
#include "core/ExchangeStatus.h"
#include "core/Verdict.h"
#include "text/CodePage.h"
#include "text/ErrnoText.h"
#include "text/Errors.h"
#include "text/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace history {
namespace {

// Version 3 kept the outcome of an entry page's check as its words: the kind,
// the suffixes and the failure text that they stand for, as SQL over
// link_outcome. The migration to version 4 maps them with these once, and a
// version-3 file read as it lies is read through them. The numbers are the
// stored ones of core::EntryOutcome; a version-3 failure was stored as
// "Strona wpisu: " and its text, perhaps as a BLOB, hence the CAST.
#define TRAWLIK_V3_LINK_FAILED "CAST(substr(link_outcome, 1, 14) AS TEXT) = 'Strona wpisu: '"
#define TRAWLIK_V3_LINK_KIND                                                                                           \
    "(CASE WHEN link_outcome IN ('Link dofollow', 'Link dofollow, noindex') THEN 1"                                    \
    " WHEN link_outcome IN ('Link nofollow', 'Link nofollow, noindex') THEN 2"                                         \
    " WHEN link_outcome IN ('Link ugc', 'Link ugc, noindex') THEN 3"                                                   \
    " WHEN link_outcome IN ('Link sponsored', 'Link sponsored, noindex') THEN 4"                                       \
    " WHEN link_outcome IN ('Link przez przekierowanie', 'Link przez przekierowanie, noindex') THEN 5"                 \
    " WHEN link_outcome IN ('Brak linku', 'Brak linku, noindex') THEN 7"                                               \
    " WHEN link_outcome = 'Strona wpisu poza katalogiem' THEN 8"                                                       \
    " WHEN " TRAWLIK_V3_LINK_FAILED " THEN 9 ELSE 0 END)"
#define TRAWLIK_V3_LINK_FLAGS                                                                                          \
    "(link_outcome IN ('Link dofollow, noindex', 'Link nofollow, noindex', 'Link ugc, noindex',"                       \
    " 'Link sponsored, noindex', 'Link przez przekierowanie, noindex', 'Brak linku, noindex'))"
#define TRAWLIK_V3_LINK_FAILURE "(CASE WHEN " TRAWLIK_V3_LINK_FAILED " THEN substr(link_outcome, 15) ELSE '' END)"
static_assert(static_cast<int>(core::EntryOutcome::Followed) == 1 && static_cast<int>(core::EntryOutcome::NoFollow) == 2
                  && static_cast<int>(core::EntryOutcome::Ugc) == 3
                  && static_cast<int>(core::EntryOutcome::Sponsored) == 4
                  && static_cast<int>(core::EntryOutcome::ThroughRedirect) == 5
                  && static_cast<int>(core::EntryOutcome::NoLink) == 7
                  && static_cast<int>(core::EntryOutcome::OutsideDirectory) == 8
                  && static_cast<int>(core::EntryOutcome::PageFailed) == 9 && core::kNoindexFlag == 1,
              "version 3's outcomes map to the stored numbers");

// A value's bytes, a BLOB's and a text's alike.
std::string_view wordsOf(sqlite3_value* value)
{
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

// The one mapping of a verdict's words, as files before version 5 kept the
// verdict's cell, to the kind's stored number: the schema step to version 5
// calls it once per row, and an earlier file read as it lies is read
// through it. A function of this connection only: the file's own schema
// can never call it.
void verdictOfWords(sqlite3_context* context, int /*count*/, sqlite3_value** values)
{
    sqlite3_result_int(context, static_cast<int>(core::VerdictOfWords(wordsOf(values[0]))));
}

// The same for the status cell's words before version 6: its kind, or its
// code when the function's own data says so.
void statusOfWords(sqlite3_context* context, int /*count*/, sqlite3_value** values)
{
    const core::ExchangeStatus status = core::ExchangeStatusOfWords(wordsOf(values[0]));
    const bool code = sqlite3_user_data(context) != nullptr;
    sqlite3_result_int(context, code ? status.code : static_cast<int>(status.kind));
}

int addWordMappings(sqlite3* db)
{
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    // Any address other than null makes statusOfWords give the code.
    static int codeSelector = 0;
    int code = sqlite3_create_function_v2(db, "trawlik_verdict_of_words", 1, kFlags, nullptr, &verdictOfWords, nullptr,
                                          nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_create_function_v2(db, "trawlik_status_kind_of_words", 1, kFlags, nullptr, &statusOfWords,
                                          nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_create_function_v2(db, "trawlik_status_code_of_words", 1, kFlags, &codeSelector, &statusOfWords,
                                          nullptr, nullptr, nullptr);
    return code;
}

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
    // 2 -> 3: the check of found entries' pages. Earlier runs did not make
    // it: their rows read as never checked.
    "ALTER TABLE runs ADD COLUMN verified_links INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE results ADD COLUMN link_outcome TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE results ADD COLUMN anchor_text TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE results ADD COLUMN link_href TEXT NOT NULL DEFAULT '';",
    // 3 -> 4: the outcome of an entry page's check as its kind, its suffixes
    // and a failure's own text, so that rewording an outcome needs no
    // migration; version 3's words are read into kinds once, here. Their
    // column stays, emptied, so that a reader of version 3 still finds the
    // columns it knows.
    "ALTER TABLE results ADD COLUMN link_kind INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE results ADD COLUMN link_flags INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE results ADD COLUMN link_failure TEXT NOT NULL DEFAULT '';"
    "UPDATE results SET link_kind = " TRAWLIK_V3_LINK_KIND ", link_flags = " TRAWLIK_V3_LINK_FLAGS
    ", link_failure = " TRAWLIK_V3_LINK_FAILURE ", link_outcome = '' WHERE link_outcome <> '';",
    // 4 -> 5: a row's verdict as its kind, so that the counts and the
    // comparison of runs go by the kind and rewording a verdict needs no
    // migration. The words are read into kinds once, here; their column
    // stays, emptied, as version 4 left link_outcome: a reader of version 4
    // refuses this file anyway, its results table being of another make.
    "ALTER TABLE results ADD COLUMN verdict_kind INTEGER NOT NULL DEFAULT 0;"
    "UPDATE results SET verdict_kind = trawlik_verdict_of_words(verdict), verdict = '' WHERE verdict <> '';",
    // 5 -> 6: what a row's status stands for, as its kind and code (an
    // answer's HTTP code, a socket failure's error number), so that the
    // reason a directory gave no verdict is told without reading words.
    // The words stay: they are the server's status line or the failure's
    // own text, shown as they came. Version 5's words are read into kinds
    // once, here.
    "ALTER TABLE results ADD COLUMN status_kind INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE results ADD COLUMN status_code INTEGER NOT NULL DEFAULT 0;"
    "UPDATE results SET status_kind = trawlik_status_kind_of_words(status),"
    " status_code = trawlik_status_code_of_words(status);",
};

constexpr std::string_view kHeader {"SQLite format 3\0", 16};
// The database header's fields that are read before SQLite opens the file.
constexpr std::size_t kHeaderBytes = 100;
constexpr std::size_t kWriteVersionAt = 18; // 2: the file is in WAL mode
constexpr std::size_t kApplicationIdAt = 68;

// Version 3 appended the check of found entries' pages.
constexpr int kEntryLinkVersion = 3;
// Version 4 keeps the outcome of an entry page's check as its kind.
constexpr int kOutcomeKindVersion = 4;
// Version 5 keeps a row's verdict as its kind.
constexpr int kVerdictKindVersion = 5;
// Version 6 keeps what a row's status stands for as its kind and code.
constexpr int kStatusKindVersion = 6;
static_assert(static_cast<int>(core::Verdict::Missing) == 1 && static_cast<int>(core::Verdict::Found) == 2,
              "the verdicts keep their stored numbers");
// How many of SQLite's virtual machine steps pass between two looks at the
// job's time limit and its stop.
constexpr int kProgressSteps = 1000;
// The longest name of a stranger object that a message quotes.
constexpr std::size_t kLongestShownName = 64;

// The files SQLite opens beside the database, each of them only when it is
// a regular file: a FIFO there would hold the open for good.
constexpr std::array<std::string_view, 3> kCompanions {"-journal", "-wal", "-shm"};

// The files checked in this run of the program, by name, device and inode:
// a check reads the whole file, and the file changes only through SQLite.
// The name keeps apart two files that got one inode in turn.
std::mutex checkedMutex;
std::set<std::tuple<std::string, dev_t, ino_t>> checkedFiles;

// A Windows-1250 text for the file: UTF-8 where it comes back as the same
// bytes, else the bytes themselves, which a BLOB keeps as they are.
struct StoredText {
    std::string bytes;
    bool blob = false;
};

StoredText stored(std::string_view cp1250)
{
    std::string utf8 = text::Cp1250ToUtf8(cp1250);
    if (text::Utf8ToCp1250(utf8) == cp1250)
        return {std::move(utf8), false};
    return {std::string(cp1250), true};
}

// A cell that a server or a page wrote at any length, as the file keeps it:
// a run's rows must not take the megabytes an answer can carry.
bool longerThanKept(std::string_view cp1250) { return cp1250.size() > core::kLongestKeptLink; }

StoredText storedCut(const std::string& cp1250)
{
    return longerThanKept(cp1250) ? stored(text::CutForDisplay(cp1250, core::kLongestKeptLink)) : stored(cp1250);
}

void cutAsStored(std::string& cp1250)
{
    if (longerThanKept(cp1250))
        cp1250 = text::CutForDisplay(cp1250, core::kLongestKeptLink);
}

std::string columnText(sqlite3_stmt* statement, int column)
{
    const bool blob = sqlite3_column_type(statement, column) == SQLITE_BLOB;
    const auto* bytes = blob ? static_cast<const char*>(sqlite3_column_blob(statement, column))
                             : reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!bytes)
        return {};
    const std::string_view value {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
    return blob ? std::string(value) : text::Utf8ToCp1250(value);
}

std::string columnUtf8(sqlite3_stmt* statement, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                 : std::string();
}

// Ends a read transaction that BEGIN opened, however the reads end.
struct EndOfRead {
    sqlite3* db;
    ~EndOfRead() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql, std::function<void(int)> onError) : m_onError(std::move(onError))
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
    Statement& Bind(int index, const StoredText& value)
    {
        if (!value.blob)
            return Bind(index, std::string_view(value.bytes));
        check(sqlite3_bind_blob(m_statement, index, value.bytes.data(), static_cast<int>(value.bytes.size()),
                                SQLITE_TRANSIENT));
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

// A run's columns and its rows' query, as a file of this version or an
// earlier one holds them: a file of an earlier version, read as it lies,
// has not the columns of the entry pages' check, as its runs did not make it.
std::string runColumns(bool entryLinks)
{
    return std::string("id, run_key, domain, list_file, started_at, ended_at, workers, https, stopped, ")
           + (entryLinks ? "verified_links" : "0");
}

// A row's entry link as the file of `version` holds it: kind, suffixes,
// failure text, the link's text and address. A version-3 file's words are
// mapped as they are read; earlier files did not check entry pages.
std::string entryLinkColumns(int version)
{
    if (version >= kOutcomeKindVersion)
        return "link_kind, link_flags, link_failure, anchor_text, link_href";
    if (version >= kEntryLinkVersion)
        return TRAWLIK_V3_LINK_KIND ", " TRAWLIK_V3_LINK_FLAGS ", " TRAWLIK_V3_LINK_FAILURE ", anchor_text, link_href";
    return "0, 0, '', '', ''";
}

// The followed links of a run's rows (?1), counted in the file.
std::string followedLinksSum(int version)
{
    if (version >= kOutcomeKindVersion)
        return "coalesce(sum(link_kind = " + std::to_string(static_cast<int>(core::EntryOutcome::Followed))
               + " AND link_flags = 0), 0)";
    if (version >= kEntryLinkVersion)
        return "coalesce(sum(" TRAWLIK_V3_LINK_KIND " = 1 AND NOT " TRAWLIK_V3_LINK_FLAGS "), 0)";
    return "0";
}

// A row's verdict as the stored number of its kind, whatever the version.
std::string verdictKind(int version)
{
    return version >= kVerdictKindVersion ? "verdict_kind" : "trawlik_verdict_of_words(verdict)";
}

// What a row's status stands for, kind and code, whatever the version.
std::string statusColumns(int version)
{
    return version >= kStatusKindVersion ? "status_kind, status_code"
                                         : "trawlik_status_kind_of_words(status), trawlik_status_code_of_words(status)";
}

std::string rowsOfRunQuery(int version)
{
    return "SELECT address, status, time, " + verdictKind(version) + ", link, " + entryLinkColumns(version) + ", "
           + statusColumns(version) + " FROM results WHERE run_id = ?1 ORDER BY position";
}

// A status's kind and code as the file keeps them: a kind that a newer
// program added and this one does not know reads as an unknown failure.
core::ExchangeStatus exchangeOf(sqlite3_stmt* s, int kindColumn)
{
    const std::int64_t kind = sqlite3_column_int64(s, kindColumn);
    if (kind < 0 || kind > core::kLastExchangeKind)
        return {core::ExchangeKind::Unknown, 0};
    return {static_cast<core::ExchangeKind>(kind), sqlite3_column_int(s, kindColumn + 1)};
}

// A verdict as the file keeps it: a number that a newer program added and
// this one does not know reads as no verdict.
core::Verdict verdictOf(sqlite3_stmt* s, int column)
{
    const std::int64_t kind = sqlite3_column_int64(s, column);
    return kind > 0 && kind <= core::kLastVerdict ? static_cast<core::Verdict>(kind) : core::Verdict::None;
}

// An outcome as the file keeps it: a kind or a suffix that a newer program
// added and this one does not know reads as nothing known.
core::EntryLinkOutcome outcomeOf(sqlite3_stmt* s, int kindColumn)
{
    const std::int64_t kind = sqlite3_column_int64(s, kindColumn);
    if (kind <= 0 || kind > core::kLastEntryOutcome)
        return {};
    core::EntryLinkOutcome outcome;
    outcome.kind = static_cast<core::EntryOutcome>(kind);
    if (core::IsJudgedPage(outcome))
        outcome.flags
            = static_cast<std::uint8_t>(sqlite3_column_int64(s, kindColumn + 1) & core::kAllEntryOutcomeFlags);
    if (outcome.kind == core::EntryOutcome::PageFailed)
        outcome.failure = columnText(s, kindColumn + 2);
    return outcome;
}

// A run without rows from a statement that selected runColumns().
RunRecord runOf(sqlite3_stmt* s)
{
    RunRecord run;
    run.id = sqlite3_column_int64(s, 0);
    run.key = columnUtf8(s, 1);
    run.domain = columnText(s, 2);
    run.listFile = text::Utf8String(columnUtf8(s, 3));
    run.startedAt = sqlite3_column_int64(s, 4);
    run.endedAt = sqlite3_column_int64(s, 5);
    run.workers = sqlite3_column_int(s, 6);
    run.https = sqlite3_column_int(s, 7) != 0;
    run.stopped = sqlite3_column_int(s, 8) != 0;
    run.verifiedLinks = sqlite3_column_int(s, 9) != 0;
    return run;
}

// The run's rows through a statement of rowsOfRunQuery(), left reset.
void readRows(Statement& rows, RunRecord& run)
{
    rows.Bind(1, run.id);
    while (rows.Step()) {
        sqlite3_stmt* s = rows.Handle();
        run.rows.push_back({columnText(s, 0),
                            columnText(s, 1),
                            columnText(s, 2),
                            verdictOf(s, 3),
                            columnText(s, 4),
                            {outcomeOf(s, 5), columnText(s, 8), columnText(s, 9)},
                            exchangeOf(s, 10)});
    }
    rows.Reset();
}

// A file name as an SQLite URI, every byte but the plainest escaped.
std::string uriOf(const std::string& fileName, bool immutable)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = fileName.starts_with('/') ? "file://" : "file:";
    for (const char c : fileName) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || std::strchr("/-._~", byte) != nullptr) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    uri += "?mode=ro";
    if (immutable)
        uri += "&immutable=1";
    return uri;
}

std::int32_t bigEndian32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<std::int32_t>(value);
}

// One object of a file's schema as sqlite_schema lists it.
struct SchemaObject {
    std::string type;
    std::string name;
    std::string table;
    std::string sql; // normalSql() of its CREATE statement; empty for SQLite's own indexes
    // NOLINTNEXTLINE(modernize-use-nullptr): the check misreads the comparison the compiler writes
    auto operator<=>(const SchemaObject&) const = default;
};
using Schema = std::vector<SchemaObject>;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A CREATE statement with every run of blanks outside quotes made one space
// and none at either end: the only liberty a tool that rewrote the schema
// may have taken without changing what it says.
std::string normalSql(std::string_view sql)
{
    std::string normal;
    char quote = 0; // the character that closes the quote we are in
    bool blank = false;
    for (const char c : sql) {
        if (quote != 0) {
            normal += c;
            if (c == quote)
                quote = 0; // a doubled quote closes and opens again: the same text
            continue;
        }
        if (isBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && !normal.empty())
            normal += ' ';
        blank = false;
        if (c == '\'' || c == '"' || c == '`')
            quote = c;
        else if (c == '[')
            quote = ']';
        normal += c;
    }
    return normal;
}

// The objects of the main database, in one order.
Schema readSchema(sqlite3* db, const std::function<void(int)>& onError)
{
    Schema schema;
    Statement list(db, "SELECT type, name, tbl_name, sql FROM main.sqlite_schema", onError);
    while (list.Step()) {
        sqlite3_stmt* s = list.Handle();
        schema.push_back({columnUtf8(s, 0), columnUtf8(s, 1), columnUtf8(s, 2), normalSql(columnUtf8(s, 3))});
    }
    std::sort(schema.begin(), schema.end());
    return schema;
}

// The schema of every version this program knows, as its own steps make
// it: index v holds version v's. SQLite's statistics, which ANALYZE or a
// tool may add to a history, are the only objects allowed besides.
struct KnownSchemas {
    std::vector<Schema> byVersion;
    Schema statistics;
};

const KnownSchemas& knownSchemas()
{
    static const KnownSchemas known = [] {
        const auto onError = [](int code) { throw text::Exception("historia: " + std::string(sqlite3_errstr(code))); };
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            onError(SQLITE_NOMEM);
        }
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
        if (const int code = addWordMappings(db); code != SQLITE_OK)
            onError(code);
        const auto exec = [&](const char* sql) {
            const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
            if (code != SQLITE_OK)
                onError(code);
        };
        KnownSchemas schemas;
        schemas.byVersion.emplace_back();
        for (const char* step : kMigrations) {
            exec(step);
            schemas.byVersion.push_back(readSchema(db, onError));
        }
        exec("ANALYZE");
        for (SchemaObject& object : readSchema(db, onError))
            if (object.name.starts_with("sqlite_stat"))
                schemas.statistics.push_back(std::move(object));
        return schemas;
    }();
    return known;
}

// How a file's schema departs from the history's.
enum class Departure {
    Stranger, // an object the history has not
    Changed, // one of the history's names, made otherwise
    Missing, // one of the history's objects is not there
};

struct SchemaFault {
    Departure departure;
    SchemaObject object;
};

bool sameName(std::string_view a, std::string_view b) { return text::EqualsIgnoringAsciiCase(a, b); }

// An object of a newer file that the reads of this version come near: one
// on a table they read (an index the planner may take, a trigger), one
// that takes a name of theirs, or one of SQLite's own names.
bool nearReads(const SchemaObject& object, const Schema& read)
{
    if (object.name.size() >= 7 && sameName(std::string_view(object.name).substr(0, 7), "sqlite_"))
        return true;
    return std::any_of(read.begin(), read.end(), [&](const SchemaObject& known) {
        return sameName(known.name, object.name) || sameName(known.table, object.table)
               || sameName(known.name, object.table);
    });
}

// The first way the file's schema departs from that of `version`: a file
// of a known version must be that schema exactly; a newer one that of this
// version, and anything else it holds away from what is read here.
std::optional<SchemaFault> departureOf(const Schema& file, int version)
{
    const KnownSchemas& known = knownSchemas();
    const bool newer = version > HistoryDatabase::kSchemaVersion;
    const Schema& expected
        = known.byVersion[static_cast<std::size_t>(std::min(version, HistoryDatabase::kSchemaVersion))];
    const auto holds = [](const Schema& schema, const SchemaObject& object) {
        return std::find(schema.begin(), schema.end(), object) != schema.end();
    };
    for (const SchemaObject& object : file) {
        if (holds(expected, object) || holds(known.statistics, object))
            continue;
        const bool taken = std::any_of(expected.begin(), expected.end(),
                                       [&](const SchemaObject& ours) { return sameName(ours.name, object.name); });
        if (taken)
            return SchemaFault {Departure::Changed, object};
        if (!newer || nearReads(object, expected))
            return SchemaFault {Departure::Stranger, object};
    }
    for (const SchemaObject& object : expected)
        if (!holds(file, object))
            return SchemaFault {Departure::Missing, object};
    return std::nullopt;
}

// The object as a message names it: its kind in the case the sentence
// needs, and its name in Polish quotes, plain and short.
std::string namedObject(const SchemaObject& object, Departure departure)
{
    struct Words {
        const char* type;
        const char* accusative;
        const char* genitive;
    };
    static constexpr std::array<Words, 5> kWords {{{"table", "tabelę", "tabeli"},
                                                   {"index", "indeks", "indeksu"},
                                                   {"view", "widok", "widoku"},
                                                   {"trigger", "wyzwalacz", "wyzwalacza"},
                                                   {"", "obiekt", "obiektu"}}};
    const auto* const words
        = std::find_if(kWords.begin(), kWords.end() - 1, [&](const Words& w) { return object.type == w.type; });
    std::string name = text::Utf8ToCp1250(object.name);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    const std::string quoted
        = text::Utf8ToCp1250("„") + text::CutForDisplay(name, kLongestShownName) + text::Utf8ToCp1250("”");
    switch (departure) {
    case Departure::Stranger:
        return text::Utf8ToCp1250(std::string("zawiera ") + words->accusative + " ") + quoted;
    case Departure::Changed:
        return text::Utf8ToCp1250(std::string("zawiera ") + words->accusative + " ") + quoted
               + text::Utf8ToCp1250(" innej budowy niż w historii");
    case Departure::Missing:
        break;
    }
    return text::Utf8ToCp1250(std::string("nie ma ") + words->genitive + " ") + quoted;
}

} // namespace

// What lstat and a look through a descriptor of its own found at a name.
struct HistoryDatabase::FileLook {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string head; // the first kHeaderBytes bytes, or fewer
};

void HistoryDatabase::CutAsStored(core::ResultRow& row)
{
    // Record cuts them the same way (storedCut), without a copy of the row.
    // The entry page's outcome may carry its status line.
    for (std::string* cell :
         {&row.status, &row.entryLink.outcome.failure, &row.entryLink.anchorText, &row.entryLink.href})
        cutAsStored(*cell);
}

HistoryDatabase::FileLook HistoryDatabase::lookAt(const std::string& fileName, std::string_view suffix) const
{
    FileLook look;
    struct stat before { };
    if (::lstat(fileName.c_str(), &before) != 0) {
        // Not there, or a file stands where its folder would: the folder's
        // making tells which.
        if (errno == ENOENT || errno == ENOTDIR)
            return look;
        fail(text::ErrnoText(errno), SQLITE_CANTOPEN);
    }
    if (!S_ISREG(before.st_mode))
        failNotRegular(suffix, before.st_mode);
    look.exists = true;
    look.device = before.st_dev;
    look.inode = before.st_ino;
    if (!suffix.empty())
        return look; // SQLite opens it, if at all, after the database
    // Never blocks, never follows a link: what is opened is what lstat saw,
    // or the open fails.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENXIO)
            failNotRegular(suffix, errno == ELOOP ? S_IFLNK : S_IFSOCK);
        fail(text::ErrnoText(errno), SQLITE_CANTOPEN);
    }
    struct stat opened { };
    const bool same = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == before.st_dev
                      && opened.st_ino == before.st_ino;
    if (same) {
        look.head.resize(kHeaderBytes);
        std::size_t got = 0;
        while (got < kHeaderBytes) {
            const ssize_t n = ::pread(fd, look.head.data() + got, kHeaderBytes - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        look.head.resize(got);
    }
    ::close(fd);
    if (!same)
        failNotRegular(suffix, 0);
    return look;
}

HistoryDatabase::HistoryDatabase(const std::string& fileName, std::string shownName, Access access,
                                 std::chrono::milliseconds busyTimeout, std::chrono::milliseconds timeLimit,
                                 std::function<bool()> stop)
    : m_timeLimit(timeLimit),
      m_deadline(std::chrono::steady_clock::now() + timeLimit),
      m_stop(std::move(stop)),
      m_shownName(std::move(shownName))
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(fileName);
    // Every file SQLite may open, before it opens any: a FIFO, a device or a
    // folder in place of one is left as it is, and so is a link. The folders
    // on the way may be links: lstat follows them.
    for (const std::string_view suffix : kCompanions)
        lookAt(fileName + std::string(suffix), suffix);
    const FileLook look = lookAt(fileName, {});
    if (access == Access::Read && !look.exists) {
        m_empty = true;
        return;
    }
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (access == Access::Write && !look.exists && path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
        if (error)
            throw HistoryError({FailureKind::FolderNotMade, text::Utf8ToCp1250(path.parent_path().string()),
                                text::Utf8ToCp1250(error.message()), 0});
    }
    // SQLite would open a file it may not write read-only and fail at the
    // first write, or fail to make its journal beside it: said plainly here.
    if (access == Access::Write && look.exists
        && (::access(fileName.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK) != 0))
        fail("", SQLITE_READONLY);
    // A file that does not begin as a database is no history of ours, and
    // SQLite would take an empty one for a new database: it is never opened.
    // One that says it belongs to another program is not opened either.
    if (!look.head.empty()) {
        if (look.head.size() < kHeaderBytes || !look.head.starts_with(kHeader))
            fail("", SQLITE_NOTADB);
        const std::int32_t id = bigEndian32(look.head, kApplicationIdAt);
        if (id != 0 && id != kApplicationId)
            failForeign();
    }
    open(fileName, access, look, busyTimeout);
    try {
        setUp(fileName, access, look);
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

void HistoryDatabase::open(const std::string& fileName, Access access, const FileLook& look,
                           std::chrono::milliseconds busyTimeout)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(fileName);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // SQLite refuses a link anywhere in the name it is given: it gets the
    // folder with its links resolved, so that only a link that the file (or
    // a folder, swapped meanwhile) has become since lookAt is refused.
    const fs::path resolved = fs::canonical(folder, error);
    if (error)
        fail(text::ErrnoText(error.value()), SQLITE_CANTOPEN);
    const std::string opened = (resolved / path.filename()).string();
    constexpr int kFlags = SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE;
    int code = SQLITE_OK;
    if (access == Access::Write) {
        code = sqlite3_open_v2(opened.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kFlags, nullptr);
    } else {
        // A reader in WAL mode needs the shared-memory file, and makes it
        // when the folder takes it. Where the folder cannot be written, no
        // copy of the program can write the file either: it is read as it
        // lies, without the file.
        const bool wal = look.head.size() > kWriteVersionAt && look.head[kWriteVersionAt] == 2;
        const bool immutable = wal && !fs::exists(fileName + "-shm", error) && ::access(folder.c_str(), W_OK) != 0;
        code = sqlite3_open_v2(uriOf(opened, immutable).c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | kFlags,
                               nullptr);
    }
    if (code != SQLITE_OK) {
        const int systemError = m_db ? sqlite3_system_errno(m_db) : 0;
        sqlite3_close(m_db); // a handle comes back even when the open fails
        m_db = nullptr;
        fail(systemError != 0 ? text::ErrnoText(systemError) : std::string(sqlite3_errstr(code)), code);
    }
    bound();
    if (const int mapped = addWordMappings(m_db); mapped != SQLITE_OK)
        fail("", mapped);
    sqlite3_busy_timeout(m_db, static_cast<int>(busyTimeout.count()));
    m_busyTimeout = busyTimeout;
    sqlite3_extended_result_codes(m_db, 1);
    // Until the file is known for a history, closing it must not move a
    // write-ahead log into it.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

// The file comes from outside the program as far as SQLite is concerned:
// its schema may not call functions or reach through views and triggers,
// nothing may write the schema by hand, and every job ends within its time
// limit, its temporary storage in the bounded heap rather than on disk.
void HistoryDatabase::bound()
{
    static std::once_flag heapBounded;
    std::call_once(heapBounded, [] { sqlite3_hard_heap_limit64(kHeapLimit); });
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_progress_handler(m_db, kProgressSteps, &HistoryDatabase::onProgress, this);
    exec("PRAGMA temp_store=MEMORY");
}

int HistoryDatabase::onProgress(void* self)
{
    auto* database = static_cast<HistoryDatabase*>(self);
    if (database->m_stop && database->m_stop()) {
        database->m_stopped = true;
        return 1;
    }
    return std::chrono::steady_clock::now() >= database->m_deadline ? 1 : 0;
}

void HistoryDatabase::setUp(const std::string& fileName, Access access, const FileLook& look)
{
    const int version = checkIdentity();
    if (access != Access::Write) {
        // A newer file keeps the columns read here: its steps only append.
        m_empty = version == 0;
        m_version = version;
        return;
    }
    // Before anything is written, the journal mode included: a newer
    // or damaged file stays as it was.
    if (version > kSchemaVersion)
        failNewer();
    if (look.exists) {
        const std::tuple key {fileName, look.device, look.inode};
        bool checked = false;
        {
            std::lock_guard lock(checkedMutex);
            checked = checkedFiles.contains(key);
        }
        if (!checked) {
            checkSound();
            std::lock_guard lock(checkedMutex);
            checkedFiles.insert(key);
        }
    }
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    // Brought up to date in one transaction before the journal mode is
    // touched: a step that fails or runs out of time is rolled back, and a
    // file refused here is left byte for byte.
    migrate();
    m_version = kSchemaVersion;
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    useWriteAheadLog();
}

HistoryDatabase::~HistoryDatabase() { sqlite3_close_v2(m_db); }

// Two copies of the program that meet a new file both switch it to WAL; the
// switch takes the file for itself, and SQLite answers the second at once
// with SQLITE_BUSY, without its busy handler. It tries again within the
// busy timeout; a file already in WAL is left as it is.
// The log only lets a reader in beside a recording. A file that cannot be
// switched now (busy past the wait, out of time) is a sound, up-to-date
// history all the same and records in its own journal mode; the next
// opening tries again.
void HistoryDatabase::useWriteAheadLog()
{
    const auto deadline = std::chrono::steady_clock::now() + m_busyTimeout;
    for (;;) {
        const int code = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK || (code & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void HistoryDatabase::fail(std::string_view what, int code) const
{
    if ((code & 0xFF) == SQLITE_INTERRUPT)
        failInterrupted();
    std::string detail(what);
    if (detail.empty() && m_db)
        detail = text::Utf8ToCp1250(sqlite3_errmsg(m_db));
    throw HistoryError({FailureKind::Database, m_shownName, std::move(detail), code});
}

void HistoryDatabase::failNewer() const { throw HistoryError({FailureKind::Newer, m_shownName, {}, 0}); }

void HistoryDatabase::failForeign() const { throw HistoryError({FailureKind::Foreign, m_shownName, {}, 0}); }

void HistoryDatabase::failNotRegular(std::string_view suffix, unsigned mode) const
{
    throw HistoryError(
        {FailureKind::NotRegular, m_shownName + std::string(suffix), {}, static_cast<int>(mode & S_IFMT)});
}

void HistoryDatabase::failStranger(const std::string& found) const
{
    throw HistoryError({FailureKind::Stranger, m_shownName, found, 0});
}

void HistoryDatabase::failInterrupted() const
{
    if (m_stopped)
        throw HistoryError({FailureKind::Stopped, m_shownName, {}, 0});
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_timeLimit).count();
    throw HistoryError({FailureKind::TimedOut, m_shownName, {}, static_cast<int>(seconds)});
}

std::int64_t HistoryDatabase::pragma(const char* sql)
{
    Statement value(m_db, sql, [this](int code) { fail("", code); });
    return value.Step() ? sqlite3_column_int64(value.Handle(), 0) : 0;
}

// The file's version once it is known for a history: its own id, or that
// of none and the schema of an earlier version and nothing else; a file of
// version 0 holds nothing at all. Reads only.
int HistoryDatabase::checkIdentity()
{
    const auto onError = [this](int code) { fail("", code); };
    // One state of the file for every read below: another copy of the
    // program may be migrating it meanwhile.
    exec("BEGIN");
    const EndOfRead endRead {m_db};
    const std::int64_t id = pragma("PRAGMA application_id");
    const int version = SchemaVersion();
    // Files of the earlier versions carry no id: they are told by their schema.
    if ((id != 0 && id != kApplicationId) || version < 0 || (version > kSchemaVersion && id != kApplicationId))
        failForeign();
    if (const std::optional<SchemaFault> fault = departureOf(readSchema(m_db, onError), version))
        failStranger(namedObject(fault->object, fault->departure));
    return version;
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
        if (pragma("PRAGMA application_id") != kApplicationId)
            exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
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
                         "INSERT INTO runs (run_key, domain, list_file, started_at, ended_at, workers, https, stopped,"
                         " verified_links) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                         " ON CONFLICT (run_key) DO UPDATE SET domain = excluded.domain,"
                         " list_file = excluded.list_file, ended_at = excluded.ended_at,"
                         " workers = excluded.workers, https = excluded.https, stopped = excluded.stopped,"
                         " verified_links = excluded.verified_links",
                         onError);
        upsert.Bind(1, run.key)
            .Bind(2, stored(run.domain))
            .Bind(3, run.listFile.bytes())
            .Bind(4, run.startedAt)
            .Bind(5, run.endedAt)
            .Bind(6, std::int64_t {run.workers})
            .Bind(7, std::int64_t {run.https})
            .Bind(8, std::int64_t {run.stopped})
            .Bind(9, std::int64_t {run.verifiedLinks});
        upsert.Step();

        Statement id(m_db, "SELECT id FROM runs WHERE run_key = ?1", onError);
        id.Bind(1, run.key);
        if (!id.Step())
            fail("", SQLITE_INTERNAL);
        const std::int64_t runId = sqlite3_column_int64(id.Handle(), 0);

        Statement clear(m_db, "DELETE FROM results WHERE run_id = ?1", onError);
        clear.Bind(1, runId).Step();

        Statement insert(m_db,
                         "INSERT INTO results (run_id, position, address, status, time, verdict, verdict_kind, link,"
                         " link_kind, link_flags, link_failure, anchor_text, link_href, status_kind, status_code)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, '', ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                         onError);
        std::int64_t position = 0;
        for (const core::ResultRow& row : run.rows) {
            insert.Bind(1, runId)
                .Bind(2, position++)
                .Bind(3, stored(row.address))
                .Bind(4, storedCut(row.status))
                .Bind(5, stored(row.time))
                .Bind(6, std::int64_t {static_cast<int>(row.verdict)})
                .Bind(7, stored(row.link))
                .Bind(8, std::int64_t {static_cast<int>(row.entryLink.outcome.kind)})
                .Bind(9, std::int64_t {row.entryLink.outcome.flags})
                .Bind(10, storedCut(row.entryLink.outcome.failure))
                .Bind(11, storedCut(row.entryLink.anchorText))
                .Bind(12, storedCut(row.entryLink.href))
                .Bind(13, std::int64_t {static_cast<int>(row.exchange.kind)})
                .Bind(14, std::int64_t {row.exchange.code});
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
    const EndOfRead endRead {m_db};
    const bool entryLinks = m_version >= kEntryLinkVersion;
    const std::string runsQuery = "SELECT " + runColumns(entryLinks)
                                  + " FROM runs WHERE domain = ?1 COLLATE NOCASE AND run_key <> ?2"
                                    " ORDER BY ended_at DESC, id DESC LIMIT ?3";
    Statement select(m_db, runsQuery.c_str(), onError);
    select.Bind(1, stored(domain)).Bind(2, exceptKey).Bind(3, std::int64_t {count});
    while (select.Step())
        runs.push_back(runOf(select.Handle()));
    if (!withRows)
        return runs;
    Statement rows(m_db, rowsOfRunQuery(m_version).c_str(), onError);
    for (RunRecord& run : runs)
        readRows(rows, run);
    return runs;
}

int HistoryDatabase::RunCount(std::string_view domain)
{
    if (m_empty)
        return 0;
    Statement count(m_db, "SELECT count(*) FROM runs WHERE domain = ?1 COLLATE NOCASE",
                    [this](int code) { fail("", code); });
    count.Bind(1, stored(domain));
    return count.Step() ? sqlite3_column_int(count.Handle(), 0) : 0;
}

std::vector<RunSummary> HistoryDatabase::RunSummaries(std::string_view domain, int count, Changes changes,
                                                      std::int64_t olderThan)
{
    std::vector<RunSummary> runs;
    if (m_empty || count <= 0)
        return runs;
    const auto onError = [this](int code) { fail("", code); };
    exec("BEGIN");
    const EndOfRead endRead {m_db};
    // One more run than asked: the last one's predecessor.
    const bool entryLinks = m_version >= kEntryLinkVersion;
    const std::string runsQuery = std::string("SELECT id, run_key, list_file, started_at, ended_at, ")
                                  + (entryLinks ? "verified_links" : "0")
                                  + " FROM runs WHERE domain = ?1 COLLATE NOCASE"
                                    " AND (?3 = 0 OR (ended_at, id) < (SELECT ended_at, id FROM runs WHERE id = ?3))"
                                    " ORDER BY ended_at DESC, id DESC LIMIT ?2";
    Statement select(m_db, runsQuery.c_str(), onError);
    select.Bind(1, stored(domain)).Bind(2, std::int64_t {count} + 1).Bind(3, olderThan);
    while (select.Step()) {
        sqlite3_stmt* s = select.Handle();
        if (!runs.empty())
            runs.back().previousId = sqlite3_column_int64(s, 0);
        if (runs.size() == static_cast<std::size_t>(count))
            break;
        RunSummary run;
        run.id = sqlite3_column_int64(s, 0);
        run.key = columnUtf8(s, 1);
        run.listFile = text::Utf8String(columnUtf8(s, 2));
        run.startedAt = sqlite3_column_int64(s, 3);
        run.endedAt = sqlite3_column_int64(s, 4);
        if (sqlite3_column_int(s, 5) != 0)
            run.followedLinks = 0;
        runs.push_back(std::move(run));
    }
    // The counts walk each run's rows once, by the results table's key, in
    // the file: only the sums come out.
    const std::string verdict = verdictKind(m_version);
    const std::string sumsQuery = "SELECT count(*), coalesce(sum(" + verdict + " = ?2), 0), coalesce(sum(" + verdict
                                  + " = ?3), 0), " + followedLinksSum(m_version) + " FROM results WHERE run_id = ?1";
    Statement sums(m_db, sumsQuery.c_str(), onError);
    for (RunSummary& run : runs) {
        sums.Bind(1, run.id)
            .Bind(2, std::int64_t {static_cast<int>(core::Verdict::Found)})
            .Bind(3, std::int64_t {static_cast<int>(core::Verdict::Missing)});
        if (sums.Step()) {
            run.directories = sqlite3_column_int(sums.Handle(), 0);
            run.found = sqlite3_column_int(sums.Handle(), 1);
            run.missing = sqlite3_column_int(sums.Handle(), 2);
            run.withoutVerdict = run.directories - run.found - run.missing;
            // Only a run that checked its entries' pages has a count.
            if (run.followedLinks)
                run.followedLinks = sqlite3_column_int(sums.Handle(), 3);
        }
        sums.Reset();
    }
    if (changes == Changes::Counted) {
        for (RunSummary& run : runs) {
            if (run.previousId == 0)
                continue;
            const EntryChanges counted = CountEntryChanges(run.previousId, run.id);
            run.newEntries = counted.newEntries;
            run.lostEntries = counted.lostEntries;
        }
    }
    return runs;
}

EntryChanges HistoryDatabase::CountEntryChanges(std::int64_t before, std::int64_t now)
{
    EntryChanges counted;
    if (m_empty)
        return counted;
    // core::CompareRuns's pairing: the n-th row of an address now with its
    // n-th row before. A new entry is "Jest" now and not before (or no row
    // before); a lost one "Jest" before and "Nie" now. The pairs come from
    // one sort of both runs' rows: a join of the two would compare every
    // row with every other.
    const std::string query = "SELECT coalesce(sum(later = ?3 AND (earlier IS NULL OR earlier <> ?3)), 0),"
                              " coalesce(sum(later = ?4 AND earlier = ?3), 0)"
                              " FROM (SELECT max(CASE WHEN run_id = ?2 THEN verdict END) AS later,"
                              " max(CASE WHEN run_id = ?1 THEN verdict END) AS earlier"
                              " FROM (SELECT run_id, address, "
                              + verdictKind(m_version)
                              + " AS verdict,"
                                " row_number() OVER (PARTITION BY run_id, address ORDER BY position) AS n"
                                " FROM results WHERE run_id IN (?1, ?2))"
                                " GROUP BY address, n)";
    Statement count(m_db, query.c_str(), [this](int code) { fail("", code); });
    count.Bind(1, before)
        .Bind(2, now)
        .Bind(3, std::int64_t {static_cast<int>(core::Verdict::Found)})
        .Bind(4, std::int64_t {static_cast<int>(core::Verdict::Missing)});
    if (count.Step()) {
        counted.newEntries = sqlite3_column_int(count.Handle(), 0);
        counted.lostEntries = sqlite3_column_int(count.Handle(), 1);
    }
    return counted;
}

std::optional<RunRecord> HistoryDatabase::RunById(std::int64_t id)
{
    if (m_empty)
        return std::nullopt;
    const auto onError = [this](int code) { fail("", code); };
    exec("BEGIN");
    const EndOfRead endRead {m_db};
    const bool entryLinks = m_version >= kEntryLinkVersion;
    const std::string runQuery = "SELECT " + runColumns(entryLinks) + " FROM runs WHERE id = ?1";
    Statement select(m_db, runQuery.c_str(), onError);
    select.Bind(1, id);
    if (!select.Step())
        return std::nullopt;
    RunRecord run = runOf(select.Handle());
    Statement rows(m_db, rowsOfRunQuery(m_version).c_str(), onError);
    readRows(rows, run);
    return run;
}

int HistoryDatabase::RemoveRuns(const std::vector<std::int64_t>& ids)
{
    if (m_empty || ids.empty())
        return 0;
    const auto onError = [this](int code) { fail("", code); };
    exec("BEGIN IMMEDIATE");
    try {
        // The rows go by name, not through the foreign key alone: a
        // connection without foreign_keys would leave them behind.
        Statement rows(m_db, "DELETE FROM results WHERE run_id = ?1", onError);
        Statement run(m_db, "DELETE FROM runs WHERE id = ?1", onError);
        int removed = 0;
        for (const std::int64_t id : ids) {
            rows.Bind(1, id).Step();
            rows.Reset();
            run.Bind(1, id).Step();
            removed += sqlite3_changes(m_db);
            run.Reset();
        }
        exec("COMMIT");
        return removed;
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<std::string> CompanionNames(const std::string& fileName)
{
    std::vector<std::string> names;
    names.reserve(kCompanions.size());
    for (const std::string_view suffix : kCompanions)
        names.push_back(fileName + std::string(suffix));
    return names;
}

} // namespace history
