/*
 * Compares two runs' result rows and renders the differences as CSV. CompareRuns pairs each later
 * row with an earlier row of the same address, asks CompareVerdicts about the pair, and turns to
 * CompareEntryLinks only when the verdicts tell no change and both are Found. ChangesCsv then
 * writes the resulting rows with their kinds in words. Nothing is shared between calls.
 */
#include "RunComparison.h"

#include "core/Verdict.h"
#include "text/CodePage.h"

#include <unordered_map>

namespace core {
namespace {

// What the comparison shows for a row: its verdict, or what it answered
// instead.
std::string shownOutcome(const ResultRow& row)
{
    return row.verdict != Verdict::None ? std::string(VerdictText(row.verdict)) : row.status;
}

enum class LinkState { Unknown, Followed, NotFollowed };

LinkState linkState(const EntryLinkOutcome& outcome)
{
    // IsJudgedPage is asked only once the link is known not to be followed, so its yes means
    // NotFollowed. Unknown matches neither pair in CompareEntryLinks and so yields no change.
    if (IsFollowedLink(outcome))
        return LinkState::Followed;
    return IsJudgedPage(outcome) ? LinkState::NotFollowed : LinkState::Unknown;
}

} // namespace

ChangeKind CompareVerdicts(std::optional<Verdict> before, Verdict now)
{
    const bool foundNow = now == Verdict::Found;
    const bool missingNow = now == Verdict::Missing;
    // A directory absent before differs from one present with Verdict::None: with Missing now, the
    // first gives None, the second AnsweringAgain.
    if (!before)
        return foundNow ? ChangeKind::NewEntry : ChangeKind::None;
    const bool foundBefore = *before == Verdict::Found;
    const bool verdictBefore = *before != Verdict::None;
    if (foundNow)
        return foundBefore ? ChangeKind::None : ChangeKind::NewEntry;
    if (missingNow) {
        if (foundBefore)
            return ChangeKind::LostEntry;
        return verdictBefore ? ChangeKind::None : ChangeKind::AnsweringAgain;
    }
    // Whatever is neither Found nor Missing now ends here, so a kind appended to Verdict would
    // count as no answer until it is handled above.
    return verdictBefore ? ChangeKind::StoppedAnswering : ChangeKind::None;
}

std::string_view ChangeKindText(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::NewEntry:
        return "Nowy wpis";
    case ChangeKind::LostEntry:
        return "Utracony wpis";
    case ChangeKind::StoppedAnswering:
        return "Przesta\xB3 odpowiada\xE6"; // "Przestał odpowiadać"
    case ChangeKind::AnsweringAgain:
        return "Znowu odpowiada";
    case ChangeKind::LinkLost:
        return "Utracony link";
    case ChangeKind::LinkNew:
        return "Nowy link";
    case ChangeKind::None:
        break;
    }
    return "";
}

ChangeKind CompareEntryLinks(const EntryLinkOutcome& before, const EntryLinkOutcome& now)
{
    const LinkState was = linkState(before);
    const LinkState is = linkState(now);
    if (was == LinkState::Followed && is == LinkState::NotFollowed)
        return ChangeKind::LinkLost;
    if (was == LinkState::NotFollowed && is == LinkState::Followed)
        return ChangeKind::LinkNew;
    return ChangeKind::None;
}

std::vector<ChangedRow> CompareRuns(const std::vector<ResultRow>& before, const std::vector<ResultRow>& now,
                                    bool compareLinks)
{
    // Each address's rows before, in order, and how many of them a row now
    // has already taken.
    struct Earlier {
        std::vector<const ResultRow*> rows;
        std::size_t taken = 0;
    };
    // Keys and row pointers refer into `before`, which must stay unchanged while this map is in
    // use.
    std::unordered_map<std::string_view, Earlier> earlier;
    earlier.reserve(before.size());
    for (const ResultRow& row : before)
        earlier[row.address].rows.push_back(&row);

    std::vector<ChangedRow> changed;
    for (const ResultRow& row : now) {
        const ResultRow* previous = nullptr;
        if (const auto found = earlier.find(row.address); found != earlier.end()) {
            Earlier& rows = found->second;
            // With an address once before and twice now, the first row takes the earlier one; the
            // second meets taken 1 against size 1, keeps previous null and is judged as new.
            if (rows.taken < rows.rows.size())
                previous = rows.rows[rows.taken++];
        }
        const ChangeKind kind
            = CompareVerdicts(previous ? std::optional<Verdict>(previous->verdict) : std::nullopt, row.verdict);
        if (kind != ChangeKind::None) {
            changed.push_back(
                {row.address, previous ? shownOutcome(*previous) : std::string(), shownOutcome(row), kind});
            // A row gives at most one change, the verdict's going first.
            continue;
        }
        if (!compareLinks || !previous || previous->verdict != Verdict::Found || row.verdict != Verdict::Found)
            continue;
        const ChangeKind linkKind = CompareEntryLinks(previous->entryLink.outcome, row.entryLink.outcome);
        if (linkKind != ChangeKind::None)
            changed.push_back({row.address, EntryLinkOutcomeText(previous->entryLink.outcome),
                               EntryLinkOutcomeText(row.entryLink.outcome), linkKind});
    }
    return changed;
}

std::string ChangesCsv(const std::vector<ChangedRow>& rows)
{
    std::string out = CsvFileStart(kChangesCsvHeader);
    // Cells are converted from Windows-1250 one by one, in the order of the header's columns; the
    // header is plain ASCII and needs no conversion.
    for (const ChangedRow& row : rows)
        AppendCsvLine(out, {text::Cp1250ToUtf8(row.address), text::Cp1250ToUtf8(row.before),
                            text::Cp1250ToUtf8(row.now), text::Cp1250ToUtf8(ChangeKindText(row.kind))});
    return out;
}

} // namespace core
