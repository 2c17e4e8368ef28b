#pragma once
// A run of checks as data: the list's rows with what the workers reported
// into them, the shared claim cursor, the counts, the run's identity and its
// options. Workers claim from it and report to it on the thread that owns
// it (through Synchronize, one at a time); whoever shows the run, a window
// or the command line, follows its events.

#include "core/AddressList.h"
#include "core/ResultsCsv.h"
#include "core/Verdict.h"
#include "run/RunLedger.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One row of the list and what this or an earlier run reported into it. The
// texts are Windows-1250, as shown.
struct RunRow {
    std::string address;
    std::string status; // the answer's status line, or the failure
    std::string time; // how long the exchange took, as shown
    core::Verdict verdict = core::Verdict::None; // None: no run gave one yet
    std::string link; // the found entry's, for a "Jest" row only
    core::EntryLinkCells entryLink; // what the check of its entry page left
    core::ExchangeStatus exchange {}; // what `status` stands for
};

// What a run goes by besides its rows; taken at Start or at a re-check.
struct RunOptions {
    std::string domain; // trimmed, as the workers search for it
    bool https = false;
    bool verifyLinks = false;
    // The rows of a re-check, by index into the list; none: the whole list.
    std::shared_ptr<const std::vector<std::int32_t>> rows;
};

class Run {
public:
    // What the run tells whoever shows it, on the thread that owns it. Each
    // may be left empty.
    struct Events {
        // The list was replaced: every row is new.
        std::function<void()> rowsReplaced;
        // A sub-item of `row` (core/ResultColumns.h) has new words.
        std::function<void(int row, int subItem)> cellChanged;
        // The claim cursor moved, or was set.
        std::function<void(const std::string& cursor)> cursorChanged;
        // A verdict came: the address of a "Nie" row, the link of a "Jest".
        std::function<void(core::Verdict verdict, const std::string& line)> verdictLine;
        // The counts after a results page was judged, whatever its verdict.
        std::function<void(int missing, int found)> countsChanged;
        // A claimed row has its outcome (status line, time, and any verdict).
        std::function<void(int row)> outcomeApplied;
    };
    Events events;

    // --- The rows -------------------------------------------------------
    // Replaces the list: each address a row that no run has reached yet.
    void ReplaceRows(std::vector<std::string> addresses);
    // Replaces the list with the list file at `path` (the file system's
    // bytes), named `shownName` in a failure's text. The rows are gone also
    // when the file cannot be read: the failure is raised then.
    void LoadList(core::ListKind kind, const std::string& path, const std::string& shownName);
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // The row count as the owning thread last left it; safe from any thread.
    int RowCountAnyThread() const { return m_rowCount.load(std::memory_order_acquire); }
    bool HasRow(int row) const { return row >= 0 && row < RowCount(); }
    const RunRow& Row(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    // Each list is a new generation: a report for a row of a replaced list
    // can tell that its row is gone.
    std::uint64_t Generation() const { return m_generation; }
    // The words a sub-item of `row` shows.
    std::string SubItemText(int row, int subItem) const;
    // `row` as a results file and the history read it.
    core::ResultRow ResultRowOf(int row) const;
    // Every row, or only those a run has reported into (their time is set).
    std::vector<core::ResultRow> ResultRows(bool checkedOnly = false) const;

    // --- What a worker writes into its claimed row ----------------------
    // The status cell's words, and what they stand for (nothing reported
    // yet, by default: "Start...").
    void SetStatus(int row, std::string status, core::ExchangeStatus exchange = {});
    void SetTime(int row, std::string time);
    // A verdict other than None, with the found entry's link (empty for "Nie").
    void SetVerdict(int row, core::Verdict verdict, std::string link);
    void SetEntryLink(int row, core::EntryLinkCells cells);
    // Forgets what an earlier check of its entry page left in the row.
    void ClearEntryLink(int row);

    // --- The claim cursor ------------------------------------------------
    // The index of the last claim as text, as the window's design keeps it:
    // a claim reads it back as a number, and one that is none fails.
    const std::string& CursorText() const { return m_cursor; }
    void SetCursorText(std::string cursor);

    // --- The counts --------------------------------------------------------
    int FoundCount() const { return m_found; }
    int MissingCount() const { return m_missing; }
    void SetCounts(int missing, int found);
    // A results page of this run was judged: counts a verdict, and tells the
    // counts either way. `line` goes to the verdict's list.
    void CountJudgedPage(core::Verdict verdict, const std::string& line);
    // A claimed row of this run has its outcome: recorded, and told.
    void NoteOutcomeApplied(int row, core::Verdict verdict);

    // --- Identity, options and the record ----------------------------------
    // A Start or a re-check: claims made before belong to an earlier run.
    void NoteStart() { m_ledger.NoteStart(); }
    // What a Start and a re-check both do before their workers: the cursor
    // goes before the first row, and claims made until now are stale.
    void ClaimAnew()
    {
        SetCursorText("-1");
        NoteStart();
    }
    std::uint64_t StartCount() const { return *m_ledger.StartCounter(); }
    // Begins the run's bookkeeping (RunLedger::Begin) with these options.
    void Begin(RunOptions options, std::int32_t workers, const text::Utf8String& listFile, bool recheck,
               bool runGoesOn);
    const RunOptions& Options() const { return m_options; }
    RunLedger& Ledger() { return m_ledger; }
    const RunLedger& Ledger() const { return m_ledger; }
    // The run as it stands, as RunLedger::CurrentRun reads it.
    history::RunRecord CurrentRun() const { return m_ledger.CurrentRun(ledgerTable()); }
    bool VerifiedLinks() const { return m_ledger.VerifiedLinks(ledgerTable()); }
    std::vector<std::int32_t> RowsWithoutVerdict() const { return m_ledger.RowsWithoutVerdict(ledgerTable()); }

private:
    RunLedger::Table ledgerTable() const;
    RunRow& rowAt(int row) { return m_rows.at(static_cast<std::size_t>(row)); }
    void changed(int row, int subItem) const
    {
        if (events.cellChanged)
            events.cellChanged(row, subItem);
    }

    std::vector<RunRow> m_rows;
    std::atomic<int> m_rowCount {0};
    std::uint64_t m_generation = 0;
    std::string m_cursor = "-1";
    int m_found = 0;
    int m_missing = 0;
    RunOptions m_options;
    RunLedger m_ledger;
};
