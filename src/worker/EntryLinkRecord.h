#pragma once
// What the check of a row's entry page left, kept with the row as its kind:
// the table shows the words of it, and the results file and the history
// read the kind and the link's address from here, never from the cells.

#include "core/ResultsCsv.h"

namespace toolkit {
class TListView;
}

// The row's entry link as the check left it; all empty when none did.
core::EntryLinkCells EntryLinkOfRow(const toolkit::TListView& table, int row);

// Keeps `cells` with the row and shows its outcome and the link's text.
void SetEntryLinkOfRow(toolkit::TListView& table, int row, core::EntryLinkCells cells);

// Forgets what an earlier check left in the row.
void ClearEntryLinkOfRow(toolkit::TListView& table, int row);
