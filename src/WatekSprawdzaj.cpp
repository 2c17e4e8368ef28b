/*
 * Checks addresses one after another on a worker thread. Each turn of Execute claims a row on the
 * UI thread, searches and judges its page off it, then goes back to the UI thread to report. The
 * workers coordinate through a cursor field that holds the last claimed index, so claims must go
 * through Synchronize. The loop ends on termination or when no row is left.
 */
#include "WatekSprawdzaj.h"

#include "core/ElapsedTime.h"
#include "core/PageDecoding.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"
#include "toolkit/QtText.h"
#include "toolkit/StatusBar.h"
#include "toolkit/StrToInt.h"

#include <QLineEdit>
#include <QLocale>
#include <chrono>

SearchStep HttpSearchStep(net::ClientSettings settings)
{
    // The settings are captured by value, so the step stays usable after this function returns.
    return [settings](const std::string& address, const std::string& domain) {
        net::SearchOutcome outcome = net::SearchDirectory(address, domain, settings);
        ExchangeResult result;
        result.StatusText = std::move(outcome.statusText);
        if (outcome.hasPage)
            result.PageText = core::DecodePage(outcome.body, outcome.contentType);
        return result;
    };
}

MyWatek::MyWatek(bool CreateSuspended)
{
    FreeOnTerminate = true;
    if (!CreateSuspended)
        Resume();
}

MyWatek::~MyWatek() = default;

std::int64_t MyWatek::MillisecondTicks()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void MyWatek::Execute()
{
    for (;;) {
        if (Terminated())
            break;
        // An early exit only, without a trip to the UI thread; ClaimNextRow checks the row count
        // again.
        if (AddressTable->RowCountAnyThread() <= ClaimedIndex)
            break;
        bool claimed = false;
        Synchronize([&] { claimed = ClaimNextRow(); });
        if (!claimed)
            break;
        SearchExchange();
        Synchronize([this] { ReportResult(); });
    }
}

bool MyWatek::ClaimNextRow()
{
    // With "4" in the field this worker takes row 5 and writes "5" back. The field moves on even
    // when the claim then fails for lack of rows.
    ClaimedIndex = toolkit::StrToInt(toolkit::FromQString(CursorEdit->text()));
    ++ClaimedIndex;
    CursorEdit->setText(QString::number(ClaimedIndex));
    if (ClaimedIndex >= AddressTable->RowCount())
        return false;
    Address = AddressTable->Caption(ClaimedIndex);
    AddressTable->SetSubItem(ClaimedIndex, 0, "Start...");
    RowIndex = ClaimedIndex;
    m_claimGeneration = AddressTable->Generation();
    StartTicks = MillisecondTicks();
    return true;
}

void MyWatek::SearchExchange()
{
    // Cleared first, so that a failed search is judged on an empty page and not on the previous
    // address's.
    PageText.clear();
    StatusText.clear();
    try {
        ExchangeResult result = Search(Address, Domain);
        PageText = std::move(result.PageText);
        StatusText = std::move(result.StatusText);
    } catch (const std::exception& error) {
        StatusText = error.what();
    } catch (...) {
        StatusText = "Unknown failure";
    }
    // Judged here, off the UI thread: the page does not change before the
    // report, which then only applies the outcome.
    try {
        m_evaluation = core::EvaluatePage(PageText, StatusText);
    } catch (...) {
        // Drops the previous row's evaluation, which would otherwise be reported for this address.
        m_evaluation = {};
    }
}

bool MyWatek::ClaimedRowStillThere() const
{
    return AddressTable->Generation() == m_claimGeneration && AddressTable->HasRow(RowIndex);
}

void MyWatek::ReportResult()
{
    // When the table has changed since the claim, its cells are left alone, but memos, counters
    // and status bar still take the outcome.
    const bool rowThere = ClaimedRowStillThere();
    if (m_evaluation.isResultsPage) {
        if (m_evaluation.verdict == core::Verdict::Missing) {
            if (rowThere)
                AddressTable->SetSubItem(RowIndex, 2, std::string(core::VerdictText(core::Verdict::Missing)));
            MissingMemo->AppendLine(Address);
            ++*MissingCounter;
        } else if (m_evaluation.verdict == core::Verdict::Found) {
            if (rowThere)
                AddressTable->SetSubItem(RowIndex, 2, std::string(core::VerdictText(core::Verdict::Found)));
            FoundMemo->AppendLine(m_evaluation.link);
            ++*FoundCounter;
        }
        StatusBar->SetPanelText(2, QStringLiteral("Nie: %1 Tak: %2").arg(*MissingCounter).arg(*FoundCounter));
    }
    if (rowThere)
        AddressTable->SetSubItem(RowIndex, 0, StatusText);
    // The time runs from claim to report, so it includes waiting for the UI thread: ticks 1000 and
    // 3500 give 2500 ms.
    EndTicks = MillisecondTicks();
    if (rowThere) {
        const std::string separator = toolkit::FromQString(QLocale::system().decimalPoint());
        AddressTable->SetSubItem(RowIndex, 1, core::FormatElapsedTime(EndTicks - StartTicks, separator));
    }
}
