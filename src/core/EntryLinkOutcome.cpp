/*
 * Turns a page judgement into a compact outcome, a kind plus flag bits, and turns that outcome
 * into Polish words. OutcomeOfJudgement fills the kind and two of the flags; the text and the two
 * predicates then work from the outcome alone. Nothing here keeps state, so the calls depend only
 * on their arguments.
 */
#include "EntryLinkOutcome.h"

#include "core/EntryLink.h"

namespace core {
namespace {

// None gives NoFollow too, so a NotFollowed judgement without a recorded token still gets a valid
// kind.
EntryOutcome notFollowedKind(NotFollowedBy by)
{
    switch (by) {
    case NotFollowedBy::Ugc:
        return EntryOutcome::Ugc;
    case NotFollowedBy::Sponsored:
        return EntryOutcome::Sponsored;
    case NotFollowedBy::NoFollow:
    case NotFollowedBy::None:
        break;
    }
    return EntryOutcome::NoFollow;
}

EntryOutcome kindOf(const EntryLinkJudgement& judgement)
{
    switch (judgement.kind) {
    case EntryLinkKind::Followed:
        return EntryOutcome::Followed;
    case EntryLinkKind::NotFollowed:
        return notFollowedKind(judgement.notFollowedBy);
    case EntryLinkKind::ThroughRedirect:
        return EntryOutcome::ThroughRedirect;
    case EntryLinkKind::Hidden:
        return EntryOutcome::Hidden;
    case EntryLinkKind::NoLink:
        break;
    }
    return EntryOutcome::NoLink;
}

const char* kindText(EntryOutcome kind)
{
    switch (kind) {
    case EntryOutcome::None:
        return "";
    case EntryOutcome::Followed:
        return "Link dofollow";
    case EntryOutcome::NoFollow:
        return "Link nofollow";
    case EntryOutcome::Ugc:
        return "Link ugc";
    case EntryOutcome::Sponsored:
        return "Link sponsored";
    case EntryOutcome::ThroughRedirect:
        return "Link przez przekierowanie";
    case EntryOutcome::Hidden:
        return "Link ukryty";
    case EntryOutcome::NoLink:
        return "Brak linku";
    case EntryOutcome::OutsideDirectory:
        return "Strona wpisu poza katalogiem";
    case EntryOutcome::PageFailed:
        return "Strona wpisu: ";
    }
    // Reached only by a value outside the enumerators, which then shows as empty text.
    return "";
}

} // namespace

EntryLinkOutcome OutcomeOfJudgement(const EntryLinkJudgement& judgement)
{
    EntryLinkOutcome outcome;
    outcome.kind = kindOf(judgement);
    if (judgement.noindex)
        outcome.flags |= kNoindexFlag;
    if (judgement.otherCanonical)
        outcome.flags |= kOtherCanonicalFlag;
    // The judgement knows nothing of robots.txt, so kBlockedByRobotsFlag is never set here.
    return outcome;
}

std::string EntryLinkOutcomeText(const EntryLinkOutcome& outcome)
{
    std::string words = kindText(outcome.kind);
    if (outcome.kind == EntryOutcome::PageFailed)
        return words + outcome.failure;
    if (!IsJudgedPage(outcome))
        return words;
    // Flags 5 on Followed give "Link dofollow, noindex, zablokowana w robots.txt".
    if ((outcome.flags & kNoindexFlag) != 0)
        words += ", noindex";
    if ((outcome.flags & kOtherCanonicalFlag) != 0)
        words += ", inny adres kanoniczny";
    if ((outcome.flags & kBlockedByRobotsFlag) != 0)
        words += ", zablokowana w robots.txt";
    return words;
}

bool IsFollowedLink(const EntryLinkOutcome& outcome)
{
    return outcome.kind == EntryOutcome::Followed && outcome.flags == 0;
}

bool IsJudgedPage(const EntryLinkOutcome& outcome)
{
    // Relies on the judged kinds being numbered 1 to 7 without a gap; one appended after
    // PageFailed would fall outside this range.
    return outcome.kind >= EntryOutcome::Followed && outcome.kind <= EntryOutcome::NoLink;
}

} // namespace core
