/*
 * Ties an entry link's result to a table row: setting fills two cells and the row's record,
 * clearing empties all three, and reading uses the record alone.
 */
#include "worker/EntryLinkRecord.h"

#include "core/ResultColumns.h"
#include "toolkit/ListView.h"

#include <any>
#include <utility>

core::EntryLinkCells EntryLinkOfRow(const toolkit::TListView& table, int row)
{
    // The pointer form of any_cast gives null for an empty or foreign record instead of throwing.
    const auto* cells = std::any_cast<core::EntryLinkCells>(&table.RowRecord(row));
    return cells ? *cells : core::EntryLinkCells {};
}

void SetEntryLinkOfRow(toolkit::TListView& table, int row, core::EntryLinkCells cells)
{
    table.SetSubItem(row, core::kEntryLinkColumn, core::EntryLinkOutcomeText(cells.outcome));
    table.SetSubItem(row, core::kAnchorTextColumn, cells.anchorText);
    // Moved last, as the calls above still read cells.
    table.SetRowRecord(row, std::move(cells));
}

void ClearEntryLinkOfRow(toolkit::TListView& table, int row)
{
    for (const int column : {core::kEntryLinkColumn, core::kAnchorTextColumn})
        if (!table.SubItem(row, column).empty())
            table.SetSubItem(row, column, {});
    if (table.RowRecord(row).has_value())
        table.SetRowRecord(row, {});
}
