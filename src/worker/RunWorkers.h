#pragma once
// The workers of a run: each one made ready, handed the run's exchange and
// entry page check, and counted until it ends. The window and the command
// line both start and stop their runs' workers here.

#include "worker/WatekSprawdzaj.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Run;

class RunWorkers {
public:
    explicit RunWorkers(Run& run) : m_run(run) { }

    MyWatek* LastWorker = nullptr;
    // Live workers only: an ended worker leaves the list before OnWorkerEnded.
    std::vector<MyWatek*> Workers;
    std::int32_t ActiveWorkerCount = 0;

    // The exchange every new worker runs.
    SearchStep Search = HttpSearchStep();
    // The check of found entries' pages that new workers run: none checks
    // nothing.
    EntryLinkStep CheckEntryLink;

    // Runs on the thread that owns the run once a worker has ended and left
    // the count.
    std::function<void(toolkit::TThread* worker)> OnWorkerEnded;

    // The pass of several domains that new workers claim from; none: they
    // claim the run's rows.
    DomainPass* Pass = nullptr;

    // Starts one more worker over the run's rows of its pass, searching for
    // `domain`. A worker that cannot be set up is deleted and the failure
    // raised.
    void Spawn(const std::string& domain);
    // Asks every live worker to end after its row in hand; the run notes
    // that it was stopped.
    void Stop();

private:
    void workerEnded(toolkit::TThread* worker);

    Run& m_run;
};
