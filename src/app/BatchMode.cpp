// A check run from the command line, in three steps: the list loaded and the
// outputs checked, the passes over the list, the results written.
#include "BatchMode.h"

#include "app/BatchProgress.h"
#include "app/OutputSink.h"
#include "app/StopSignals.h"
#include "core/AddressList.h"
#include "core/ResultsCsv.h"
#include "core/RunComparison.h"
#include "historyview/HistoryOption.h"
#include "historyview/RunHistory.h"
#include "historyview/SaveProtection.h"
#include "report/PdfReport.h"
#include "report/ReportInput.h"
#include "run/DomainPass.h"
#include "run/ProgressCount.h"
#include "run/Run.h"
#include "text/Text.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/QtText.h"
#include "worker/EntryLinkStep.h"
#include "worker/RunWorkers.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The longest the command line waits for the history's recording, and again
// for its comparison: a file that holds the history's thread (a network
// share that stopped answering, say) must not hold the results too.
constexpr std::chrono::milliseconds kLongestHistoryWait {30000};

// Messages carry outside text (a file name, a server's words): no control
// of it may reach the terminal.
void printError(const QString& text)
{
    const std::string line = core::WithoutControls(toolkit::TApplication::WithFullStop(text).toStdString());
    std::fprintf(stderr, "Trawlik: %s\n", line.c_str());
}

