// A run's rows, cursor and counts, and the events that show them.
#include "Run.h"

#include "core/ResultColumns.h"
#include "text/TextFileLines.h"

#include <utility>

// Keeps the rows that workers fill in and passes each change on through the events, skipping those
// left empty. Cells are named by row and sub-item, and a listener reads the words back through
// SubItemText. Begin hands the ledger the list's generation and length; ledgerTable later gives it
// the present ones, so the ledger can tell whether its outcomes still belong to this list. Apart
// from the atomic row count, the state has no lock and relies on the owning thread.
void Run::ReplaceRows(std::vector<std::string> addresses)
{
    // Raised even for a list of the same length, since the ledger goes by this number and not by
    // the rows.
    ++m_generation;
    m_rows.clear();
    // One allocation for a long list rather than a doubling series.
    m_rows.reserve(addresses.size());
    const std::string notChecked(core::kNotCheckedText);
    for (std::string& address : addresses)
        m_rows.push_back({std::move(address), notChecked, notChecked, core::Verdict::None, {}, {}});
    // Pairs with the acquire load in RowCountAnyThread; other threads read this copy because
    // m_rows may be changing under them.
    m_rowCount.store(RowCount(), std::memory_order_release);
    if (events.rowsReplaced)
        events.rowsReplaced();
}

void Run::LoadList(core::ListKind kind, const std::string& path, const std::string& shownName)
{
    // Emptied first, so a failed read leaves no rows instead of the old list. A load that succeeds
    // raises the generation by two and tells rowsReplaced twice, first with no rows.
    ReplaceRows({});
    const std::vector<std::string> lines = text::LoadLinesFromFile(path, shownName);
    ReplaceRows(core::CaptionsFromLines(lines, kind));
}

std::string Run::SubItemText(int row, int subItem) const
{
    // Row() goes through at(), so a row outside the list throws; -1 becomes a huge index and
    // throws too.
    const RunRow& shown = Row(row);
    switch (subItem) {
    case core::kStatusColumn:
        return shown.status;
    case core::kTimeColumn:
        return shown.time;
    case core::kVerdictColumn:
        return std::string(core::VerdictCellText(shown.verdict));
    case core::kEntryLinkColumn:
        return core::EntryLinkOutcomeText(shown.entryLink.outcome);
    case core::kAnchorTextColumn:
        return shown.entryLink.anchorText;
    default:
        return {};
    }
}

core::ResultRow Run::ResultRowOf(int row) const
{
    const RunRow& shown = Row(row);
    return {shown.address, shown.status, shown.time, shown.verdict, shown.link, shown.entryLink, shown.exchange};
}

std::vector<core::ResultRow> Run::ResultRows(bool checkedOnly) const
{
    std::vector<core::ResultRow> rows;
    rows.reserve(m_rows.size());
    for (int row = 0; row < RowCount(); ++row) {
        // ReplaceRows puts this text in the time cell, so a row that still has it got no time. If
        // only row 4 has one, the result's entry 0 is row 4: positions no longer match row
        // numbers.
        if (checkedOnly && Row(row).time == core::kNotCheckedText)
            continue;
        rows.push_back(ResultRowOf(row));
    }
    return rows;
}

void Run::SetStatus(int row, std::string status, core::ExchangeStatus exchange)
{
    RunRow& target = rowAt(row);
    target.status = std::move(status);
    // Set before the event, so a listener finds the words and their meaning in step.
    target.exchange = exchange;
    changed(row, core::kStatusColumn);
}

void Run::SetTime(int row, std::string time)
{
    rowAt(row).time = std::move(time);
    changed(row, core::kTimeColumn);
}

void Run::SetVerdict(int row, core::Verdict verdict, std::string link)
{
    RunRow& target = rowAt(row);
    target.verdict = verdict;
    changed(row, core::kVerdictColumn);
    target.link = std::move(link);
}

void Run::SetEntryLink(int row, core::EntryLinkCells cells)
{
    rowAt(row).entryLink = std::move(cells);
    changed(row, core::kEntryLinkColumn);
    changed(row, core::kAnchorTextColumn);
}

void Run::ClearEntryLink(int row)
{
    RunRow& target = rowAt(row);
    // Only cells that show something change: a long run clears every row.
    const bool outcomeShown = !core::EntryLinkOutcomeText(target.entryLink.outcome).empty();
    const bool anchorShown = !target.entryLink.anchorText.empty();
    // Both flags are taken before this reset; afterwards the cells would look empty and no change
    // would be told.
    target.entryLink = {};
    if (outcomeShown)
        changed(row, core::kEntryLinkColumn);
    if (anchorShown)
        changed(row, core::kAnchorTextColumn);
}

void Run::SetCursorText(std::string cursor)
{
    m_cursor = std::move(cursor);
    if (events.cursorChanged)
        events.cursorChanged(m_cursor);
}

void Run::SetCounts(int missing, int found)
{
    m_missing = missing;
    m_found = found;
}

void Run::CountJudgedPage(core::Verdict verdict, const std::string& line)
{
    if (verdict != core::Verdict::None) {
        if (events.verdictLine)
            events.verdictLine(verdict, line);
        ++(verdict == core::Verdict::Missing ? m_missing : m_found);
    }
    if (events.countsChanged)
        events.countsChanged(m_missing, m_found);
}

void Run::NoteOutcomeApplied(int row, core::Verdict verdict)
{
    if (events.outcomeApplied)
        events.outcomeApplied(row);
    m_ledger.NoteOutcome(row, verdict);
}

void Run::Begin(RunOptions options, std::int32_t workers, const text::Utf8String& listFile, bool recheck,
                bool runGoesOn)
{
    RunLedger::RunStart start;
    start.domain = options.domain;
    start.workers = workers;
    start.https = options.https;
    start.verifyLinks = options.verifyLinks;
    start.listFile = listFile;
    start.generation = m_generation;
    start.rowCount = RowCount();
    m_ledger.Begin(start, options.rows, recheck, runGoesOn);
    // Moved last, because the domain and the pass's rows are still read from it above.
    m_options = std::move(options);
}

RunLedger::Table Run::ledgerTable() const
{
    // The generation and row count are fixed here, but the lambdas read the rows when called and
    // hold this, so the table must not outlive the run.
    return {m_generation, RowCount(), [this](int row) { return Row(row).verdict; },
            [this](int row) { return ResultRowOf(row); }};
}
