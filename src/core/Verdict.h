#pragma once
// Judging one directory's results page: does the directory list the domain?

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// The history keeps a verdict as its number: a kind is only ever appended.
enum class Verdict {
    None = 0, // nothing is written to the row
    Missing = 1, // "Nie": the directory answered that it has no data
    Found = 2, // "Jest": the first entry's link was accepted
};
inline constexpr int kLastVerdict = static_cast<int>(Verdict::Found);

struct PageEvaluation {
    bool isResultsPage = false; // only then do the counts get reported
    Verdict verdict = Verdict::None;
    // The accepted entry link, for Verdict::Found only; a link longer than
    // kLongestKeptLink is cut to it, with text::kCutMark after it.
    std::string link;
};

// The longest entry link that a row keeps for the results file. A page can
// carry a link of megabytes; kept whole, a run's rows would take gigabytes.
inline constexpr std::size_t kLongestKeptLink = std::size_t {8} * 1024;

// Decides everything the report needs from the page and the status line (or
// the error text of a failed exchange). Costly on large pages, and touches
// nothing shared, so it belongs on the worker thread.
PageEvaluation EvaluatePage(std::string_view pageText, std::string_view statusText);

// Longer than 10 bytes; and shorter than 150 bytes when it holds a line feed.
bool IsAcceptedLink(std::string_view link);

// "Nie", "Jest", and "" for Verdict::None.
std::string_view VerdictText(Verdict v);

// What the verdict's cell shows: VerdictText, or "---" for Verdict::None.
std::string_view VerdictCellText(Verdict v);

// A verdict's cell as words, as the history kept them before it kept the
// kind: "Jest" and "Nie" are verdicts, any other words none.
Verdict VerdictOfWords(std::string_view words);

} // namespace core
