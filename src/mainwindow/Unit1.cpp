// The main window: its controls, the handlers of its buttons and menu items,
// and what only they call. The run itself, its rows and bookkeeping, is Run's.
#include "Unit1.h"

#include "browser/Unit2PrzegladarkaIE.h"
#include "core/BuildInfo.h"
#include "core/ResultColumns.h"
#include "core/Verdict.h"
#include "files/SafeFile.h"
#include "historyview/ChangesWindow.h"
#include "historyview/HistoryOption.h"
#include "historyview/HistoryWindow.h"
#include "historyview/RunHistory.h"
#include "historyview/SaveProtection.h"
#include "mainwindow/RunProgress.h"
#include "text/StrToInt.h"
#include "text/Text.h"
#include "text/TextFileLines.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/HiddenEdit.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"
#include "toolkit/QtText.h"
#include "toolkit/Settings.h"
#include "toolkit/StatusBar.h"

#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

using toolkit::ConnectHandler;

namespace {

// The address, then the sub-items.
std::vector<toolkit::TListView::Column> tableColumns()
{
    const auto column = [](const core::ResultColumn& c) {
        return toolkit::TListView::Column {QString::fromUtf8(c.caption.data(), qsizetype(c.caption.size())), c.width};
    };
    std::vector<toolkit::TListView::Column> columns {column(core::kAddressColumn)};
    for (const core::ResultColumn& c : core::kSubItemColumns)
        columns.push_back(column(c));
    for (const core::ResultColumn& c : core::kEntryLinkColumns)
        columns.push_back(column(c));
    return columns;
}

constexpr int kClientWidth = 752;
constexpr int kClientHeight = 733;

// The settings the program keeps between runs: the https option and the
// entry page check (the history option: historyview/HistoryOption.h).
const QString kCheckHttpsKey = QStringLiteral("CheckHttps");
const QString kVerifyLinksKey = QStringLiteral("VerifyEntryLinks");

// Anything but what SetCheckHttps writes, a hand-edited file say, leaves
// https off: the program goes to fewer places, never more.
bool storedCheckHttps() { return toolkit::Settings::Value(kCheckHttpsKey).toString() == QStringLiteral("true"); }

// Off unless SetVerifyLinks turned it on: one more request a found entry.
bool storedVerifyLinks() { return toolkit::Settings::Value(kVerifyLinksKey).toString() == QStringLiteral("true"); }

QFont designFont()
{
    const QString family = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                               ? QStringLiteral("Tahoma")
                               : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font(family);
    font.setPointSize(8);
    return font;
}

std::string trimmedText(const QString& text) { return std::string(text::Trim(toolkit::FromQString(text))); }

std::chrono::year_month_day today()
{
    const QDate date = QDate::currentDate();
    return {std::chrono::year {date.year()}, std::chrono::month {static_cast<unsigned>(date.month())},
            std::chrono::day {static_cast<unsigned>(date.day())}};
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    buildControls();
    LabeledEdit2->SetText(QStringLiteral("10"));
    FormCreate();
    UseHttpsForThisRun(storedCheckHttps());
    UseHistoryForThisRun(StoredHistoryOption());
    UseVerifyLinksForThisRun(storedVerifyLinks());
}

TForm1::~TForm1() { MyWatek::PrepareThreads(0); }

void TForm1::buildControls()
{
    QWidget* client = createControls();
    createMenu();
    layOutControls(client);
    connectHandlers();
    followRun();
    m_workers.OnWorkerEnded = [this](toolkit::TThread* worker) { WorkerFinished(worker); };
}

QWidget* TForm1::createControls()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Trawlik"));
    setFont(designFont());
    move(0, 0);

