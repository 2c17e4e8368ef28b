#pragma once
// The worker: claims rows of a run one at a time, asks each row's directory
// for the domain, and reports the outcome into the run's row.

#include "core/ExchangeStatus.h"
#include "core/Verdict.h"
#include "run/HostScheduler.h"
#include "toolkit/Thread.h"
#include "worker/EntryLinkStep.h"
#include "worker/SearchStep.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DomainPass;
class Run;

class MyWatek : public toolkit::TThread {
public:
    explicit MyWatek(bool CreateSuspended);
    ~MyWatek() override;

    std::string PageText;
    std::string StatusText;
    core::ExchangeStatus Status; // what StatusText stands for
    std::string Address;
    // Milliseconds of a monotonic clock, held exactly, so that an elapsed
    // time is never rounded nor negative.
    std::int64_t StartTicks = 0;
    std::int64_t EndTicks = 0;
    std::int32_t ClaimedIndex = 0;
    // The run whose rows this worker claims and reports into, through
    // Synchronize only: its cursor, its counts and its count of Starts (a
    // row claimed before the latest Start belongs to an earlier run, whose
    // report is dropped).
    Run* CheckRun = nullptr;
    std::int32_t RowIndex = 0;
    std::string Domain;

    // The rows of the run, by index into its list, when it is not the whole
    // list (a re-check of failed rows): the shared cursor then counts
    // through this list rather than through the run's.
    std::shared_ptr<const std::vector<std::int32_t>> RunRows;

    // A pass of several domains that this worker claims its pairs from:
    // each claim names the run and the domain. None: the worker goes
    // through CheckRun's rows by its cursor, as a run of one domain does.
    DomainPass* Pass = nullptr;

    SearchStep Search = HttpSearchStep();
    // The check of a found entry's page, after its row got "Jest"; none
    // (the default) checks nothing and sends nothing more.
    EntryLinkStep CheckEntryLink;
    // The verdict that the last report wrote into its row: Verdict::None
    // when it wrote none (the row may still show one of an earlier run).
    core::Verdict ReportedVerdict() const
    {
        return m_evaluation.isResultsPage ? m_evaluation.verdict : core::Verdict::None;
    }

    static std::int64_t MillisecondTicks();

    // Makes the system threads of `count` workers ready ahead of a Start
    // (a count of 0 or less lets them go), so that creating the workers
    // costs the UI thread no thread creation.
    static void PrepareThreads(int count);

protected:
    void Execute() override;

private:
    [[nodiscard]] bool ClaimNextRow();
    void claimRow(std::int32_t row);
    // The loop of a worker in a pass of several domains.
    void executePass();
    void claimPair(const HostScheduler::Pair& pair);
    // The pair's exchange ended: reported, or put back to be asked again.
    void finishPair(bool entryPage);
    void SearchExchange();
    void ReportResult();
    // Whether the row in hand goes on to its entry page: a "Jest" of a
    // worker that checks entry pages.
    bool goesToEntryPage() const;
    // Reports the verdict; true when the row is still this run's and in
    // the table, so that its entry page is still worth a request.
    bool reportVerdictBeforeEntryPage();
    void entryPageExchange();
    void reportEntryLink();
    void reportVerdict(bool rowThere);
    // The row of the claim still stands where it stood: a result for a row
    // of a list that has since been replaced goes into no row.
    bool ClaimedRowStillThere() const;
    // No Start has come since the claim.
    bool ClaimedInThisRun() const;

    core::PageEvaluation m_evaluation;
    std::string m_pageAddress;
    std::shared_ptr<net::HostPins> m_pins;
    core::EntryLinkCells m_entryLink;
    std::uint64_t m_claimGeneration = 0;
    std::uint64_t m_claimRun = 0;
    HostScheduler::Pair m_pair;
    std::optional<std::chrono::seconds> m_retryAfter;
};
