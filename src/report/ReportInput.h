#pragma once
// What a run's report shows: the run, the one before it and the counts of
// the last runs for the chart. Texts are Windows-1250, like the table's.

#include "history/HistoryDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// The most runs the chart shows: a year of monthly checks.
inline constexpr int kMostChartPoints = 12;

// One run's counts, as the chart draws them.
struct ChartPoint {
    std::int64_t endedAt = 0; // milliseconds since 1970-01-01 UTC
    int found = 0; // "Jest"
    int missing = 0; // "Nie"
    int withoutVerdict = 0;
    std::optional<int> followedLinks; // entries whose link counts; none when the run did not check them
};

struct ReportInput {
    history::RunRecord run;
    // The run before it: none for a domain's first run, and when the report
    // is made without the history.
    std::optional<history::RunRecord> previous;
    // Oldest first, the run itself last; empty: no chart.
    std::vector<ChartPoint> chart;
    std::string version; // the program's, for the footer
};

ChartPoint PointOf(const history::RunRecord& run);

// The report of the run `runId` of the domain, or of its latest run without
// one: the run before it and up to kMostChartPoints runs for the chart come
// from the file. None when the file holds no such run. Raises what the
// history raises.
std::optional<ReportInput> ReportInputFromHistory(history::HistoryDatabase& history, std::string_view domain,
                                                  std::optional<std::int64_t> runId = std::nullopt);

// The report of a run that is not in the history: no run before it, no
// chart.
ReportInput ReportInputOfRun(history::RunRecord run);

} // namespace report