    // The client area holds the controls and, below them, the status bar.
    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight - toolkit::TStatusBar::kHeight);
    setCentralWidget(client);

    ListView1 = new toolkit::TListView(client);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Sprawdzane adresy"));
    ListView1->SetColumns(tableColumns());
    ListView1->setFixedSize(734, 329);

    LabeledEdit1 = new toolkit::TLabeledEdit(QStringLiteral("Szukana domena bez http:// "), 202, client);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));

    BitBtn1 = new QPushButton(QStringLiteral("BitBtn1"), client);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->hide();

    Memo1 = new toolkit::TMemo(client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Katalogi bez wpisu"));
    Memo1->SetWordWrap(true);
    Memo1->setPlainText(QStringLiteral("Memo1"));
    Memo1->setFixedSize(273, 289);

    StatusBar1 = new toolkit::TStatusBar({250, 150, 150, 60}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    m_progress = new RunProgress(StatusBar1);
    m_history = new RunHistory(this);

    Edit1 = new toolkit::THiddenEdit(QStringLiteral("Edit1"), client);
    Edit1->setObjectName(QStringLiteral("Edit1"));

    Button1 = new QPushButton(QStringLiteral("Start"), client);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedWidth(202);
    Button2 = new QPushButton(QStringLiteral("Stop"), client);
    Button2->setObjectName(QStringLiteral("Button2"));

    Memo2 = new toolkit::TMemo(client);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setAccessibleName(QStringLiteral("Znalezione wpisy"));
    Memo2->SetWordWrap(false);
    Memo2->setPlainText(QStringLiteral("Memo2"));
    Memo2->setFixedSize(455, 289);

    Button5 = new QPushButton(QStringLiteral("IE sprawdz"), client);
    Button5->setObjectName(QStringLiteral("Button5"));

    LabeledEdit2 = new toolkit::TLabeledEdit(QStringLiteral("Wątków"), 49, client);
    LabeledEdit2->setObjectName(QStringLiteral("LabeledEdit2"));
    return client;
}

void TForm1::createMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    Akcje1 = MainMenu1->addMenu(QStringLiteral("&Akcje"));
    Akcje1->setObjectName(QStringLiteral("Akcje1"));
    Wgrajadresy1 = Akcje1->addAction(QStringLiteral("Wgraj adresy SEOkatalogów"));
    Wgrajadresy1->setObjectName(QStringLiteral("Wgrajadresy1"));
    ImportzOrbisk1 = Akcje1->addAction(QStringLiteral("Import z Orbisk"));
    ImportzOrbisk1->setObjectName(QStringLiteral("ImportzOrbisk1"));
    Zapiszwyniki1 = Akcje1->addAction(QStringLiteral("Zapisz wyniki…"));
    Zapiszwyniki1->setObjectName(QStringLiteral("Zapiszwyniki1"));
    Zapiszwyniki1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    Akcje1->addSeparator();
    Sprawdzajhttps1 = Akcje1->addAction(QStringLiteral("Sprawdzaj także adresy https"));
    Sprawdzajhttps1->setObjectName(QStringLiteral("Sprawdzajhttps1"));
    Sprawdzajhttps1->setCheckable(true);
    Zapamietujwyniki1 = Akcje1->addAction(QStringLiteral("Zapamiętuj wyniki sprawdzeń"));
    Zapamietujwyniki1->setObjectName(QStringLiteral("Zapamietujwyniki1"));
    Zapamietujwyniki1->setCheckable(true);
    Sprawdzajlinki1 = Akcje1->addAction(QStringLiteral("Sprawdzaj link na stronie wpisu"));
    Sprawdzajlinki1->setObjectName(QStringLiteral("Sprawdzajlinki1"));
    Sprawdzajlinki1->setCheckable(true);
    Akcje1->addSeparator();
    Sprawdzponownie1 = Akcje1->addAction(QStringLiteral("Sprawdź ponownie nieudane"));
    Sprawdzponownie1->setObjectName(QStringLiteral("Sprawdzponownie1"));
    Porownajzpoprzednim1 = Akcje1->addAction(QStringLiteral("Porównaj z poprzednim sprawdzeniem…"));
    Porownajzpoprzednim1->setObjectName(QStringLiteral("Porownajzpoprzednim1"));
    Historiadomeny1 = Akcje1->addAction(QStringLiteral("Historia domeny…"));
    Historiadomeny1->setObjectName(QStringLiteral("Historiadomeny1"));
    // Enabled while the menu is open, once the history says that the domain
    // typed has two runs, or one.
    Porownajzpoprzednim1->setEnabled(false);
    Historiadomeny1->setEnabled(false);
    Zapiszraport1 = Akcje1->addAction(QStringLiteral("Zapisz raport PDF…"));
    Zapiszraport1->setObjectName(QStringLiteral("Zapiszraport1"));
    // Like the history's window: enabled while the menu is open, once the
    // history says that the domain typed has a recorded run.
    Zapiszraport1->setEnabled(false);
    Oprogramie1 = MainMenu1->addMenu(QStringLiteral("&Pomoc"));
    Oprogramie1->setObjectName(QStringLiteral("Oprogramie1"));
    Autor1 = Oprogramie1->addAction(QStringLiteral("O programie"));
    Autor1->setObjectName(QStringLiteral("Autor1"));

    OpenTextFileDialog1 = new toolkit::TOpenDialog(this);
    OpenTextFileDialog1->setObjectName(QStringLiteral("OpenTextFileDialog1"));
    SaveDialog1 = new toolkit::TSaveDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->SetFilter(QStringLiteral("Pliki CSV (*.csv)"));
    SaveDialog1->SetDefaultExt(QStringLiteral("csv"));
}

