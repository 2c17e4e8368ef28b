#include "Verdict.h"

#include "core/EntrySearch.h"
#include "core/ResultColumns.h"
#include "text/Text.h"

namespace core {

PageEvaluation EvaluatePage(std::string_view pageText, std::string_view statusText)
{
    PageEvaluation result;
    if (!text::Contains(pageText, "Wyniki wyszukiwania") || !text::Contains(statusText, "200"))
        return result;
    result.isResultsPage = true;
    if (text::Contains(pageText, "brak danych")) {
        result.verdict = Verdict::Missing;
        return result;
    }
    if (auto link = FindFirstEntryLink(pageText); link && IsAcceptedLink(*link)) {
        result.verdict = Verdict::Found;
        // Accepted on its whole length, kept cut.
        result.link = link->size() > kLongestKeptLink ? text::CutForDisplay(*link, kLongestKeptLink) : std::move(*link);
    }
    return result;
}

bool IsAcceptedLink(std::string_view link)
{
    // A link that swallowed a line break ran past its own heading into later
    // markup; only a short one is still taken as a link.
    if (link.find('\n') != std::string_view::npos)
        return link.size() > 10 && link.size() < 150;
    return link.size() > 10;
}

std::string_view VerdictText(Verdict v)
{
    switch (v) {
    case Verdict::Missing:
        return "Nie";
    case Verdict::Found:
        return "Jest";
    case Verdict::None:
        break;
    }
    return "";
}

std::string_view VerdictCellText(Verdict v) { return v == Verdict::None ? kNotCheckedText : VerdictText(v); }

Verdict VerdictOfWords(std::string_view words)
{
    for (const Verdict v : {Verdict::Missing, Verdict::Found})
        if (words == VerdictText(v))
            return v;
    return Verdict::None;
}

} // namespace core
