#include "BatchMode.h"

#include "changes/RunHistory.h"
#include "core/AddressList.h"
#include "core/ResultsCsv.h"
#include "core/RunComparison.h"
#include "files/SafeFile.h"
#include "mainwindow/ResultsFile.h"
#include "mainwindow/Unit1.h"
#include "text/ErrnoText.h"
#include "text/Errors.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/QtText.h"

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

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

QString messageOf(const std::exception& error) { return toolkit::ToQString(error.what()); }

// Ctrl+C, SIGTERM (a service stop, `timeout`) and SIGHUP (a closed
// terminal) end the run as Stop does, and the rows checked by then are
// written. They reach the event loop through a pipe: the handler only notes
// the signal and writes a byte, which is all a signal handler may safely do.
// Its first call gives all three back to their default, so that a second
// signal ends the program at once.
class StopSignals {
public:
    StopSignals()
    {
        s_received = 0;
        if (pipe2(s_fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action { };
        action.sa_handler = &StopSignals::onSignal;
        sigemptyset(&action.sa_mask);
        for (const int number : kSignals)
            sigaddset(&action.sa_mask, number);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &action, &m_previous[i]);
        m_notifier.emplace(s_fds[0], QSocketNotifier::Read);
    }
    ~StopSignals()
    {
        if (!m_notifier)
            return;
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &m_previous[i], nullptr);
        m_notifier.reset();
        ::close(s_fds[0]);
        ::close(s_fds[1]);
        s_fds[0] = s_fds[1] = -1;
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first of the signals, 0 until one has come.
    static int Received() { return s_received; }

    // Runs `handler` on the event loop once a signal has come.
    template <typename Handler> void OnSignal(Handler handler)
    {
        if (!m_notifier)
            return;
        QObject::connect(&*m_notifier, &QSocketNotifier::activated, [handler] {
            char bytes[16];
            while (::read(s_fds[0], bytes, sizeof bytes) > 0) { }
            handler();
        });
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

    static void onSignal(int number)
    {
        const int savedErrno = errno;
        if (s_received == 0)
            s_received = number;
        struct sigaction fallback { };
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        for (const int stop : kSignals)
            sigaction(stop, &fallback, nullptr);
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(s_fds[1], &byte, 1);
        errno = savedErrno;
    }

    static inline int s_fds[2] = {-1, -1};
    static inline volatile std::sig_atomic_t s_received = 0;
    struct sigaction m_previous[std::size(kSignals)] {};
    std::optional<QSocketNotifier> m_notifier;
};

// On a terminal one line rewritten in place; elsewhere (a log, a pipe) a
// line at every tenth of the run, so that a log stays short. The window's
// progress already comes a few times a second at most.
class Progress {
public:
    Progress() : m_terminal(isatty(STDERR_FILENO) == 1) { }

    void Show(int done, int total, const TForm1& form)
    {
        if (total <= 0)
            return;
        const QString line = QStringLiteral("Sprawdzono %1 z %2 adresów (%3%), Jest: %4, Nie: %5")
                                 .arg(done)
                                 .arg(total)
                                 .arg(static_cast<qint64>(done) * 100 / total)
                                 .arg(form.FoundCount)
                                 .arg(form.MissingCount);
        if (m_terminal) {
            std::fprintf(stderr, "\r%s", qPrintable(line));
            std::fflush(stderr);
            m_lineOpen = true;
            return;
        }
        const int tenth = static_cast<int>(static_cast<qint64>(done) * 10 / total);
        if (tenth > m_shownTenth) {
            m_shownTenth = tenth;
            std::fprintf(stderr, "%s\n", qPrintable(line));
        }
    }

    // Ends the line in place, if one is open.
    void Close()
    {
        if (m_lineOpen)
            std::fputc('\n', stderr);
        m_lineOpen = false;
    }

private:
    int m_shownTenth = 0;
    bool m_terminal;
    bool m_lineOpen = false;
};

// Standard output is shared with the processes around (the shell, a pipe's
// other writers): it is written as it stands, never switched to not
// blocking, and a reader that stops taking bytes fails the write.
void writeToStandardOutput(const std::string& bytes)
{
    try {
        if (std::fflush(stdout) != 0)
            throw text::Exception(text::ErrnoText(errno));
        files::WriteToStream(STDOUT_FILENO, bytes);
    } catch (const text::Exception& error) {
        throw text::Exception(toolkit::FromQString(QStringLiteral("Nie można zapisać wyników na standardowe wyjście. ")
                                                   + messageOf(error)));
    }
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

// A file named on the command line, or standard output for "-".
class OutputFile {
public:
    // Checks at once, so that a name that cannot be written is known before
    // the run; raises text::Exception. The name is the argument's bytes.
    // `list`, the list being checked, is never replaced.
    OutputFile(const std::string& name, const std::optional<files::FileIdentity>& list)
    {
        if (!name.empty() && name != "-")
            m_file.emplace(name, list);
    }
    void Write(const std::string& bytes)
    {
        if (m_file)
            m_file->Commit(bytes);
        else
            writeToStandardOutput(bytes);
    }
    // Whether both write the same file or stream, by whatever names.
    bool SameTargetAs(const OutputFile& other) const
    {
        if (m_file && other.m_file)
            return m_file->SameTargetAs(*other.m_file);
        // Both on standard output: the changes follow the results, and
        // neither takes the other's place.
        if (!m_file && !other.m_file)
            return false;
        const files::SafeFile& file = m_file ? *m_file : *other.m_file;
        return file.Existing() && file.Existing() == files::IdentityOfDescriptor(STDOUT_FILENO);
    }

private:
    std::optional<files::SafeFile> m_file;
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
Changes changesOf(TForm1& form, bool historyAnswers)
{
    const std::string headerAlone = core::CsvFileStart(core::kChangesCsvHeader);
    if (!historyAnswers) {
        printError(QStringLiteral("Nie porównano z poprzednim sprawdzeniem: historia sprawdzeń nie odpowiada; plik "
                                  "zmian zawiera sam nagłówek."));
        return {headerAlone, false};
    }
    std::optional<RunHistory::Comparison> comparison;
    const history::RunRecord run = form.CurrentRun();
    form.History()->Compare(run.domain, run, [&](RunHistory::Comparison result) { comparison = std::move(result); });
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
        printError(QStringLiteral("Nie porównano z poprzednim sprawdzeniem, bo ") + comparison->failure
                   + QStringLiteral("; plik zmian zawiera sam nagłówek."));
        return {headerAlone, false};
    }
    printError(comparison->failure.left(1).toUpper() + comparison->failure.mid(1)
               + QStringLiteral("; plik zmian zawiera sam nagłówek."));
    return {headerAlone, true};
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

    TForm1 form;
    form.UseHttpsForThisRun(options.https);
    if (options.recordHistory)
        form.UseHistoryForThisRun(*options.recordHistory);
    // Every pass, the further ones included, makes one run: it is recorded
    // once, at the end.
    form.RecordWhenRunEnds = false;
    // The name's own bytes reach the file system, whatever the encoding.
    const QString listFile = QFile::decodeName(QByteArray::fromStdString(options.listFile));
    try {
        form.LoadListFrom(options.orbisk ? core::ListKind::Orbisk : core::ListKind::Plain, options.listFile);
    } catch (const std::exception& error) {
        printError(QStringLiteral("nie można wczytać listy. ") + messageOf(error));
        return kExitListUnreadable;
    }
    const int total = form.ListView1->RowCount();
    if (total == 0) {
        printError(QStringLiteral("lista \"%1\" nie zawiera adresów katalogów.").arg(listFile));
        return kExitListUnreadable;
    }

    std::optional<OutputFile> output;
    std::optional<OutputFile> changesOutput;
    try {
        output.emplace(options.csvFile, form.LoadedList());
        if (!options.changesFile.empty())
            changesOutput.emplace(options.changesFile, form.LoadedList());
    } catch (const std::exception& error) {
        printError(messageOf(error));
        return kExitIncomplete;
    }
    // The changes would take the results' place, or run into them.
    if (changesOutput && output->SameTargetAs(*changesOutput)) {
        printError(QStringLiteral("--csv i --changes wskazują ten sam plik; wyniki i zmiany trzeba zapisać do "
                                  "dwóch różnych plików"));
        std::fputc('\n', stderr);
        std::fwrite(Usage().data(), 1, Usage().size(), stderr);
        return kExitBadUsage;
    }

    // The window tells the progress of its run, and once more when its last
    // worker has ended: then the run is over.
    QEventLoop loop;
    Progress progress;
    QObject::connect(&form, &TForm1::runProgress, [&](int done, int runRows) {
        progress.Show(done, runRows, form);
        if (form.ActiveWorkerCount == 0)
            loop.quit();
    });

    bool stopped = false;
    stopSignals.OnSignal([&] {
        if (stopped)
            return;
        stopped = true;
        progress.Close();
        std::fputs("Przerwano: wątki kończą sprawdzane adresy...\n", stderr);
        form.Button2Click();
    });

    form.LabeledEdit1->SetText(QString::fromLocal8Bit(options.domain));
    form.LabeledEdit2->SetText(QString::number(options.workers));
    // A signal that came while the list was read starts no run.
    if (StopSignals::Received() == 0)
        toolkit::RunHandler([&] { form.Button1Click(); });

    if (form.ActiveWorkerCount > 0)
        loop.exec();
    progress.Close();

    for (int pass = 1; pass <= options.retries && StopSignals::Received() == 0; ++pass) {
        const std::size_t failed = form.RowsWithoutVerdict().size();
        if (failed == 0)
            break;
        std::fprintf(stderr, "Ponowne sprawdzenie %d z %d: %zu adresów bez wyniku.\n", pass, options.retries, failed);
        progress = Progress();
        toolkit::RunHandler([&] { form.Sprawdzponownie1Click(); });
        if (form.ActiveWorkerCount > 0)
            loop.exec();
        progress.Close();
    }

    // The run is on the file before its comparison is read; a history that
    // cannot be written says so on standard error and costs the run nothing.
    form.RecordRun();
    const bool historyAnswers = waitFor([&] { return form.History()->RecordingsInFlight() == 0; });
    if (!historyAnswers)
        printError(QStringLiteral("Zapis historii sprawdzeń nie skończył się w ciągu %1; wyniki są zapisywane bez "
                                  "niego.")
                       .arg(waitText()));

    const std::vector<core::ResultRow> rows = ResultRowsOf(*form.ListView1, true);
    const std::string csv = core::ResultsCsv(rows);
    bool changesMade = true;
    try {
        output->Write(csv);
        if (changesOutput) {
            const Changes changes = changesOf(form, historyAnswers);
            changesMade = changes.made;
            changesOutput->Write(changes.csv);
        }
    } catch (const std::exception& error) {
        printError(messageOf(error));
        return kExitIncomplete;
    }
    const int checked = static_cast<int>(rows.size());
    const int stopSignal = StopSignals::Received();
    std::fprintf(stderr, "%s: sprawdzono %d z %d adresów, Jest: %d, Nie: %d.\n",
                 stopSignal != 0 ? "Przerwano" : "Zakończono", checked, total, form.FoundCount, form.MissingCount);
    if (stopSignal != 0)
        return kExitBySignal + stopSignal;
    // Standard error that took no line, a pipe whose reader has gone say,
    // is told by the exit code.
    if (std::ferror(stderr) || !changesMade)
        return kExitIncomplete;
    return checked == total ? 0 : kExitIncomplete;
}
