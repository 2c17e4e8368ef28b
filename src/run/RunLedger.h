#pragma once
// The bookkeeping of a run, kept apart from its rows so that its rules can
// be checked alone: the run's record, the
// outcome of each row in it, the rows of its current pass, and the count of
// Starts by which a worker tells its claim's run from a later one.

#include "core/ResultsCsv.h"
#include "core/Verdict.h"
#include "history/HistoryDatabase.h"
#include "text/Utf8String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RunLedger {
public:
    // The table as the ledger reads it: the list it holds (its generation,
    // new with every list load), its length, and its rows as they are shown.
    struct Table {
        std::uint64_t generation = 0;
        int rowCount = 0;
        // The verdict `row` shows, whatever run gave it.
        std::function<core::Verdict(int row)> shownVerdict;
        // `row` as shown: its address, status line, time, verdict and link.
        std::function<core::ResultRow(int row)> shownRow;
    };

    // What a run begins with besides its rows.
    struct RunStart {
        std::string domain; // trimmed, as the workers search for it
        std::int32_t workers = 0;
        bool https = false;
        text::Utf8String listFile; // as the list was picked
        std::uint64_t generation = 0; // the table's at the start
        int rowCount = 0;
        bool verifyLinks = false; // the pages of found entries are checked
    };

    // A Start or a re-check claims rows anew: a report of a row claimed
    // before it belongs to an earlier run and is dropped. Workers read the
    // count through StartCounter() when they claim and when they report.
    void NoteStart() { ++m_starts; }
    const std::uint64_t* StartCounter() const { return &m_starts; }

    // The bookkeeping of a run that Start or a re-check begins: a fresh run
    // when none goes on (`runGoesOn` false), except that a re-check of the
    // same list and domain goes on with the run it re-checks, which is then
    // recorded again whole. `rows` are the rows of the pass (none: the whole
    // table), whatever run it belongs to.
    void Begin(const RunStart& start, std::shared_ptr<const std::vector<std::int32_t>> rows, bool recheck,
               bool runGoesOn);
    const std::shared_ptr<const std::vector<std::int32_t>>& PassRows() const { return m_passRows; }

    // A report of this run wrote `verdict` into `row` (Verdict::None: none).
    void NoteOutcome(std::int32_t row, core::Verdict verdict);
    void NoteStopped() { m_run.stopped = true; }
    void NoteEnded();

    // Whether the run in hand checks entry pages and the table still holds
    // its list: a save then writes what the check found.
    bool VerifiedLinks(const Table& table) const { return ofThisList(table) && m_run.verifiedLinks; }

    // Whether any run has begun since the program started.
    bool HasRun() const { return !m_run.key.empty(); }

    // The run as it stands: its record with every row that got an outcome in
    // it, as `table` shows the row but for the verdict and link, which are
    // the run's own. None when the table holds another list by now.
    history::RunRecord CurrentRun(const Table& table) const;
    // The rows without a verdict, which a re-check goes over: a row that has
    // its outcome in the run in hand by that outcome, any other by the
    // verdict it shows.
    std::vector<std::int32_t> RowsWithoutVerdict(const Table& table) const;

private:
    bool ofThisList(const Table& table) const { return m_generation == table.generation; }

    std::uint64_t m_starts = 0;
    // The run in hand: its record without rows, and the list it goes through.
    history::RunRecord m_run;
    std::uint64_t m_generation = 0;
    // Per row of the table: nothing yet in this run, or the verdict its
    // report wrote (Verdict::None: none, whatever the row still shows).
    std::vector<std::optional<core::Verdict>> m_outcomes;
    std::shared_ptr<const std::vector<std::int32_t>> m_passRows;
};
