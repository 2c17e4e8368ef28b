#include "RunComparison.h"

#include "core/EntryLink.h"
#include "core/Verdict.h"
#include "text/CodePage.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace core {
namespace {

bool isVerdict(std::string_view text)
{
    return text == VerdictText(Verdict::Found) || text == VerdictText(Verdict::Missing);
}

// What the comparison shows for a row: its verdict, or what it answered
// instead.
std::string shownOutcome(const ResultRow& row) { return isVerdict(row.verdict) ? row.verdict : row.status; }

enum class LinkState { Unknown, Followed, NotFollowed };

// Every outcome of a judged page, made by the judgement's own wording so
// that the two cannot drift apart.
std::vector<std::string> judgedOutcomes()
{
    std::vector<std::string> outcomes;
    const std::array kinds {EntryLinkKind::Followed, EntryLinkKind::NotFollowed, EntryLinkKind::ThroughRedirect,
                            EntryLinkKind::NoLink};
    const std::array notFollowedBy {NotFollowedBy::NoFollow, NotFollowedBy::Ugc, NotFollowedBy::Sponsored};
    for (const EntryLinkKind kind : kinds)
        for (const NotFollowedBy by : notFollowedBy)
            for (const bool noindex : {false, true}) {
                EntryLinkJudgement judgement;
                judgement.kind = kind;
                judgement.notFollowedBy = by;
                judgement.noindex = noindex;
                std::string outcome = EntryLinkOutcomeText(judgement);
                if (std::find(outcomes.begin(), outcomes.end(), outcome) == outcomes.end())
                    outcomes.push_back(std::move(outcome));
            }
    return outcomes;
}

LinkState linkState(std::string_view outcome)
{
    static const std::vector<std::string> judged = judgedOutcomes();
    if (outcome == kFollowedLinkText)
        return LinkState::Followed;
    if (std::find(judged.begin(), judged.end(), outcome) != judged.end())
        return LinkState::NotFollowed;
    return LinkState::Unknown;
}

} // namespace

ChangeKind CompareVerdicts(std::optional<std::string_view> before, std::string_view now)
{
    const bool foundNow = now == VerdictText(Verdict::Found);
    const bool missingNow = now == VerdictText(Verdict::Missing);
    if (!before)
        return foundNow ? ChangeKind::NewEntry : ChangeKind::None;
    const bool foundBefore = *before == VerdictText(Verdict::Found);
    const bool verdictBefore = isVerdict(*before);
    if (foundNow)
        return foundBefore ? ChangeKind::None : ChangeKind::NewEntry;
    if (missingNow) {
        if (foundBefore)
            return ChangeKind::LostEntry;
        return verdictBefore ? ChangeKind::None : ChangeKind::AnsweringAgain;
    }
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

ChangeKind CompareEntryLinks(std::string_view before, std::string_view now)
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
    std::unordered_map<std::string_view, Earlier> earlier;
    earlier.reserve(before.size());
    for (const ResultRow& row : before)
        earlier[row.address].rows.push_back(&row);

    std::vector<ChangedRow> changed;
    for (const ResultRow& row : now) {
        const ResultRow* previous = nullptr;
        if (const auto found = earlier.find(row.address); found != earlier.end()) {
            Earlier& rows = found->second;
            if (rows.taken < rows.rows.size())
                previous = rows.rows[rows.taken++];
        }
        const ChangeKind kind = CompareVerdicts(
            previous ? std::optional<std::string_view>(previous->verdict) : std::nullopt, row.verdict);
        if (kind != ChangeKind::None) {
            changed.push_back(
                {row.address, previous ? shownOutcome(*previous) : std::string(), shownOutcome(row), kind});
            continue;
        }
        const std::string_view found = VerdictText(Verdict::Found);
        if (!compareLinks || !previous || previous->verdict != found || row.verdict != found)
            continue;
        const ChangeKind linkKind = CompareEntryLinks(previous->entryLink.outcome, row.entryLink.outcome);
        if (linkKind != ChangeKind::None)
            changed.push_back({row.address, previous->entryLink.outcome, row.entryLink.outcome, linkKind});
    }
    return changed;
}

std::string ChangesCsv(const std::vector<ChangedRow>& rows)
{
    std::string out = CsvFileStart(kChangesCsvHeader);
    for (const ChangedRow& row : rows)
        AppendCsvLine(out, {text::Cp1250ToUtf8(row.address), text::Cp1250ToUtf8(row.before),
                            text::Cp1250ToUtf8(row.now), text::Cp1250ToUtf8(ChangeKindText(row.kind))});
    return out;
}

} // namespace core