void TForm1::layOutControls(QWidget* client)
{
    auto* topRow = new QHBoxLayout;
    topRow->setSpacing(8);
    topRow->addWidget(LabeledEdit1, 0, Qt::AlignBottom);
    topRow->addWidget(LabeledEdit2, 0, Qt::AlignBottom);
    topRow->addWidget(Button1, 0, Qt::AlignBottom);
    topRow->addWidget(Button2, 0, Qt::AlignBottom);
    topRow->addStretch(1);
    topRow->addWidget(Button5, 0, Qt::AlignBottom);

    auto* memoRow = new QHBoxLayout;
    memoRow->setSpacing(6);
    memoRow->addWidget(Memo1);
    memoRow->addWidget(Memo2);
    memoRow->addStretch(1);

    auto* page = new QVBoxLayout;
    page->setContentsMargins(9, 6, 9, 6);
    page->setSpacing(6);
    page->addLayout(topRow);
    page->addWidget(ListView1);
    page->addLayout(memoRow);
    page->addStretch(1);

    client->setLayout(page);

    // The border is fixed: the window keeps its designed size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(ListView1, LabeledEdit1->Edit());
    setTabOrder(LabeledEdit1->Edit(), Memo1);
    setTabOrder(Memo1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Memo2);
    setTabOrder(Memo2, Button5);
    setTabOrder(Button5, LabeledEdit2->Edit());
    ListView1->setFocus();
}

