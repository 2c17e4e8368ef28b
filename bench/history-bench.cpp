// What the history costs a run: a run of many rows (100 000 by default)
// through the real main window and its workers, with a search that answers
// at once, then its recording: the time on the UI thread (copying the rows),
// the time on the history's thread (the file written), and the file's size;
// then the same again into a file that already holds that run, and the
// comparison of the two. The history goes to a folder of its own.
//   trawlik-history-bench [rows]

#include "historyview/RunHistory.h"
#include "mainwindow/Unit1.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(600000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

double msSince(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    toolkit::TApplication app(argc, argv);
    toolkit::SetMessageSink(
        [](const toolkit::MessageRecord& record) { std::fprintf(stderr, "box: %s\n", qPrintable(record.text)); });

    QByteArray list;
    for (int i = 0; i < rows; ++i)
        list += "http://katalog" + QByteArray::number(i) + ".example.pl/\n";
    const QString listFile = dataHome.filePath(QStringLiteral("lista.txt"));
    QFile file(listFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size())
        return 1;
    file.close();
    toolkit::TOpenDialog::SetChooser([listFile] { return std::optional<QString>(listFile); });

    TForm1 form;
    form.RecordWhenRunEnds = false;
    form.UseHistoryForThisRun(true);
    // Half the rows found, with a link of the demo's length; half without.
    form.Search = [](const std::string& address, const std::string&) {
        if (address.size() % 2)
            return ExchangeResult {"Wyniki wyszukiwania <h2><a href=\"" + address
                                       + "/wpis/123.html\" title=\"x\">x</a></h2>",
                                   "HTTP/1.1 200 OK"};
        return ExchangeResult {"Wyniki wyszukiwania brak danych", "HTTP/1.1 200 OK"};
    };
    form.Wgrajadresy1Click();
    form.LabeledEdit1->SetText(QStringLiteral("moja-firma.pl"));
    form.LabeledEdit2->SetText(QStringLiteral("50"));

    int recorded = 0;
    QString failure;
    QObject::connect(&form, &TForm1::historyRecorded, [&](const QString& text) {
        ++recorded;
        failure = text;
    });
    const QString database = RunHistory::DatabasePath();
    for (int pass = 1; pass <= 2; ++pass) {
        form.Button1->click();
        if (!waitUntil([&] { return form.ActiveWorkerCount == 0; }))
            return 1;
        QElapsedTimer onUi;
        onUi.start();
        form.RecordRun();
        const double uiMs = msSince(onUi);
        QElapsedTimer offUi;
        offUi.start();
        if (!waitUntil([&] { return recorded == pass; }) || !failure.isEmpty())
            return 1;
        const double offMs = msSince(offUi);
        std::printf("BENCH name=history-record pass=%d rows=%d ui_ms=%.1f off_ui_ms=%.1f file_bytes=%lld\n", pass, rows,
                    uiMs, offMs, static_cast<long long>(QFileInfo(database).size()));
    }

    std::optional<RunHistory::Comparison> comparison;
    QElapsedTimer compare;
    compare.start();
    form.History()->Compare("moja-firma.pl", std::nullopt,
                            [&](RunHistory::Comparison result) { comparison = std::move(result); });
    if (!waitUntil([&] { return comparison.has_value(); }) || !comparison->changes)
        return 1;
    std::printf("BENCH name=history-compare rows=%d ms=%.1f changed=%zu\n", rows, msSince(compare),
                comparison->changes->rows.size());

    int runs = -1;
    QElapsedTimer count;
    count.start();
    form.History()->CountRuns("moja-firma.pl", [&](int n) { runs = n; });
    if (!waitUntil([&] { return runs >= 0; }))
        return 1;
    std::printf("BENCH name=history-count runs=%d ms=%.1f\n", runs, msSince(count));
    return 0;
}
