#pragma once
// Judging one directory's results page: does the directory list the domain?

#include <string>
#include <string_view>

namespace core {

enum class Verdict {
    None,    // nothing is written to the row
    Missing, // "Nie": the directory answered that it has no data
    Found,   // "Jest": the first entry's link was accepted
};

struct PageEvaluation {
    bool isResultsPage = false; // only then do the counts get reported
    Verdict verdict = Verdict::None;
    std::string link; // the accepted entry link, for Verdict::Found only
};

// Decides everything the report needs from the page and the status line (or
// the error text of a failed exchange). Costly on large pages, and touches
// nothing shared, so it belongs on the worker thread.
PageEvaluation EvaluatePage(std::string_view pageText, std::string_view statusText);

// Longer than 10 bytes; and shorter than 150 bytes when it holds a line feed.
bool IsAcceptedLink(std::string_view link);

// "Nie", "Jest", and "" for Verdict::None.
std::string_view VerdictText(Verdict v);

} // namespace core
