// A history file may come from anywhere: copied from another machine,
// restored from a backup, planted. Whatever its bytes, opening it for
// reading and for a recording must end (no hang, no crash), a file refused
// for writing must be left byte for byte, and a file of a version this
// program knows that holds a trigger or a view, or a column that table_info
// does not list, must be refused for both. The oracle reads the file
// through SQLite on a connection of its own, not through the code under test.

#include "FuzzCheck.h"

#include "core/Verdict.h"
#include "history/HistoryDatabase.h"
#include "text/Errors.h"

#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// The folder of the inputs, gone with the process: it lies in memory.
struct Folder {
    std::string path;
    ~Folder() { ::rmdir(path.c_str()); }
};

const std::string& folder()
{
    static const Folder made {[] {
        // In memory where the system has it: the history syncs every
        // commit, and a disk's syncs would make the fuzzing crawl.
        const char* tmp = std::getenv("TMPDIR");
        const char* base = tmp && *tmp ? tmp : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/fuzz-history.XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr, FUZZ_SHOW(pattern));
        return pattern;
    }()};
    return made.path;
}

std::string contents(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void removeAll(const std::string& file)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::remove((file + suffix).c_str());
}

// What the oracle's own connection sees: whether the file is one of a known
// version holding what no history holds. Unknown when SQLite cannot read it.
bool holdsWhatNoHistoryHolds(const std::string& file)
{
    sqlite3* db = nullptr;
    bool strange = false;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_stmt* query = nullptr;
        const std::string sql = "SELECT (SELECT user_version FROM pragma_user_version) BETWEEN 1 AND "
                                + std::to_string(history::HistoryDatabase::kSchemaVersion)
                                + " AND ((SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger', 'view')) > 0"
                                  " OR (SELECT count(*) FROM pragma_table_xinfo('results') WHERE hidden <> 0) > 0"
                                  " OR (SELECT count(*) FROM pragma_table_xinfo('runs') WHERE hidden <> 0) > 0)";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
            strange = sqlite3_column_int(query, 0) != 0;
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return strange;
}

history::RunRecord aRun()
{
    history::RunRecord run;
    run.key = "fuzz";
    run.domain = "moja-firma.pl";
    run.listFile = text::Utf8String("/tmp/lista.txt");
    run.rows.push_back(
        {"http://katalog.pl", "HTTP/1.1 200 OK", "0,1 s.", core::Verdict::Found, "http://katalog.pl/1", {}});
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using history::HistoryDatabase;
    constexpr std::chrono::milliseconds kBusy {50};
    constexpr std::chrono::milliseconds kLimit {2000};
    // A name of its own for every input: the program checks a file's
    // soundness once per name and inode, and a file rewritten in place
    // under one name is no case it meets.
    static unsigned long inputs = 0;
    const std::string file = folder() + "/historia-" + std::to_string(++inputs) + ".sqlite";
    removeAll(file);
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary);
        out << input;
    }
    const bool strange = holdsWhatNoHistoryHolds(file);

    bool readable = true;
    try {
        HistoryDatabase database(file, "historia", HistoryDatabase::Access::Read, kBusy, kLimit);
        database.LatestRuns("moja-firma.pl", 2);
        database.RunSummaries("moja-firma.pl", 2);
    } catch (const text::Exception&) {
        readable = false;
    }
    FUZZ_CHECK(!(strange && readable), FUZZ_SHOW(input));
    FUZZ_CHECK(contents(file) == input, FUZZ_SHOW(input));

    // Refused at the open, it is left byte for byte; once taken for a
    // history it may be brought up to date, and the recording may still
    // meet damage that the check of the whole file did not see.
    bool opened = true;
    try {
        HistoryDatabase database(file, "historia", HistoryDatabase::Access::Write, kBusy, kLimit);
        try {
            database.Record(aRun());
        } catch (const text::Exception&) { }
    } catch (const text::Exception&) {
        opened = false;
    }
    FUZZ_CHECK(!(strange && opened), FUZZ_SHOW(input));
    if (!opened) {
        const std::string after = contents(file);
        FUZZ_CHECK(after == input, FUZZ_SHOW(input), FUZZ_SHOW(after));
    }
    removeAll(file);
    return 0;
}
