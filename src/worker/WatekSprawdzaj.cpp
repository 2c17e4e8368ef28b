#include "WatekSprawdzaj.h"

#include "core/ElapsedTime.h"
#include "core/EntryLink.h"
#include "net/Failures.h"
#include "run/DomainPass.h"
#include "run/Run.h"
#include "text/StrToInt.h"
#include "toolkit/QtText.h"

#include <QLocale>
#include <chrono>

// Workers mostly wait on the network; when they do compete for the
// processor, the window comes first.
MyWatek::MyWatek(bool CreateSuspended) : TThread(TThreadPriority::Lower)
{
    FreeOnTerminate = true;
    if (!CreateSuspended)
        Resume();
}

MyWatek::~MyWatek() = default;

void MyWatek::PrepareThreads(int count) { toolkit::SystemThreads::KeepReady(TThreadPriority::Lower, count); }

std::int64_t MyWatek::MillisecondTicks()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void MyWatek::Execute()
{
    if (Pass != nullptr) {
        executePass();
        return;
    }
    if (Terminated() || CheckRun->RowCountAnyThread() <= ClaimedIndex)
        return;
    bool claimed = false;
    Synchronize([&] { claimed = ClaimNextRow(); });
    while (claimed) {
        SearchExchange();
        // The report and the next claim share one trip to the UI thread:
        // with hundreds of workers every trip waits behind the others' in
        // the UI queue, and that wait is lost network time for the worker.
        // Both checks are the same ones made before a claim of its own.
        // A found entry's page comes between them: the row shows its "Jest"
        // and its time while the page loads, as any row in hand does.
        const bool entryPage = goesToEntryPage();
        if (entryPage) {
            bool current = false;
            Synchronize([&] { current = reportVerdictBeforeEntryPage(); });
            // A run since started over, or a list since replaced, asks
            // nothing more of this row's directory.
            if (current)
                entryPageExchange();
        }
        Synchronize([&] {
            if (entryPage)
                reportEntryLink();
            else
                ReportResult();
            claimed = !Terminated() && CheckRun->RowCount() > ClaimedIndex && ClaimNextRow();
        });
    }
}

bool MyWatek::ClaimNextRow()
{
    ClaimedIndex = text::StrToInt(CheckRun->CursorText());
    ++ClaimedIndex;
    CheckRun->SetCursorText(std::to_string(ClaimedIndex));
    std::int32_t row = ClaimedIndex;
    if (RunRows)
        row = ClaimedIndex < static_cast<std::int32_t>(RunRows->size()) ? (*RunRows)[ClaimedIndex] : -1;
    if (row < 0 || row >= CheckRun->RowCount())
        return false;
    claimRow(row);
    return true;
}

void MyWatek::claimRow(std::int32_t row)
{
    Address = CheckRun->Row(row).address;
    CheckRun->SetStatus(row, "Start...");
    RowIndex = row;
    m_claimGeneration = CheckRun->Generation();
    m_claimRun = CheckRun->StartCount();
    StartTicks = MillisecondTicks();
}

void MyWatek::executePass()
{
    while (!Terminated()) {
        HostScheduler::HandOut handOut;
        std::uint64_t changes = 0;
        Synchronize([&] {
            handOut = Pass->Next(changes);
            if (handOut.step == HostScheduler::Step::Ask)
                claimPair(handOut.pair);
        });
        if (handOut.step == HostScheduler::Step::Done)
            return;
        if (handOut.step != HostScheduler::Step::Ask) {
            // Nothing ready: sleeps until a host's interval is over, or an
            // exchange ends and may have made one ready.
            const bool timed = handOut.step == HostScheduler::Step::WaitUntil;
            Pass->Wait(changes, timed ? handOut.until : DomainPass::Clock::time_point::max());
            continue;
        }
        SearchExchange();
        // A pair that goes back to be asked again checks no entry page.
        const bool entryPage = goesToEntryPage() && !m_retryAfter;
        if (entryPage) {
            bool current = false;
            Synchronize([&] { current = reportVerdictBeforeEntryPage(); });
            if (current)
                entryPageExchange();
        }
        Synchronize([&] { finishPair(entryPage); });
    }
}

void MyWatek::claimPair(const HostScheduler::Pair& pair)
{
    m_pair = pair;
    CheckRun = &Pass->RunOf(static_cast<std::size_t>(pair.domain));
    Domain = Pass->DomainOf(static_cast<std::size_t>(pair.domain));
    claimRow(pair.directory);
}