// Turns the event loop until `done` holds, kLongestHistoryWait at most, or
// until a stop signal comes during the wait: the history answers on the UI
// thread. True when `done` holds.
template <typename Done> bool waitFor(Done done)
{
    const int signalBefore = StopSignals::Received();
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(kLongestHistoryWait);
    while (!done() && limit.isActive() && StopSignals::Received() == signalBefore)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

QString waitText()
{
    return QStringLiteral("%1 s").arg(std::chrono::duration_cast<std::chrono::seconds>(kLongestHistoryWait).count());
}

// A domain as the workers search for it: the user's bytes as Windows-1250,
// trimmed.
std::string searchedDomain(const std::string& given)
{
    return std::string(text::Trim(toolkit::FromQString(QString::fromLocal8Bit(given))));
}

// The command line's run: its rows, its workers, the progress they make and
// the history it goes into. No window: the run is driven as the window's
// Start and re-check drive theirs.
struct BatchRun {
    Run run;
    RunWorkers workers {run};
    ProgressCount progress;
    RunHistory history;
    bool recordHistory = false;
    std::optional<files::FileIdentity> loadedList;
    QString listFile;
    // As the workers search for it: the user's bytes as Windows-1250, trimmed.
    std::string domain;
    // With several domains: their runs and the order of their pairs. `run`
    // then holds the list alone, and the sums of the pass's counts.
    std::unique_ptr<DomainPass> pass;

    // The runs whose rows go into the results: the pass's, or `run`.
    std::vector<Run*> Runs()
    {
        if (!pass)
            return {&run};
        std::vector<Run*> runs;
        runs.reserve(pass->DomainCount());
        for (std::size_t each = 0; each < pass->DomainCount(); ++each)
            runs.push_back(&pass->RunOf(each));
        return runs;
    }

    BatchRun() = default;
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;
    // The threads made ready for the workers go with the run.
    ~BatchRun() { MyWatek::PrepareThreads(0); }
};

// What --changes writes, and whether the comparison was made (or the
// history holds no earlier run): the header alone, and the reason on standard
// error, when it was not.
struct Changes {
    std::string csv;
    bool made = false;
};

// The comparison of the run in the window with the domain's run before it,
// for --changes. Standard error says which way it went.
Changes changesOf(RunHistory& history, const Run& checked, bool historyAnswers)
{
    const std::string headerAlone = core::CsvFileStart(core::kChangesCsvHeader);
    if (!historyAnswers) {
        printError(QStringLiteral("Nie porównano z poprzednim sprawdzeniem: historia sprawdzeń nie odpowiada; plik "
                                  "zmian zawiera sam nagłówek."));
        return {headerAlone, false};
    }
    std::optional<RunHistory::Comparison> comparison;
    const history::RunRecord run = checked.CurrentRun();
    history.Compare(run.domain, run, [&](RunHistory::Comparison result) { comparison = std::move(result); });
    if (!waitFor([&] { return comparison.has_value(); })) {
        printError(QStringLiteral("Nie porównano z poprzednim sprawdzeniem: historia sprawdzeń nie odpowiedziała w "
                                  "ciągu %1; plik zmian zawiera sam nagłówek.")
                       .arg(waitText()));
        return {headerAlone, false};
    }
    if (comparison->changes) {
        const RunChanges& changes = *comparison->changes;
        printError(QStringLiteral("Porównano z poprzednim sprawdzeniem domeny %1: zmienionych adresów: %2.")
                       .arg(toolkit::ToQString(run.domain))
                       .arg(changes.rows.size()));
        return {core::ChangesCsv(changes.rows), true};
    }
    if (comparison->failed) {
        printError(QStringLiteral("Nie porównano z poprzednim sprawdzeniem, bo ")
                   + comparison->Failure(history::TextForm::Clause)
                   + QStringLiteral("; plik zmian zawiera sam nagłówek."));
        return {headerAlone, false};
    }
    printError(comparison->Failure(history::TextForm::Opening) + QStringLiteral("; plik zmian zawiera sam nagłówek."));
    return {headerAlone, true};
}

// The report's input read from the history after the run's recording: the
// run as recorded (found by its key, so that a run another copy recorded
// since is not taken for it), the run before and the chart. None, with a
// line on standard error, when the history does not answer or does not hold
// the run.
std::optional<report::ReportInput> reportInputFromHistory(BatchRun& batch, const history::RunRecord& run)
{
    // Shared: an answer that comes after the wait has given up lands here
    // rather than in a frame that is gone.
    auto read = std::make_shared<std::optional<RunHistory::ReportRead>>();
    batch.history.ReadReport({run.domain, std::nullopt, run.key},
                             [read](RunHistory::ReportRead answer) { *read = std::move(answer); });
    if (!waitFor([&] { return read->has_value(); })) {
        printError(
            QStringLiteral("Raport bez historii sprawdzeń: historia nie odpowiedziała w ciągu %1.").arg(waitText()));
        return std::nullopt;
    }
    if (!(*read)->input)
        printError(QStringLiteral("Raport bez historii sprawdzeń: ") + (*read)->failure);
    return std::move((*read)->input);
}

// The report of the run: with the history's parts when the run went into
// the history, else from the run alone.
std::string reportOf(BatchRun& batch, bool historyAnswers)
{
    history::RunRecord run = batch.run.CurrentRun();
    const bool recorded = batch.recordHistory && !run.rows.empty();
    if (recorded && historyAnswers)
        if (std::optional<report::ReportInput> input = reportInputFromHistory(batch, run))
            return report::ReportPdf(*input);
    return report::ReportPdf(report::ReportInputOfRun(std::move(run)));
}

// The outputs, checked before the run, and the list's length.
struct Loaded {
    std::optional<OutputFile> output;
    std::optional<OutputFile> changesOutput;
    std::optional<OutputFile> reportOutput;
    int total = 0;
};

// An exit code when two outputs name one file: each would take the
// other's place.
std::optional<int> sameFile(const OutputFile& one, const OutputFile& other, const char* names, const char* what)
{
    if (!one.SameTargetAs(other))
        return std::nullopt;
    printError(QStringLiteral("%1 wskazują ten sam plik; %2 trzeba zapisać do dwóch różnych plików")
                   .arg(QString::fromUtf8(names), QString::fromUtf8(what)));
    std::fputc('\n', stderr);
    std::fwrite(Usage().data(), 1, Usage().size(), stderr);
    return kExitBadUsage;
}

// What the passes share with the handlers of the window's progress and of a
// stop signal. It lives until the results are written: a signal may still
// come while the history is awaited.
struct Passes {
    QEventLoop loop;
    BatchProgress progress;
    bool stopped = false;
};

// With several domains, a pass of them over the list's rows: a run a
// domain, each with the list's addresses.
void makePass(BatchRun& batch, const BatchOptions& options, Loaded& loaded)
{
    std::vector<std::string> domains;
    domains.reserve(options.domains.size());
    for (const std::string& given : options.domains)
        domains.push_back(searchedDomain(given));
    batch.pass = std::make_unique<DomainPass>(std::move(domains), std::chrono::seconds(options.hostDelay));
    std::vector<std::string> addresses;
    addresses.reserve(static_cast<std::size_t>(batch.run.RowCount()));
    for (int row = 0; row < batch.run.RowCount(); ++row)
        addresses.push_back(batch.run.Row(row).address);
    batch.pass->SetRows(addresses);
    loaded.total *= static_cast<int>(batch.pass->DomainCount());
}

// Sets the run up for the command line and loads the list; checks the
// outputs. The exit code when the run cannot go on.
std::optional<int> loadList(BatchRun& batch, const BatchOptions& options, Loaded& loaded)
{
    batch.workers.Search = HttpSearchStep(options.https);
    // The history option as the window left it, unless the call says.
    batch.recordHistory = options.recordHistory.value_or(StoredHistoryOption());
    // The name's own bytes reach the file system, whatever the encoding.
    const QString listFile = QFile::decodeName(QByteArray::fromStdString(options.listFile));
    try {
        batch.run.LoadList(options.orbisk ? core::ListKind::Orbisk : core::ListKind::Plain, options.listFile,
                           toolkit::FromQString(QDir::toNativeSeparators(listFile)));
        batch.loadedList = files::IdentityOfFile(options.listFile);
        batch.listFile = listFile;
    } catch (const std::exception& error) {
        printError(QStringLiteral("nie można wczytać listy. ") + toolkit::MessageOf(error));
        return kExitListUnreadable;
    }
    loaded.total = batch.run.RowCount();
    if (loaded.total == 0) {
        printError(QStringLiteral("lista \"%1\" nie zawiera adresów katalogów.").arg(listFile));
        return kExitListUnreadable;
    }
    if (options.domains.size() > 1)
        makePass(batch, options, loaded);

    // An output that its save would refuse is a wrong call, told before the
    // run in the words the save would say: the run's results would be lost.
    const files::ProtectedFiles protectedFiles = ProtectedFromSaves(batch.loadedList);
    try {
        loaded.output.emplace(options.csvFile, protectedFiles);
        if (!options.changesFile.empty())
            loaded.changesOutput.emplace(options.changesFile, protectedFiles);
        if (!options.reportFile.empty())
            loaded.reportOutput.emplace(options.reportFile, protectedFiles);
    } catch (const std::exception& error) {
        printError(toolkit::MessageOf(error));
        return kExitBadUsage;
    }
    // The changes or the report would take the results' place, or run into
    // them.
    if (loaded.changesOutput)
        if (const std::optional<int> code
            = sameFile(*loaded.output, *loaded.changesOutput, "--csv i --changes", "wyniki i zmiany"))
            return code;
    if (loaded.reportOutput) {
        if (const std::optional<int> code
            = sameFile(*loaded.output, *loaded.reportOutput, "--csv i --report", "wyniki i raport"))
            return code;
        if (loaded.changesOutput)
            if (const std::optional<int> code
                = sameFile(*loaded.changesOutput, *loaded.reportOutput, "--changes i --report", "zmiany i raport"))
                return code;
    }
    return std::nullopt;
}

// Claims the run's rows anew, over `rows` (none: the whole list, with the
// counts from 0 and a new entry page step), and starts the workers.
void startPass(BatchRun& batch, const BatchOptions& options, std::shared_ptr<const std::vector<std::int32_t>> rows)
{
    const bool recheck = rows != nullptr;
    if (!recheck) {
        batch.run.SetCounts(0, 0);
        // A new step reads each host's robots.txt anew; a re-check goes on
        // with what its run has read.
        batch.workers.CheckEntryLink = options.verifyLinks ? HttpEntryLinkStep(options.https) : EntryLinkStep();
    }
    batch.run.ClaimAnew();
    batch.progress.Clear();
    const int rowsOfPass = recheck ? static_cast<int>(rows->size()) : batch.run.RowCount();
    RunOptions runOptions {batch.domain, options.https, options.verifyLinks, std::move(rows)};
    batch.run.Begin(std::move(runOptions), options.workers, text::Utf8String(batch.listFile.toStdString()), recheck,
                    batch.workers.ActiveWorkerCount > 0);
    for (int i = 0; i < options.workers; ++i) {
        batch.workers.Spawn(batch.domain);
        if (i == 0) {
            batch.progress.Start(rowsOfPass);
            batch.progress.Tell();
        }
    }
}

// Starts the pass of several domains: every domain's run begins over the
// whole list, and the workers claim the pairs as the pass orders them.
void startDomainPass(BatchRun& batch, const BatchOptions& options)
{
    DomainPass& pass = *batch.pass;
    batch.run.SetCounts(0, 0);
    batch.workers.CheckEntryLink = options.verifyLinks ? HttpEntryLinkStep(options.https) : EntryLinkStep();
    batch.workers.Pass = &pass;
    batch.progress.Clear();
    for (std::size_t domain = 0; domain < pass.DomainCount(); ++domain) {
        Run& run = pass.RunOf(domain);
        run.SetCounts(0, 0);
        run.ClaimAnew();
        run.Begin({pass.DomainOf(domain), options.https, options.verifyLinks, nullptr}, options.workers,
                  text::Utf8String(batch.listFile.toStdString()), false, false);
    }
    // No more workers than pairs: one more would only wait for the end.
    const auto pairs = static_cast<int>(std::min<std::size_t>(pass.Scheduler().PairCount(), kMaxBatchWorkers));
    const int workers = std::min(options.workers, pairs);
    for (int i = 0; i < workers; ++i) {
        batch.workers.Spawn(pass.DomainOf(0));
        if (i == 0) {
            batch.progress.Start(static_cast<int>(pass.Scheduler().PairCount()));
            batch.progress.Tell();
        }
    }
}

// The runs of a pass report into the one progress; `run` holds the sums of
// their counts, as the progress line shows them.
void followPass(BatchRun& batch)
{
    for (Run* run : batch.Runs()) {
        run->events.outcomeApplied = [&batch](int) { batch.progress.OutcomeApplied(); };
        run->events.countsChanged = [&batch](int, int) {
            int missing = 0;
            int found = 0;
            for (const Run* each : batch.Runs()) {
                missing += each->MissingCount();
                found += each->FoundCount();
            }
            batch.run.SetCounts(missing, found);
        };
    }
}

// Start over the whole list, then up to --retry re-checks of the rows left
// without a verdict, each until its last worker ends; a stop signal ends the
// pass in hand and starts no other.
void runPasses(BatchRun& batch, const BatchOptions& options, StopSignals& stopSignals, Passes& passes)
{
    // The progress of the run, and once more when its last worker has ended:
    // then the pass is over.
    batch.run.events.outcomeApplied = [&](int) { batch.progress.OutcomeApplied(); };
    if (batch.pass)
        followPass(batch);
    batch.workers.OnWorkerEnded = [&](toolkit::TThread*) {
        if (batch.workers.ActiveWorkerCount > 0)
            return;
        for (Run* run : batch.Runs())
            run->Ledger().NoteEnded();
        batch.progress.RunEnded();
    };
    batch.progress.OnChanged = [&](int done, int runRows) {
        passes.progress.Show(done, runRows, batch.run);
        if (batch.workers.ActiveWorkerCount == 0)
            passes.loop.quit();
    };

    stopSignals.OnSignal([&] {
        if (passes.stopped)
            return;
        passes.stopped = true;
        passes.progress.Close();
        std::fputs("Przerwano: wątki kończą sprawdzane adresy...\n", stderr);
        if (batch.pass && !batch.workers.Workers.empty())
            for (Run* run : batch.Runs())
                run->Ledger().NoteStopped();
        batch.workers.Stop();
    });

    batch.domain = searchedDomain(options.domain);
    MyWatek::PrepareThreads(options.workers);
    // A signal that came while the list was read starts no run.
    if (StopSignals::Received() == 0)
        toolkit::RunHandler([&] {
            // One domain keeps the run it always was, claimed by the cursor
            // in the list's order; only several go through the pass's
            // polite order.
            if (batch.pass)
                startDomainPass(batch, options);
            else
                startPass(batch, options, nullptr);
        });

    if (batch.workers.ActiveWorkerCount > 0)
        passes.loop.exec();
    passes.progress.Close();

    for (int pass = 1; pass <= options.retries && StopSignals::Received() == 0; ++pass) {
        auto failed = std::make_shared<const std::vector<std::int32_t>>(batch.run.RowsWithoutVerdict());
        if (failed->empty())
            break;
        std::fprintf(stderr, "Ponowne sprawdzenie %d z %d: %zu adresów bez wyniku.\n", pass, options.retries,
                     failed->size());
        passes.progress = BatchProgress();
        toolkit::RunHandler([&] { startPass(batch, options, failed); });
        if (batch.workers.ActiveWorkerCount > 0)
            passes.loop.exec();
        passes.progress.Close();
    }
}

// Records the run in the history when the option is on and a row got its
// outcome in it; the file is written on the history's thread.
void recordRun(BatchRun& batch, const Run& checked)
{
    if (!batch.recordHistory || !checked.Ledger().HasRun())
        return;
    history::RunRecord run = checked.CurrentRun();
    if (run.rows.empty())
        return;
    batch.history.Record(std::move(run), [](const QString& failure) {
        if (!failure.isEmpty())
            printError(failure);
    });
}

// The name of the leading column of a pass of several domains' files.
constexpr std::string_view kDomainColumn = "Domena";

// The results file of the run, or of every run of the pass with a leading
// column of its domain; `checked` gets the count of rows in it.
std::string resultsCsvOf(BatchRun& batch, int& checked)
{
    const std::vector<Run*> runs = batch.Runs();
    // The runs of a pass go by the same options: one header fits them all.
    const bool verified = std::any_of(runs.begin(), runs.end(), [](const Run* run) { return run->VerifiedLinks(); });
    std::vector<core::LeadingColumnPart> parts;
    parts.reserve(runs.size());
    for (const Run* run : runs) {
        const std::vector<core::ResultRow> rows = run->ResultRows(true);
        checked += static_cast<int>(rows.size());
        parts.push_back({run->Options().domain, core::ResultsCsv(rows, verified)});
    }
    if (!batch.pass)
        return std::move(parts.front().csv);
    return core::CsvWithLeadingColumn(kDomainColumn, parts);
}

// The changes of the run, or of every run of the pass with a leading column
// of its domain: made when each comparison was made.
Changes changesOfRuns(BatchRun& batch, bool historyAnswers)
{
    if (!batch.pass)
        return changesOf(batch.history, batch.run, historyAnswers);
    Changes all {{}, true};
    const std::vector<Run*> runs = batch.Runs();
    std::vector<core::LeadingColumnPart> parts;
    parts.reserve(runs.size());
    for (const Run* run : runs) {
        Changes changes = changesOf(batch.history, *run, historyAnswers);
        all.made = all.made && changes.made;
        parts.push_back({run->Options().domain, std::move(changes.csv)});
    }
    all.csv = core::CsvWithLeadingColumn(kDomainColumn, parts);
    return all;
}

// Records the run, writes the results, the changes and the report, and says how the run
// went: on standard error, and by the exit code it returns.
int writeResults(BatchRun& batch, Loaded& loaded)
{
    // The run is on the file before its comparison is read; a history that
    // cannot be written says so on standard error and costs the run nothing.
    for (const Run* run : batch.Runs())
        recordRun(batch, *run);
    const bool historyAnswers = waitFor([&] { return batch.history.RecordingsInFlight() == 0; });
    if (!historyAnswers)
        printError(QStringLiteral("Zapis historii sprawdzeń nie skończył się w ciągu %1; wyniki są zapisywane bez "
                                  "niego.")
                       .arg(waitText()));

    int checked = 0;
    const std::string csv = resultsCsvOf(batch, checked);
    bool changesMade = true;
    try {
        loaded.output->Write(csv);
        if (loaded.changesOutput) {
            const Changes changes = changesOfRuns(batch, historyAnswers);
            changesMade = changes.made;
            loaded.changesOutput->Write(changes.csv);
        }
        if (loaded.reportOutput)
            loaded.reportOutput->Write(reportOf(batch, historyAnswers));
    } catch (const std::exception& error) {
        printError(toolkit::MessageOf(error));
        return kExitIncomplete;
    }
    const int stopSignal = StopSignals::Received();
    std::fprintf(stderr, "%s: sprawdzono %d z %d adresów, Jest: %d, Nie: %d.\n",
                 stopSignal != 0 ? "Przerwano" : "Zakończono", checked, loaded.total, batch.run.FoundCount(),
                 batch.run.MissingCount());
    if (stopSignal != 0)
        return kExitBySignal + stopSignal;
    // Standard error that took no line, a pipe whose reader has gone say,
    // is told by the exit code.
    if (std::ferror(stderr) || !changesMade)
        return kExitIncomplete;
    return checked == loaded.total ? 0 : kExitIncomplete;
}

} // namespace

int RunBatch(const BatchOptions& options)
{
    // No box may wait for a click that never comes.
    toolkit::SetMessageSink([](const toolkit::MessageRecord& record) { printError(record.text); });
    toolkit::TApplication::Instance()->SetErrorSink(
        [](const QString&, const QString& message) { printError(message); });

    // A reader of standard output or error that has gone must not end the
    // run and lose its results: the failed write is told by the exit code.
    std::signal(SIGPIPE, SIG_IGN);
    StopSignals stopSignals;

    BatchRun batch;
    Loaded loaded;
    if (const std::optional<int> exitCode = loadList(batch, options, loaded))
        return *exitCode;
    Passes passes;
    runPasses(batch, options, stopSignals, passes);
    return writeResults(batch, loaded);
}
