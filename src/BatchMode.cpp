#include "BatchMode.h"

#include "ResultsFile.h"
#include "Unit1.h"
#include "text/Errors.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/QtText.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

// The column of a row's time: a worker sets it once, when it has reported
// the row.
constexpr int kTimeColumn = 2;

void printError(const QString& text)
{
    std::fprintf(stderr, "Trawlik: %s\n", qPrintable(toolkit::TApplication::WithFullStop(text)));
}

QString messageOf(const std::exception& error) { return toolkit::ToQString(error.what()); }

// Ctrl+C reaches the event loop through a pipe: the handler only writes a
// byte, which is all a signal handler may safely do. The handler is reset
// by its first call, so a second Ctrl+C ends the program at once.
class InterruptPipe {
public:
    InterruptPipe()
    {
        if (pipe2(s_fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action { };
        action.sa_handler = &InterruptPipe::onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(SIGINT, &action, &m_previous);
        m_notifier.emplace(s_fds[0], QSocketNotifier::Read);
    }
    ~InterruptPipe()
    {
        if (!m_notifier)
            return;
        sigaction(SIGINT, &m_previous, nullptr);
        m_notifier.reset();
        ::close(s_fds[0]);
        ::close(s_fds[1]);
        s_fds[0] = s_fds[1] = -1;
    }
    InterruptPipe(const InterruptPipe&) = delete;
    InterruptPipe& operator=(const InterruptPipe&) = delete;

    template <typename Handler> void OnInterrupt(Handler handler)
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
    static void onSignal(int)
    {
        const int savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(s_fds[1], &byte, 1);
        errno = savedErrno;
    }

    static inline int s_fds[2] = {-1, -1};
    struct sigaction m_previous { };
    std::optional<QSocketNotifier> m_notifier;
};

// On a terminal one line rewritten in place; elsewhere (a log, a pipe) a
// line at every tenth of the run, so that a log stays short.
class Progress {
public:
    explicit Progress(int total) : m_total(total), m_terminal(isatty(STDERR_FILENO) == 1) { m_sinceShown.start(); }

    void RowDone(const TForm1& form)
    {
        ++m_done;
        if (m_terminal) {
            // A list checked at thousands of rows a second needs no more
            // than a few updates a second.
            if (m_done == m_total || m_sinceShown.elapsed() >= 100) {
                std::fprintf(stderr, "\r%s", qPrintable(lineFor(form)));
                std::fflush(stderr);
                m_sinceShown.restart();
                m_lineOpen = true;
            }
            return;
        }
        const int tenth = static_cast<int>(static_cast<qint64>(m_done) * 10 / m_total);
        if (tenth > m_shownTenth) {
            m_shownTenth = tenth;
            std::fprintf(stderr, "%s\n", qPrintable(lineFor(form)));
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
    QString lineFor(const TForm1& form) const
    {
        return QStringLiteral("Sprawdzono %1 z %2 adresów (%3%), Jest: %4, Nie: %5")
            .arg(m_done)
            .arg(m_total)
            .arg(static_cast<qint64>(m_done) * 100 / m_total)
            .arg(form.FoundCount)
            .arg(form.MissingCount);
    }

    int m_total;
    int m_done = 0;
    int m_shownTenth = 0;
    bool m_terminal;
    bool m_lineOpen = false;
    QElapsedTimer m_sinceShown;
};

bool writeToStandardOutput(const std::string& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

} // namespace

int RunBatch(const BatchOptions& options)
{
    // No box may wait for a click that never comes.
    toolkit::SetMessageSink([](const toolkit::MessageRecord& record) { printError(record.text); });
    toolkit::TApplication::Instance()->SetErrorSink(
        [](const QString&, const QString& message) { printError(message); });

    TForm1 form;
    form.UseHttpsForThisRun(options.https);
    const QString listFile = QString::fromLocal8Bit(options.listFile);
    toolkit::TOpenDialog::SetChooser([listFile] { return std::optional<QString>(listFile); });
    try {
        if (options.orbisk)
            form.ImportzOrbisk1Click();
        else
            form.Wgrajadresy1Click();
    } catch (const std::exception& error) {
        printError(QStringLiteral("nie można wczytać listy. ") + messageOf(error));
        return kExitListUnreadable;
    }
    const int total = form.ListView1->RowCount();
    if (total == 0) {
        printError(QStringLiteral("lista \"%1\" nie zawiera adresów katalogów.").arg(listFile));
        return kExitListUnreadable;
    }

    std::optional<ResultsFile> output;
    const bool toStandardOutput = options.csvFile.empty() || options.csvFile == "-";
    try {
        if (!toStandardOutput)
            output.emplace(QString::fromLocal8Bit(options.csvFile));
    } catch (const std::exception& error) {
        printError(messageOf(error));
        return kExitIncomplete;
    }

    Progress progress(total);
    QObject::connect(form.ListView1->Model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                         if (topLeft.column() <= kTimeColumn && kTimeColumn <= bottomRight.column())
                             for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                                 progress.RowDone(form);
                     });

    bool interrupted = false;
    InterruptPipe interrupt;
    interrupt.OnInterrupt([&] {
        if (interrupted)
            return;
        interrupted = true;
        progress.Close();
        std::fputs("Przerwano: wątki kończą sprawdzane adresy...\n", stderr);
        form.Button2Click();
    });

    form.LabeledEdit1->SetText(QString::fromLocal8Bit(options.domain));
    form.LabeledEdit2->SetText(QString::number(options.workers));
    toolkit::RunHandler([&] { form.Button1Click(); });

    // Workers end on their own once the list is done, or after Stop; the
    // window has no signal for that, so the loop looks every few
    // milliseconds, while the workers' reports come in between.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (form.ActiveWorkerCount == 0)
            loop.quit();
    });
    poll.start(20);
    if (form.ActiveWorkerCount > 0)
        loop.exec();
    poll.stop();
    progress.Close();

    const std::vector<core::ResultRow> rows = ResultRowsOf(*form.ListView1, true);
    const std::string csv = core::ResultsCsv(rows);
    try {
        if (output)
            output->Commit(csv);
        else if (!writeToStandardOutput(csv))
            throw text::Exception("Nie można zapisać wyników na standardowe wyjście.");
    } catch (const std::exception& error) {
        printError(messageOf(error));
        return kExitIncomplete;
    }
    const int checked = static_cast<int>(rows.size());
    std::fprintf(stderr, "%s: sprawdzono %d z %d adresów, Jest: %d, Nie: %d.\n",
                 interrupted ? "Przerwano" : "Zakończono", checked, total, form.FoundCount, form.MissingCount);
    if (interrupted)
        return kExitInterrupted;
    return checked == total ? 0 : kExitIncomplete;
}
