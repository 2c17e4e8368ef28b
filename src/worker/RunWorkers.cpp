// Starting, counting and stopping a run's workers.
#include "RunWorkers.h"

#include "run/DomainPass.h"
#include "run/Run.h"

#include <algorithm>
#include <memory>

void RunWorkers::Spawn(const std::string& domain)
{
    // Until it runs, the worker is this step's: one that cannot be set up is
    // deleted, where a suspended one would keep its system thread and hold
    // up every end of the program.
    auto worker = std::make_unique<MyWatek>(true);
    worker->Domain = domain;
    worker->CheckRun = &m_run;
    worker->OnTerminate = [this](toolkit::TThread* sender) { workerEnded(sender); };
    worker->RunRows = m_run.Ledger().PassRows();
    worker->Search = Search;
    worker->CheckEntryLink = CheckEntryLink;
    worker->Pass = Pass;
    worker->Resume();
    // From here on it deletes itself when it ends.
    LastWorker = worker.release();
    Workers.push_back(LastWorker);
    ++ActiveWorkerCount;
}

void RunWorkers::workerEnded(toolkit::TThread* worker)
{
    --ActiveWorkerCount;
    std::erase(Workers, worker);
    if (OnWorkerEnded)
        OnWorkerEnded(worker);
}

void RunWorkers::Stop()
{
    if (!Workers.empty())
        m_run.Ledger().NoteStopped();
    for (MyWatek* worker : Workers)
        worker->Terminate();
    Workers.clear();
    // A worker that waits for a host wakes to see its end.
    if (Pass != nullptr)
        Pass->WakeForGood();
}
