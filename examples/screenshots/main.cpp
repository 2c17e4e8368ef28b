// Takes the README's pictures: the main window with the demo list loaded,
// the same window during a run against the demo directories, and after it,
// the comparison of that run with a second one, a third run that checks
// the links on the entry pages, the history window of the three runs and
// the first page of the last run's report (drawn by pdftoppm). The runs' history goes
// to a folder of its own, never the user's. Run it under
// a display (xvfb-run will do) from the build tree:
//   trawlik-demo-screenshots <output folder>
// It starts the demo directory server on 127.0.0.1:8080 and stops it again.

#include "app/Shutdown.h"
#include "directory-server/DirectoryServerProcess.h"
#include "historyview/ChangesWindow.h"
#include "historyview/HistoryWindow.h"
#include "mainwindow/Unit1.h"
#include "net/HttpClient.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

bool save(QWidget* window, const QString& path)
{
    QTest::qWait(300); // let the last repaints land
    const bool saved = window->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    net::GlobalInit();
    toolkit::TApplication app(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    // The demo list names directories on this port. Answers come a little
    // late, so that the run lasts long enough to be caught halfway.
    DirectoryServerProcess server;
    if (!server.Start({"--port", "8080", "--latency-ms", "250"})) {
        std::fputs("the demo directory server did not start\n", stderr);
        return 1;
    }

    toolkit::TOpenDialog::SetChooser([] { return std::optional<QString>(QStringLiteral(TRAWLIK_DEMO_LIST)); });
    TForm1 form;
    form.UseHistoryForThisRun(true);
    form.show();
    form.Wgrajadresy1Click();
    form.LabeledEdit1->SetText(QStringLiteral("moja-firma.pl"));
    bool ok = save(&form, QDir(output).filePath(QStringLiteral("main-window.png")));

    form.LabeledEdit2->SetText(QStringLiteral("4"));
    form.Button1->click();
    ok = waitUntil([&] { return form.RowsDone() >= form.RowsOfRun() / 3; }, 60000) && ok;
    ok = save(&form, QDir(output).filePath(QStringLiteral("run-in-progress.png"))) && ok;
    ok = waitUntil([&] { return form.ActiveWorkerCount == 0; }, 60000) && ok;
    form.ListView1->setCurrentIndex(form.ListView1->model()->index(0, 0));
    ok = save(&form, QDir(output).filePath(QStringLiteral("demo-run.png"))) && ok;

    // A second run: the demo's changing directory answers otherwise.
    form.Button1->click();
    ok = waitUntil([&] { return form.ActiveWorkerCount == 0; }, 60000) && ok;
    // The item asks the history as the menu opens.
    emit form.Akcje1->aboutToShow();
    ok = waitUntil([&] { return form.Porownajzpoprzednim1->isEnabled(); }, 10000) && ok;
    form.Porownajzpoprzednim1->trigger();
    ok = waitUntil([&] { return !form.LastChangesWindow.isNull(); }, 10000) && ok;
    if (ChangesWindow* changes = form.LastChangesWindow) {
        changes->resize(700, 260);
        ok = save(changes, QDir(output).filePath(QStringLiteral("changes-window.png"))) && ok;
        changes->close();
    }

    // The entry pages checked: the table scrolled to the directories whose
    // entry page is of one kind each.
    form.UseVerifyLinksForThisRun(true);
    form.Button1->click();
    ok = waitUntil([&] { return form.ActiveWorkerCount == 0; }, 60000) && ok;
    for (int row = 0; row < form.ListView1->RowCount(); ++row)
        if (form.ListView1->Caption(row).find("/wpis-") != std::string::npos) {
            const QModelIndex first = form.ListView1->model()->index(row, 0);
            form.ListView1->scrollTo(first, QAbstractItemView::PositionAtTop);
            form.ListView1->setCurrentIndex(first);
            break;
        }
    // The window keeps its size; the picture is of the table alone, wide
    // enough for the check's two columns beside the others.
    form.ListView1->setFixedWidth(1060);
    ok = save(form.ListView1, QDir(output).filePath(QStringLiteral("entry-links.png"))) && ok;
    form.ListView1->setFixedWidth(734);

    // The three runs in the history window, once the history has them all,
    // at the size the window opens with: the picture is what a user sees.
    ok = waitUntil([&] { return form.History()->RecordingsInFlight() == 0; }, 30000) && ok;
    form.Historiadomeny1Click();
    if (HistoryWindow* history = form.LastHistoryWindow) {
        ok = waitUntil([&] { return history->Model()->rowCount() >= 3; }, 30000) && ok;
        ok = save(history, QDir(output).filePath(QStringLiteral("history-window.png"))) && ok;
        history->close();
    }

    // The report of the last run, its first page as a picture.
    const QString pdf = QDir(dataHome.path()).filePath(QStringLiteral("raport.pdf"));
    toolkit::TSaveDialog::SetChooser([pdf](const QString&) { return std::optional<QString>(pdf); });
    QSignalSpy written(&form, &TForm1::reportWritten);
    form.Zapiszraport1Click();
    ok = written.wait(60000) && written.at(0).at(0).toString().isEmpty() && ok;
    const QString page = QDir(output).filePath(QStringLiteral("report-page"));
    ok = QProcess::execute(QStringLiteral("pdftoppm"),
                           {"-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", pdf, page})
             == 0
         && ok;
    std::printf("wrote %s.png\n", qPrintable(page));

    form.close();
    // The pictures are taken by now; a worker late to end cannot spoil them.
    static_cast<void>(EndWorkersForExit(std::chrono::seconds(2)));
    server.Stop();
    return ok ? 0 : 1;
}