void MyWatek::finishPair(bool entryPage)
{
    if (Pass->Finish(m_pair, m_retryAfter))
        return;
    if (entryPage)
        reportEntryLink();
    else
        ReportResult();
}

void MyWatek::SearchExchange()
{
    PageText.clear();
    StatusText.clear();
    Status = {};
    m_pageAddress.clear();
    m_pins.reset();
    m_entryLink = {};
    m_retryAfter.reset();
    std::shared_ptr<const net::BodyCharge> pageCharge;
    try {
        ExchangeResult result = Search(Address, Domain);
        PageText = std::move(result.PageText);
        StatusText = std::move(result.StatusText);
        Status = result.Status;
        m_pageAddress = std::move(result.PageAddress);
        pageCharge = std::move(result.PageCharge);
        m_pins = std::move(result.Pins);
        m_retryAfter = result.RetryAfter;
    } catch (...) {
        // A step that breaks its promise not to throw still leaves the row
        // a text, worded like every other failure of an exchange.
        net::Failure failure = net::CurrentFailure();
        StatusText = std::move(failure.text);
        Status = failure.status;
    }
    // Judged here, off the UI thread: the page does not change before the
    // report, which then only applies the outcome.
    try {
        m_evaluation = core::EvaluatePage(PageText, StatusText);
    } catch (...) {
        m_evaluation = {};
    }
    // Judged: the page's memory goes back now, and its charge with it, not
    // when the next row's exchange, however slow, replaces it. Swapped, not
    // assigned: assigning an empty string keeps the old buffer.
    std::string().swap(PageText);
}

bool MyWatek::goesToEntryPage() const
{
    return CheckEntryLink && m_evaluation.isResultsPage && m_evaluation.verdict == core::Verdict::Found;
}

bool MyWatek::reportVerdictBeforeEntryPage()
{
    ReportResult();
    // After the report: what it runs on the UI thread may itself replace
    // the list.
    return ClaimedInThisRun() && ClaimedRowStillThere();
}

void MyWatek::entryPageExchange()
{
    try {
        m_entryLink = CheckEntryLink({m_evaluation.link, m_pageAddress, Address, Domain, m_pins});
    } catch (...) {
        m_entryLink = EntryPageFailedCells(net::CurrentFailureText());
    }
}

void MyWatek::reportEntryLink()
{
    if (!ClaimedInThisRun() || !ClaimedRowStillThere())
        return;
    CheckRun->SetEntryLink(RowIndex, std::move(m_entryLink));
}

bool MyWatek::ClaimedRowStillThere() const
{
    return CheckRun->Generation() == m_claimGeneration && CheckRun->HasRow(RowIndex);
}

bool MyWatek::ClaimedInThisRun() const { return CheckRun->StartCount() == m_claimRun; }

void MyWatek::ReportResult()
{
    // A run that was stopped, or started over, keeps its reports: the
    // counters, the lists and the rows are the new run's now.
    if (!ClaimedInThisRun())
        return;
    const bool rowThere = ClaimedRowStillThere();
    // Whatever goes wrong with the verdict, the row still gets its status
    // line and time, and the worker goes on with the next row.
    try {
        reportVerdict(rowThere);
    } catch (...) { }
    if (rowThere)
        CheckRun->SetStatus(RowIndex, StatusText, Status);
    EndTicks = MillisecondTicks();
    if (rowThere) {
        // The system locale is read once at start-up anyway; building its
        // QLocale and converting the separator for every row is UI time.
        static const std::string separator = toolkit::FromQString(QLocale::system().decimalPoint());
        CheckRun->SetTime(RowIndex, core::FormatElapsedTime(EndTicks - StartTicks, separator));
        CheckRun->NoteOutcomeApplied(RowIndex, ReportedVerdict());
    }
}

void MyWatek::reportVerdict(bool rowThere)
{
    if (!m_evaluation.isResultsPage)
        return;
    const core::Verdict verdict = m_evaluation.verdict;
    const bool missing = verdict == core::Verdict::Missing;
    // The list shows a long link cut; the row keeps it whole for a saved
    // results file.
    CheckRun->CountJudgedPage(verdict, missing ? Address : m_evaluation.link);
    if (verdict == core::Verdict::None || !rowThere)
        return;
    // The entry page's request still needs the link: the row gets a copy
    // then. The evaluation is this row's and is not read again.
    std::string link = missing ? std::string() : goesToEntryPage() ? m_evaluation.link : std::move(m_evaluation.link);
    CheckRun->SetVerdict(RowIndex, verdict, std::move(link));
    // An earlier run's check of this row says nothing of this verdict.
    CheckRun->ClearEntryLink(RowIndex);
}
