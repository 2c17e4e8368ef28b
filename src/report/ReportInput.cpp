/*
 * Turns stored runs into the data a report is drawn from. ReportInputFromHistory finds the wanted
 * run in a list ordered latest first, reduces it and the older runs to chart points through
 * PointOf, then moves the run and its predecessor into the result. ReportInputOfRun fills in just
 * the run and the version.
 */
#include "ReportInput.h"

#include "core/BuildInfo.h"
#include "core/EntryLinkOutcome.h"
#include "core/Verdict.h"

#include <algorithm>
#include <limits>

namespace report {

ChartPoint PointOf(const history::RunRecord& run)
{
    ChartPoint point;
    point.endedAt = run.endedAt;
    int followed = 0;
    for (const core::ResultRow& row : run.rows) {
        if (row.verdict == core::Verdict::Found)
            ++point.found;
        else if (row.verdict == core::Verdict::Missing)
            ++point.missing;
        else
            ++point.withoutVerdict;
        // Counted apart from the verdict, so a row adds to one of the three counts above and may
        // add to this one too.
        if (core::IsFollowedLink(row.entryLink.outcome))
            ++followed;
    }
    // Left absent instead of 0, so that links not checked differ from links checked with none that
    // counts.
    if (run.verifiedLinks)
        point.followedLinks = followed;
    return point;
}

std::optional<ReportInput> ReportInputFromHistory(history::HistoryDatabase& history, std::string_view domain,
                                                  std::optional<std::int64_t> runId)
{
    // Latest first; `first` is the run reported on.
    std::vector<history::RunRecord> runs;
    std::size_t first = 0;
    if (!runId) {
        runs = history.LatestRuns(domain, kMostChartPoints);
    } else {
        // Where the run stands among the domain's runs, read without rows;
        // then the rows of it and of the runs before it.
        const std::vector<history::RunRecord> all
            = history.LatestRuns(domain, std::numeric_limits<int>::max(), {}, false);
        const auto found
            = std::find_if(all.begin(), all.end(), [&](const history::RunRecord& r) { return r.id == *runId; });
        if (found == all.end())
            return std::nullopt;
        first = static_cast<std::size_t>(found - all.begin());
        // A run at index 3 needs 3 + 12 = 15 runs read, so that indexes 3 to 14 can fill the
        // chart.
        runs = history.LatestRuns(domain, static_cast<int>(first) + kMostChartPoints);
        // A run recorded in between moves it; the id says which it is.
        const auto again
            = std::find_if(runs.begin(), runs.end(), [&](const history::RunRecord& r) { return r.id == *runId; });
        // Newer runs can push it past the limit of this second read. One new run just moves it
        // from index 3 to 4, which leaves 11 points for the chart.
        if (again == runs.end())
            return std::nullopt;
        first = static_cast<std::size_t>(again - runs.begin());
    }
    // Reached without a run id when the domain has no runs.
    if (first >= runs.size())
        return std::nullopt;

    ReportInput input;
    input.version = buildinfo::Version;
    const std::size_t last = std::min(runs.size(), first + kMostChartPoints);
    // Walks from the oldest run kept back to `first`, which gives the chart its oldest-first
    // order. It must come before the moves below, since PointOf still reads the rows of those
    // runs.
    for (std::size_t i = last; i-- > first;)
        input.chart.push_back(PointOf(runs[i]));
    if (first + 1 < runs.size())
        input.previous = std::move(runs[first + 1]);
    input.run = std::move(runs[first]);
    return input;
}

ReportInput ReportInputOfRun(history::RunRecord run)
{
    ReportInput input;
    input.version = buildinfo::Version;
    input.run = std::move(run);
    return input;
}

} // namespace report
