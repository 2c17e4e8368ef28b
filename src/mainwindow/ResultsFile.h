#pragma once
// The results table as the rows of a results file (core/ResultsCsv.h has the
// format, files/SafeFile.h writes it), for the window's save command.

#include "core/ResultsCsv.h"

#include <vector>

namespace toolkit {
class TListView;
}

// `row` of the table as shown, with the link of a "Jest" row and what the
// check of its entry page left in it.
core::ResultRow ResultRowOf(const toolkit::TListView& table, int row);

// The table's rows with the link of each "Jest" row. With checkedOnly, only
// the rows that a run has reported into (their time is set).
std::vector<core::ResultRow> ResultRowsOf(const toolkit::TListView& table, bool checkedOnly = false);
