/*
 * Reads the results table back into result rows, cell by cell, with one function building a row
 * and the other collecting them in table order.
 */
#include "ResultsFile.h"

#include "core/AddressList.h"
#include "toolkit/ListView.h"
#include "worker/EntryLinkRecord.h"

core::ResultRow ResultRowOf(const toolkit::TListView& table, int row)
{
    // Filled by position: swapping two SubItem lines still compiles but puts the texts in the
    // wrong fields.
    return {table.Caption(row),
            table.SubItem(row, core::kStatusColumn),
            table.SubItem(row, core::kTimeColumn),
            table.SubItem(row, core::kVerdictColumn),
            table.RowData(row),
            EntryLinkOfRow(table, row)};
}

std::vector<core::ResultRow> ResultRowsOf(const toolkit::TListView& table, bool checkedOnly)
{
    std::vector<core::ResultRow> rows;
    rows.reserve(static_cast<size_t>(table.RowCount()));
    for (int row = 0; row < table.RowCount(); ++row) {
        // Rows start with this placeholder in each sub-item, so 5 rows with 2 still unreported
        // give 3.
        if (checkedOnly && table.SubItem(row, core::kTimeColumn) == core::kNotCheckedText)
            continue;
        rows.push_back(ResultRowOf(table, row));
    }
    return rows;
}
