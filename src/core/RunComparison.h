#pragma once
// What changed for a domain between two runs: directory by directory, the
// earlier run's outcome against the later one's. Texts are Windows-1250, like
// the table's cells.

#include "core/ResultsCsv.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class ChangeKind {
    None, // nothing worth telling: not listed
    NewEntry, // "Jest" now; before "Nie", no verdict, or not in the run
    LostEntry, // "Jest" before, "Nie" now
    StoppedAnswering, // a verdict before, none now
    AnsweringAgain, // no verdict before, "Nie" now
};

// The kind of change from a row's verdict before (nothing when the directory
// was not in the earlier run) to its verdict now. A verdict is "Jest" or
// "Nie"; any other text of the "Status " column is no verdict.
ChangeKind CompareVerdicts(std::optional<std::string_view> before, std::string_view now);

// "Nowy wpis", "Utracony wpis", "Przestał odpowiadać", "Znowu odpowiada"
// (Windows-1250), and "" for ChangeKind::None.
std::string_view ChangeKindText(ChangeKind kind);

struct ChangedRow {
    std::string address;
    std::string before; // "Jest", "Nie" or the row's status text; "" when not in the earlier run
    std::string now;
    ChangeKind kind = ChangeKind::None;
};

// The changed directories of `now`, in its order. Addresses are compared as
// the table holds them; an address that a list holds twice pairs its first
// row now with its first row before, its second with its second, and so on.
std::vector<ChangedRow> CompareRuns(const std::vector<ResultRow>& before, const std::vector<ResultRow>& now);

inline constexpr std::string_view kChangesCsvHeader = "Sprawdzany adres;Poprzednio;Teraz;Zmiana";

// The changes as a CSV file with the results file's rules.
std::string ChangesCsv(const std::vector<ChangedRow>& rows);

} // namespace core