void TForm1::connectHandlers()
{
    connect(m_progress, &RunProgress::changed, this, &TForm1::runProgress);
    ConnectHandler(Wgrajadresy1, &QAction::triggered, this, [this] { Wgrajadresy1Click(); });
    ConnectHandler(ImportzOrbisk1, &QAction::triggered, this, [this] { ImportzOrbisk1Click(); });
    ConnectHandler(Zapiszwyniki1, &QAction::triggered, this, [this] { Zapiszwyniki1Click(); });
    ConnectHandler(Sprawdzajhttps1, &QAction::triggered, this, [this] { Sprawdzajhttps1Click(); });
    ConnectHandler(Zapamietujwyniki1, &QAction::triggered, this, [this] { Zapamietujwyniki1Click(); });
    ConnectHandler(Sprawdzajlinki1, &QAction::triggered, this, [this] { Sprawdzajlinki1Click(); });
    ConnectHandler(Sprawdzponownie1, &QAction::triggered, this, [this] { Sprawdzponownie1Click(); });
    ConnectHandler(Porownajzpoprzednim1, &QAction::triggered, this, [this] { Porownajzpoprzednim1Click(); });
    ConnectHandler(Historiadomeny1, &QAction::triggered, this, [this] { Historiadomeny1Click(); });
    ConnectHandler(Zapiszraport1, &QAction::triggered, this, [this] { Zapiszraport1Click(); });
    ConnectHandler(Autor1, &QAction::triggered, this, [this] { Autor1Click(); });
    ConnectHandler(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    ConnectHandler(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    ConnectHandler(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    ConnectHandler(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(LabeledEdit2->Edit(), &QLineEdit::textChanged, this, &TForm1::PrepareWorkerThreads);

    // Typing costs the history nothing and nothing runs before the user
    // asks: the history is asked only when the menu opens.
    connect(Akcje1, &QMenu::aboutToShow, this, &TForm1::refreshHistoryActions);
}

void TForm1::followRun()
{
    Run::Events& events = m_run.events;
    events.rowsReplaced = [this] { showRows(); };
    events.cellChanged
        = [this](int row, int subItem) { ListView1->SetSubItem(row, subItem, m_run.SubItemText(row, subItem)); };
    events.cursorChanged = [this](const std::string& cursor) { Edit1->setText(toolkit::ToQString(cursor)); };
    events.verdictLine = [this](core::Verdict verdict, const std::string& line) {
        (verdict == core::Verdict::Missing ? Memo1 : Memo2)->QueueLine(line);
    };
    events.countsChanged = [this](int missing, int found) {
        StatusBar1->QueuePanelText(2, QStringLiteral("Nie: %1 Tak: %2").arg(missing).arg(found));
    };
    events.outcomeApplied = [this](int) { m_progress->OutcomeApplied(); };
}

void TForm1::showRows()
{
    ListView1->Clear();
    const std::vector<std::string> placeholders(core::kSubItemCount, std::string(core::kNotCheckedText));
    ListView1->BeginUpdate();
    // The row count is known: one allocation for the table's cells rather than
    // a doubling series that moves every cell again and makes a long list's
    // load grow faster than its length (bench/RESULTS.md, list load).
    ListView1->Reserve(static_cast<std::size_t>(m_run.RowCount()));
    for (int row = 0; row < m_run.RowCount(); ++row)
        ListView1->AddRow(m_run.Row(row).address, placeholders);
    ListView1->EndUpdate();
}

// Start creates all its workers in one handler, and creating hundreds of
// system threads there would hold the window (bench/RESULTS.md, UI lateness).
// Threads made ready while the user goes from the count to the button keep
// that handler short.
void TForm1::PrepareWorkerThreads()
{
    MyWatek::PrepareThreads(text::TryStrToInt(toolkit::FromQString(LabeledEdit2->Text())).value_or(0));
}

void TForm1::FormCreate()
{
    m_run.SetCursorText("-1");
    Memo1->Clear();
    Memo2->Clear();
    LabeledEdit1->SetText(QString());
}

void TForm1::FormClose()
{
    // Workers are neither stopped nor awaited here; the program's end does
    // that once the event loop is over.
    Workers.clear();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    toolkit::RunHandler([this] { FormClose(); });
    QMainWindow::closeEvent(event);
    emit closed();
}

QString TForm1::AboutText()
{
    return QStringLiteral("Trawlik %1\nAutor programu: %2\nKontakt z autorem: %3\n")
        .arg(QString::fromUtf8(buildinfo::Version), QString::fromUtf8(buildinfo::Author),
             QString::fromUtf8(buildinfo::Contact));
}

void TForm1::Autor1Click() { toolkit::ShowMessage(this, AboutText()); }

void TForm1::Wgrajadresy1Click() { LoadList(core::ListKind::Plain); }

void TForm1::ImportzOrbisk1Click() { LoadList(core::ListKind::Orbisk); }

// Saves what the table holds at this moment, during a run as well: rows in
// hand and rows not yet reached go in as they are shown.
void TForm1::Zapiszwyniki1Click()
{
    SaveDialog1->SetFileName(
        QString::fromStdString(core::ResultsFileName(toolkit::FromQString(LabeledEdit1->Text()), today()).bytes()));
    if (!SaveDialog1->Execute())
        return;
    files::SafeFile(toolkit::FileSystemName(SaveDialog1->FileName()), ProtectedFromSaves(m_loadedList))
        .Commit(core::ResultsCsv(m_run.ResultRows(), VerifiedLinks()));
}

void TForm1::Zapiszraport1Click() { SaveReport(trimmedText(LabeledEdit1->Text()), std::nullopt); }

void TForm1::SaveReport(const std::string& domain, std::optional<std::int64_t> runId)
{
    toolkit::TSaveDialog dialog(this);
    dialog.SetFilter(QStringLiteral("Dokumenty PDF (*.pdf)"));
    dialog.SetDefaultExt(QStringLiteral("pdf"));
    dialog.SetFileName(QString::fromStdString(core::ResultsFileName(domain, today(), "pdf").bytes()));
    if (!dialog.Execute())
        return;
    // Read and drawn off the UI thread: a report of thousands of rows takes
    // a while, and the history may be busy.
    m_history->WriteReport({domain, runId, {}}, toolkit::FileSystemName(dialog.FileName()), m_loadedList,
                           [this](const QString& failure) {
                               if (!failure.isEmpty())
                                   toolkit::ShowWarning(this, failure);
                               emit reportWritten(failure);
                           });
}

void TForm1::Sprawdzajhttps1Click() { SetCheckHttps(Sprawdzajhttps1->isChecked()); }

void TForm1::SetCheckHttps(bool on)
{
    UseHttpsForThisRun(on);
    // A settings file that cannot be written leaves the change to this run.
    toolkit::Settings::SetValue(kCheckHttpsKey, on);
}

void TForm1::UseHttpsForThisRun(bool on)
{
    Sprawdzajhttps1->setChecked(on);
    Search = HttpSearchStep(on);
    useEntryLinkStep();
}

void TForm1::Sprawdzajlinki1Click() { SetVerifyLinks(Sprawdzajlinki1->isChecked()); }

void TForm1::SetVerifyLinks(bool on)
{
    UseVerifyLinksForThisRun(on);
    toolkit::Settings::SetValue(kVerifyLinksKey, on);
}

void TForm1::UseVerifyLinksForThisRun(bool on)
{
    Sprawdzajlinki1->setChecked(on);
    // The columns of the check come with it, for the eye and for a screen
    // reader alike; the link's address is the results file's alone.
    const auto entryLinkColumns = static_cast<int>(core::kEntryLinkColumns.size());
    ListView1->SetShownColumns(1 + core::kSubItemCount + (on ? entryLinkColumns : 0));
    useEntryLinkStep();
}

void TForm1::useEntryLinkStep()
{
    // Created before the menu's items exist is too early: the constructor
    // sets both options once they do.
    if (Sprawdzajlinki1 == nullptr || Sprawdzajhttps1 == nullptr)
        return;
    CheckEntryLink = Sprawdzajlinki1->isChecked() ? HttpEntryLinkStep(Sprawdzajhttps1->isChecked()) : EntryLinkStep();
}

void TForm1::Zapamietujwyniki1Click() { SetRecordHistory(Zapamietujwyniki1->isChecked()); }

void TForm1::SetRecordHistory(bool on)
{
    UseHistoryForThisRun(on);
    StoreHistoryOption(on);
}

void TForm1::UseHistoryForThisRun(bool on)
{
    Zapamietujwyniki1->setChecked(on);
    m_recordHistory = on;
}

void TForm1::refreshHistoryActions()
{
    // Off the UI thread: the answer enables the items in the open menu.
    Porownajzpoprzednim1->setEnabled(false);
    Historiadomeny1->setEnabled(false);
    Zapiszraport1->setEnabled(false);
    const std::string domain = trimmedText(LabeledEdit1->Text());
    if (domain.empty())
        return;
    m_history->CountRuns(domain, [this, domain](int runs) {
        // An answer for a domain that has since been typed over says nothing.
        if (trimmedText(LabeledEdit1->Text()) != domain)
            return;
        Porownajzpoprzednim1->setEnabled(runs >= 2);
        Historiadomeny1->setEnabled(runs >= 1);
        Zapiszraport1->setEnabled(runs >= 1);
    });
}

void TForm1::Porownajzpoprzednim1Click()
{
    const std::string domain = trimmedText(LabeledEdit1->Text());
    m_history->Compare(domain, std::nullopt, [this](RunHistory::Comparison comparison) {
        if (!comparison.changes) {
            toolkit::ShowWarning(this, comparison.Failure());
            return;
        }
        LastChangesWindow = ShowChangesWindow(std::move(*comparison.changes), m_loadedList, this);
    });
}

void TForm1::Historiadomeny1Click()
{
    const std::string domain = trimmedText(LabeledEdit1->Text());
    auto* window = new HistoryWindow(domain, m_loadedList, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->SetReportHandler([this, domain](std::int64_t runId) { SaveReport(domain, runId); });
    LastHistoryWindow = window;
    window->show();
}

std::vector<std::int32_t> TForm1::RowsWithoutVerdict() const { return m_run.RowsWithoutVerdict(); }

bool TForm1::readyToCheck()
{
    if (toolkit::FromQString(LabeledEdit1->Text()).size() < 4) {
        toolkit::ShowWarning(this, QStringLiteral("Proszę wpisać nazwę szukanej domeny"));
        return false;
    }
    if (m_run.RowCount() == 0) {
        toolkit::ShowWarning(this, QStringLiteral("Proszę wgrać listę adresów do przeszuakania"));
        return false;
    }
    return true;
}

// Goes over the rows without a verdict as Start goes over the table, without
// Start's resets: the other rows, the two lists and the counts stay, and grow
// with what the re-checked rows give.
void TForm1::Sprawdzponownie1Click()
{
    if (ActiveWorkerCount > 0) {
        toolkit::ShowWarning(this, QStringLiteral("Sprawdzanie jeszcze trwa: nieudane adresy można sprawdzić "
                                                  "ponownie po jego końcu."));
        return;
    }
    if (!readyToCheck())
        return;
    auto rows = std::make_shared<const std::vector<std::int32_t>>(RowsWithoutVerdict());
    if (rows->empty()) {
        toolkit::ShowWarning(this, QStringLiteral("Każdy adres ma już wynik: nie ma czego sprawdzać ponownie."));
        return;
    }
    const std::int32_t count = text::StrToInt(toolkit::FromQString(LabeledEdit2->Text()));
    // The re-checked rows are claimed anew: a report of an earlier claim is
    // the earlier run's.
    m_run.ClaimAnew();
    m_progress->Clear();
    const int rowsOfRun = static_cast<int>(rows->size());
    beginRun(std::move(rows), count, true);
    spawnWorkers(count, rowsOfRun);
}

void TForm1::beginRun(std::shared_ptr<const std::vector<std::int32_t>> rows, std::int32_t workers, bool recheck)
{
    RunOptions options;
    options.domain = trimmedText(LabeledEdit1->Text());
    options.https = Sprawdzajhttps1->isChecked();
    options.verifyLinks = Sprawdzajlinki1->isChecked();
    options.rows = std::move(rows);
    m_run.Begin(std::move(options), workers, text::Utf8String(m_listFile.toStdString()), recheck,
                ActiveWorkerCount > 0);
}

history::RunRecord TForm1::CurrentRun() const { return m_run.CurrentRun(); }

bool TForm1::VerifiedLinks() const { return m_run.VerifiedLinks(); }

void TForm1::RecordRun()
{
    if (!m_recordHistory || !m_run.Ledger().HasRun())
        return;
    history::RunRecord run = CurrentRun();
    if (run.rows.empty())
        return;
    m_history->Record(std::move(run), [this](const QString& failure) {
        if (!failure.isEmpty())
            toolkit::ShowWarning(this, failure);
        emit historyRecorded(failure);
    });
}

void TForm1::LoadList(core::ListKind kind)
{
    if (!OpenTextFileDialog1->Execute())
        return;
    LoadListFrom(kind, QFile::encodeName(OpenTextFileDialog1->FileName()).toStdString());
}

void TForm1::LoadListFrom(core::ListKind kind, const std::string& path)
{
    // The run's rows are gone with the list it went through, also when the
    // new list then cannot be read.
    m_progress->Clear();
    const QString fileName = QFile::decodeName(QByteArray::fromStdString(path));
    m_run.LoadList(kind, path, toolkit::FromQString(QDir::toNativeSeparators(fileName)));
    m_loadedList = files::IdentityOfFile(path);
    m_listFile = fileName;
    StatusBar1->SetPanelText(0, QStringLiteral("Lista zawiera %1 adresów").arg(m_run.RowCount()));
    StatusBar1->SetPanelText(1, QStringLiteral("---"));
}

void TForm1::Button1Click()
{
    if (!readyToCheck())
        return;
    m_run.SetCounts(0, 0);
    Memo1->Clear();
    Memo2->Clear();
    // Reports of rows claimed until now are the earlier run's.
    m_run.ClaimAnew();
    // The bar is a run's with workers: one that starts none shows none.
    m_progress->Clear();
    // A new step reads each host's robots.txt anew; a re-check goes on with
    // what its run has read.
    useEntryLinkStep();
    const std::int32_t count = text::StrToInt(toolkit::FromQString(LabeledEdit2->Text()));
    beginRun(nullptr, count, false);
    spawnWorkers(count, m_run.RowCount());
}

void TForm1::spawnWorkers(std::int32_t count, int rowsOfRun)
{
    // The spawn step runs as the hidden button's click; a failure in it ends
    // Start as well, so it is called here rather than through the signal.
    // Every spawn step queues its count for panel 1: the last one is shown
    // as Start ends, however it ends, and not only if no worker's end has
    // replaced it in the queue by then.
    try {
        for (std::int32_t i = 0; i < count; ++i) {
            BitBtn1Click();
            if (i == 0)
                m_progress->Start(rowsOfRun);
        }
    } catch (...) {
        StatusBar1->FlushQueuedTexts();
        throw;
    }
    StatusBar1->FlushQueuedTexts();
}

void TForm1::BitBtn1Click()
{
    m_workers.Spawn(trimmedText(LabeledEdit1->Text()));
    // Start makes hundreds of workers in one go: the panel shows the last count.
    StatusBar1->QueuePanelText(1, QStringLiteral("Aktywnych wątków: %1").arg(ActiveWorkerCount));
    ListView1->setFocus();
}

void TForm1::WorkerFinished(toolkit::TThread* /*Sender*/)
{
    StatusBar1->QueuePanelText(1, QStringLiteral("Watków : %1").arg(ActiveWorkerCount));
    if (ActiveWorkerCount == 0) {
        // Reports reach the boxes a few times a second; the run's last ones
        // are shown as it ends, not a moment later.
        Memo1->FlushQueuedLines();
        Memo2->FlushQueuedLines();
        StatusBar1->FlushQueuedTexts();
        m_run.Ledger().NoteEnded();
        if (RecordWhenRunEnds)
            RecordRun();
        m_progress->RunEnded();
    }
}

int TForm1::RowsDone() const { return m_progress->RowsDone(); }

int TForm1::RowsOfRun() const { return m_progress->RowsOfRun(); }

void TForm1::Button2Click() { m_workers.Stop(); }

void TForm1::Button5Click()
{
    const int row = ListView1->SelectedIndex();
    if (row < 0) {
        toolkit::ShowWarning(this, QStringLiteral("Proszę wybrać adres"));
        return;
    }
    const QString address = toolkit::ToQString(ListView1->Caption(row));
    auto* browser = new TForm2;
    toolkit::TApplication::Instance()->Adopt(browser);
    browser->StatusBar1->SetPanelText(2, toolkit::ToQString(trimmedText(LabeledEdit1->Text())));
    browser->Navigate(address);
    // The address is a list line, of any length.
    browser->setWindowTitle(QStringLiteral("Strona: ") + toolkit::Shortened(address, toolkit::kLongestShownText));
    browser->show();
}
