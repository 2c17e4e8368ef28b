#pragma once
// What the check of a found entry's page ended with, kept as a kind and its
// suffixes from where it is decided (the judgement, the request, robots.txt)
// to where it is shown or written: the words are made only by
// EntryLinkOutcomeText, so rewording one needs no change to stored data.

#include <cstdint>
#include <string>

namespace core {

struct EntryLinkJudgement;

// The numbers are stored in the history: never renumber, only append.
enum class EntryOutcome : std::uint8_t {
    None = 0, // not checked: the cells stay empty
    Followed = 1, // "Link dofollow"
    NoFollow = 2, // "Link nofollow": the link's rel, or the page's robots rules
    Ugc = 3, // "Link ugc"
    Sponsored = 4, // "Link sponsored"
    ThroughRedirect = 5, // "Link przez przekierowanie"
    Hidden = 6, // "Link ukryty": only inside <noscript> or a hidden element
    NoLink = 7, // "Brak linku"
    OutsideDirectory = 8, // "Strona wpisu poza katalogiem": nothing was sent there
    PageFailed = 9, // "Strona wpisu: " and the status line or failure text
};
inline constexpr std::uint8_t kLastEntryOutcome = 9;

// Suffixes after a judged page's outcome, in this order; also stored.
enum EntryOutcomeFlag : std::uint8_t {
    kNoindexFlag = 1, // ", noindex"
    kOtherCanonicalFlag = 2, // ", inny adres kanoniczny"
    kBlockedByRobotsFlag = 4, // ", zablokowana w robots.txt"
};
inline constexpr std::uint8_t kAllEntryOutcomeFlags = 7;

struct EntryLinkOutcome {
    EntryOutcome kind = EntryOutcome::None;
    std::uint8_t flags = 0; // EntryOutcomeFlag bits; judged pages only
    // PageFailed: the final answer's status line or the failure text,
    // Windows-1250, as it came.
    std::string failure;

    bool operator==(const EntryLinkOutcome&) const = default;
};

// The kind and suffixes of a judged page.
EntryLinkOutcome OutcomeOfJudgement(const EntryLinkJudgement& judgement);

// The words of the table, the results file, the report: empty for None.
std::string EntryLinkOutcomeText(const EntryLinkOutcome& outcome);

// "Link dofollow" without a suffix: the one outcome worth what an entry is
// for. Every other judged page's outcome is a link that does not count.
bool IsFollowedLink(const EntryLinkOutcome& outcome);
// Whether the page was judged (a link's kind, whatever its suffixes), as
// against not checked, not loaded or off the directory.
bool IsJudgedPage(const EntryLinkOutcome& outcome);

} // namespace core
