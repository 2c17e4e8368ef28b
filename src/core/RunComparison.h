#pragma once
// What changed for a domain between two runs: directory by directory, the
// earlier run's outcome against the later one's. Texts are Windows-1250, like
// the table's cells.

#include "core/ResultsCsv.h"
#include "core/Verdict.h"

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
    // "Jest" in both runs, and both checked the entry's page:
    LinkLost, // a followed link before; now a judged page without one
    LinkNew, // a judged page without a followed link before; one now
};

// The kind of change from a row's verdict before (nothing when the directory
// was not in the earlier run) to its verdict now.
ChangeKind CompareVerdicts(std::optional<Verdict> before, Verdict now);

// "Nowy wpis", "Utracony wpis", "Przestał odpowiadać", "Znowu odpowiada",
// "Utracony link", "Nowy link" (Windows-1250), and "" for ChangeKind::None.
std::string_view ChangeKindText(ChangeKind kind);

// The kind of change of a found entry's link, from the outcome of its page's
// check before to the one now (EntryLinkCells::outcome). Only a followed
// link (IsFollowedLink: "Link dofollow" with no suffix) counts as one; any
// other judged page is one without it, whatever its suffixes say. An outcome
// of no judgement (a page that failed, one off the directory, a row never
// checked) tells nothing: ChangeKind::None.
ChangeKind CompareEntryLinks(const EntryLinkOutcome& before, const EntryLinkOutcome& now);

struct ChangedRow {
    std::string address;
    // "Jest", "Nie" or the row's status text; "" when not in the earlier
    // run; for LinkLost and LinkNew the outcomes of the entry page's check.
    std::string before;
    std::string now;
    ChangeKind kind = ChangeKind::None;
};

// The changed directories of `now`, in its order. Addresses are compared as
// the table holds them; an address that a list holds twice pairs its first
// row now with its first row before, its second with its second, and so on.
// compareLinks when both runs checked the pages of found entries: a row
// found in both then tells a change of its link.
std::vector<ChangedRow> CompareRuns(const std::vector<ResultRow>& before, const std::vector<ResultRow>& now,
                                    bool compareLinks = false);

inline constexpr std::string_view kChangesCsvHeader = "Sprawdzany adres;Poprzednio;Teraz;Zmiana";

// The changes as a CSV file with the results file's rules.
std::string ChangesCsv(const std::vector<ChangedRow>& rows);

} // namespace core
