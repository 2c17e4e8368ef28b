// The rules of a run's bookkeeping: when a run begins afresh,
// what its record holds, and which rows a re-check goes over.
#include "RunLedger.h"

#include <QDateTime>
#include <QUuid>
#include <algorithm>

namespace {

std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

void RunLedger::Begin(const RunStart& start, std::shared_ptr<const std::vector<std::int32_t>> rows, bool recheck,
                      bool runGoesOn)
{
    m_passRows = std::move(rows);
    if (runGoesOn)
        return; // Start over a run still going: the same run goes on
    const bool sameRun
        = recheck && !m_run.key.empty() && m_run.domain == start.domain && m_generation == start.generation;
    if (sameRun)
        return;
    m_run = {};
    m_run.key = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    m_run.domain = start.domain;
    m_run.startedAt = nowMs();
    m_run.workers = start.workers;
    m_run.https = start.https;
    m_run.verifiedLinks = start.verifyLinks;
    m_run.listFile = start.listFile;
    m_generation = start.generation;
    m_outcomes.assign(static_cast<std::size_t>(start.rowCount), std::nullopt);
}

void RunLedger::NoteOutcome(std::int32_t row, core::Verdict verdict)
{
    if (static_cast<std::size_t>(row) < m_outcomes.size())
        m_outcomes[static_cast<std::size_t>(row)] = verdict;
}

void RunLedger::NoteEnded() { m_run.endedAt = nowMs(); }

history::RunRecord RunLedger::CurrentRun(const Table& table) const
{
    history::RunRecord run = m_run;
    if (!ofThisList(table))
        return run; // the run's rows went with its list
    const int rowCount = std::min(table.rowCount, static_cast<int>(m_outcomes.size()));
    run.rows.reserve(static_cast<std::size_t>(
        std::count_if(m_outcomes.begin(), m_outcomes.end(), [](const auto& outcome) { return outcome.has_value(); })));
    for (int row = 0; row < rowCount; ++row) {
        const std::optional<core::Verdict>& outcome = m_outcomes[static_cast<std::size_t>(row)];
        if (!outcome)
            continue;
        core::ResultRow shown = table.shownRow(row);
        // The row's own verdict of this run: a row that got none may still
        // show the verdict, and keep the link, of an earlier run.
        shown.verdict = *outcome;
        if (*outcome != core::Verdict::Found)
            shown.link.clear();
        // A check of an earlier run may still show in the row.
        if (*outcome != core::Verdict::Found || !m_run.verifiedLinks)
            shown.entryLink = {};
        run.rows.push_back(std::move(shown));
    }
    return run;
}

std::vector<std::int32_t> RunLedger::RowsWithoutVerdict(const Table& table) const
{
    const bool runOfThisList = ofThisList(table);
    std::vector<std::int32_t> rows;
    for (int row = 0; row < table.rowCount; ++row) {
        const auto index = static_cast<std::size_t>(row);
        if (runOfThisList && index < m_outcomes.size() && m_outcomes[index]) {
            if (*m_outcomes[index] == core::Verdict::None)
                rows.push_back(row);
            continue;
        }
        if (table.shownVerdict(row) == core::Verdict::None)
            rows.push_back(row);
    }
    return rows;
}
