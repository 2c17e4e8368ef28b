/*
 * Shows the recorded runs of one domain as a sortable table and a line chart, and lets the user
 * compare, report on or remove them. Refresh starts a chain of callbacks: the runs are read page
 * by page into the model, each page redraws the chart, and then the entries won and lost are
 * filled in part by part. The model keeps the latest run first, and the chart, the paging and the
 * comparison rely on that order, while a proxy alone carries the sorting the user sees. A
 * generation number ties each read or count to the Refresh that asked for it, so late answers are
 * dropped. While a removal runs, m_busy keeps the action buttons disabled.
 */
#include "HistoryWindow.h"

#include "historyview/ChangesWindow.h"
#include "historyview/TimeAxis.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/QtText.h"
#include "toolkit/RowTable.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <memory>

namespace {

// The most runs whose points the chart marks.
constexpr qsizetype kMostMarkedRuns = 60;

// The longest list file name a cell shows: the file keeps whatever was picked.
constexpr qsizetype kLongestListName = 300;

// The time is shown in the local time zone and cut to the minute, so two runs within one minute
// read the same; code that orders runs uses the milliseconds instead.
QString dateOf(std::int64_t millisecondsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// The list's file name, which tells lists apart in a narrow column; the
// whole path, as picked, goes to the tooltip.
QString listFileName(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text. "/home/a/lista.txt"
    // gives "lista.txt", while "/home/a/" leaves an empty name and falls back to the path.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? path : name;
}

// The sign is written by hand, so a negative value is negated first to keep its own hyphen out: 5
// gives "+5", -3 gives "−3" and 0 stays bare.
QString signedNumber(int value)
{
    // U+2212, the minus sign that a screen reader reads as "minus".
    return value > 0   ? QStringLiteral("+%1").arg(value)
           : value < 0 ? QStringLiteral("\u2212%1").arg(-value)
                       : QStringLiteral("0");
}

// The series of the chart and what each takes from a run.
struct SeriesKind {
    const char16_t* name;
    // An empty result means the run has no such number, and rebuildChart then leaves the point out
    // rather than drawing a zero.
    std::optional<int> (*value)(const history::RunSummary&);
};

// The order is a contract: setUpChart adds the chart's series in it, and rebuildChart finds them
// again by index and treats the first three as the ones that stay visible. A new kind placed
// before the last one needs the check on k changed as well.
const std::array<SeriesKind, 4> kSeries {{
    {u"Jest", [](const history::RunSummary& run) { return std::optional<int>(run.found); }},
    {u"Nie", [](const history::RunSummary& run) { return std::optional<int>(run.missing); }},
    {u"Bez werdyktu", [](const history::RunSummary& run) { return std::optional<int>(run.withoutVerdict); }},
    {u"Linki dofollow", [](const history::RunSummary& run) { return run.followedLinks; }},
}};

} // namespace

HistoryModel::HistoryModel(QObject* parent) : QAbstractTableModel(parent) { }

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent must report no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_runs.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const history::RunSummary& run = m_runs[static_cast<std::size_t>(index.row())];
    // An empty count has two meanings, told apart by previousId: 0 means there is no earlier run
    // to compare with, shown as a dash, and anything else means the count is still to come, shown
    // as an ellipsis. For sorting both become -1, which puts them below a true 0.
    const auto change = [&](const std::optional<int>& value) -> QVariant {
        if (role == kSortRole)
            return value ? *value : -1;
        if (value)
            return *value;
        // No run before it, or not yet counted.
        if (role == Qt::AccessibleTextRole)
            return run.previousId == 0 ? QStringLiteral("brak wcześniejszego sprawdzenia") : QStringLiteral("liczę");
        return run.previousId == 0 ? QStringLiteral("–") : QStringLiteral("…");
    };
    // Handled before the role filter below, because this column also answers the tooltip role.
    if (index.column() == List)
        return listCell(run, role);
    // Views ask for check state, alignment and other roles too; a bare count returned for those
    // would be taken as a setting, for instance as a checkbox to draw.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != kSortRole)
        return {};
    switch (index.column()) {
    case Date:
        // Sorting goes by the raw time, since the shown text starts with the day: as text,
        // "02.01.2025" would come before "31.12.2024".
        return role == kSortRole ? QVariant(static_cast<qlonglong>(run.startedAt)) : QVariant(dateOf(run.startedAt));
    case Directories:
        return run.directories;
    case Found:
        return run.found;
    case Missing:
        return run.missing;
    case WithoutVerdict:
        return run.withoutVerdict;
    case NewEntries:
        return change(run.newEntries);
    case LostEntries:
        return change(run.lostEntries);
    default:
        return {};
    }
}

// The cell sorts by the short name it shows, so lists with the same file name in different folders
// count as equal, and only the tooltip and the accessible text tell them apart.
QVariant HistoryModel::listCell(const history::RunSummary& run, int role)
{
    const QString path = QString::fromUtf8(run.listFile.bytes());
    switch (role) {
    case Qt::DisplayRole:
    case kSortRole:
        return toolkit::Shortened(listFileName(path), kLongestListName);
    case Qt::AccessibleTextRole:
        return toolkit::Shortened(path, toolkit::kLongestShownText);
    case Qt::ToolTipRole:
        // Qt tooltips guess whether a text is markup, and a path may hold any characters, so it
        // goes through PlainToolTip.
        return toolkit::PlainToolTip(toolkit::Shortened(path, toolkit::kLongestShownText));
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    // Indexed by section, so the captions must stay in the order of the column numbers that data()
    // switches on. Static, so the strings are built once and not at each paint.
    static const std::array<QString, ColumnCount> captions {
        QStringLiteral("Data"),       QStringLiteral("Lista"),         QStringLiteral("Katalogów"),
        QStringLiteral("Jest"),       QStringLiteral("Nie"),           QStringLiteral("Bez werdyktu"),
        QStringLiteral("Nowe wpisy"), QStringLiteral("Utracone wpisy")};
    return section >= 0 && section < ColumnCount ? captions[static_cast<std::size_t>(section)] : QVariant();
}

// The reset makes attached views drop their selection and current row, which is why showRuns sets
// a current row again after the first page.
void HistoryModel::SetRuns(std::vector<history::RunSummary> runs)
{
    beginResetModel();
    m_runs = std::move(runs);
    endResetModel();
}

// Adds older runs at the end, which keeps the latest first and, unlike a reset, leaves the user's
// selection alone.
void HistoryModel::AppendRuns(std::vector<history::RunSummary> runs)
{
    // With nothing to add, the last row below would come out one less than the first, a range that
    // beginInsertRows does not accept.
    if (runs.empty())
        return;
    // Both ends are inclusive: 200 rows and 3 new ones announce rows 200 to 202.
    beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(runs.size()) - 1);
    m_runs.insert(m_runs.end(), std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));
    endInsertRows();
}

// Fills in the counts by run id in one forward pass: each search starts at the row of the previous
// match, so a whole part costs about one walk over the table. Counts given in another order than
// the rows' would be missed.
void HistoryModel::SetChanges(const std::vector<RunHistory::ChangeCount>& counts)
{
    if (counts.empty())
        return;
    // Start values that the first match replaces through min and max; if no run matches, last
    // stays -1 and no signal goes out.
    int first = rowCount();
    int last = -1;
    std::size_t at = 0;
    for (const RunHistory::ChangeCount& count : counts) {
        // The counts come in the table's order; a run removed meanwhile is passed over.
        const auto found = std::find_if(m_runs.begin() + static_cast<std::ptrdiff_t>(std::min(at, m_runs.size())),
                                        m_runs.end(), [&](const auto& run) { return run.id == count.id; });
        // The search position stays where it was, so the next count is still looked for from the
        // last match on.
        if (found == m_runs.end())
            continue;
        found->newEntries = count.changes.newEntries;
        found->lostEntries = count.changes.lostEntries;
        at = static_cast<std::size_t>(found - m_runs.begin());
        first = std::min(first, static_cast<int>(at));
        last = std::max(last, static_cast<int>(at));
    }
    // One signal covers the span from the first to the last row touched, instead of one for each
    // run, which would have the proxy and the view work again every time.
    if (last >= 0)
        emit dataChanged(index(first, NewEntries), index(last, LostEntries));
}

// The widgets are created in the initialiser list and wired by the set-up calls, whose order
// matters: the buttons must exist in full before layOut chains the tab order, and the chart needs
// its axes and series before rebuildChart.
HistoryWindow::HistoryWindow(std::string domain, std::optional<files::FileIdentity> listFile, QWidget* parent)
    : QDialog(parent),
      m_domain(std::move(domain)),
      m_listFile(listFile),
      m_history(new RunHistory(this)),
      m_model(new HistoryModel(this)),
      m_sorted(new QSortFilterProxyModel(this)),
      m_table(new QTableView(this)),
      m_chartView(new QChartView(this)),
      m_status(new QLabel(this)),
      m_compare(new QPushButton(QStringLiteral("Porównaj"), this)),
      m_report(new QPushButton(QStringLiteral("Raport PDF…"), this)),
      m_remove(new QPushButton(QStringLiteral("Usuń"), this))
{
    setObjectName(QStringLiteral("HistoryWindow"));
    // The domain is the user's own typing, shown as plain text like any other.
    setWindowTitle(QStringLiteral("Historia sprawdzeń: %1").arg(toolkit::PlainForDisplay(m_domain)));
    setAccessibleName(windowTitle());
    resize(900, 640);

    setUpStatus();
    setUpChart();
    setUpTable();
    QPushButton* close = nullptr;
    QDialogButtonBox* buttons = setUpButtons(close);
    layOut(buttons, close);

    // Draws the empty chart first, so that it has a date range and an accessible description while
    // the history is still being read.
    rebuildChart();
    Refresh();
}

void HistoryWindow::setUpStatus()
{
    m_status->setObjectName(QStringLiteral("HistoryStatus"));
    // Failure texts end up in this label too, and plain text keeps QLabel from reading any of them
    // as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Must follow the interaction flags, as QLabel chooses a focus policy itself when they change.
    // StrongFocus lets Tab reach the status, so a keyboard or screen reader user can read it.
    m_status->setFocusPolicy(Qt::StrongFocus);
    m_status->setAccessibleName(QStringLiteral("Stan historii"));
    m_status->setText(QStringLiteral("Wczytywanie historii…"));
}

void HistoryWindow::setUpChart()
{
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* dates = new QDateTimeAxis(chart);
    dates->setTitleText(QStringLiteral("Data sprawdzenia"));
    auto* counts = new QValueAxis(chart);
    counts->setLabelFormat(QStringLiteral("%d"));
    counts->setTitleText(QStringLiteral("Katalogów"));
    // The axes have to belong to the chart before a series can attach to them, and likewise each
    // series is added before its attachAxis calls.
    chart->addAxis(dates, Qt::AlignBottom);
    chart->addAxis(counts, Qt::AlignLeft);
    for (const SeriesKind& kind : kSeries) {
        auto* series = new QLineSeries(chart);
        series->setName(QString::fromUtf16(kind.name));
        chart->addSeries(series);
        series->attachAxis(dates);
        series->attachAxis(counts);
        // The point comes in axis values, not pixels: x is milliseconds since the epoch, as
        // rebuildChart stores it, and y is the count.
        connect(series, &QLineSeries::hovered, this, [series](const QPointF& point, bool state) {
            if (!state) {
                QToolTip::hideText();
                return;
            }
            // The program's own words and numbers: no markup to guess at.
            QToolTip::showText(QCursor::pos(), QStringLiteral("%1, %2: %3")
                                                   .arg(series->name(), dateOf(static_cast<std::int64_t>(point.x())))
                                                   .arg(static_cast<int>(point.y())));
        });
    }
    m_chartView->setObjectName(QStringLiteral("HistoryChart"));
    // The view comes with a chart of its own, which setChart hands back
    // rather than deletes.
    std::unique_ptr<QChart> madeByTheView(m_chartView->chart());
    m_chartView->setChart(chart);
    m_chartView->setFocusPolicy(Qt::StrongFocus);
    m_chartView->setAccessibleName(QStringLiteral("Wykres wyników sprawdzeń w czasie"));
    m_chartView->setMinimumHeight(220);
}

void HistoryWindow::setUpTable()
{
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(HistoryModel::kSortRole);
    m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_table->setObjectName(QStringLiteral("HistoryTable"));
    m_table->setAccessibleName(QStringLiteral("Sprawdzenia domeny"));
    m_table->setAccessibleDescription(
        QStringLiteral("Jedno sprawdzenie w wierszu, najnowsze na górze. Zaznacz dwa, aby je porównać."));
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(-1, Qt::AscendingOrder); // the latest first, as read, until a header is clicked
    toolkit::SetUpRowTable(*m_table, QAbstractItemView::ExtendedSelection);
    fitColumns();
    // Connected only after setModel, which gives the table a new selection model; a connection
    // made earlier would stay with the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateButtons(); });
}

void HistoryWindow::fitColumns()
{
    // Every column in view at the window's size, none of them cut: each but
    // the list's as wide as its caption or its widest likely value, and the
    // list's, a file name with the path in its tooltip, takes what is left.
    // Measured once rather than fitted to the contents, which would measure
    // every row again as the counts of thousands of runs come in.
    QHeaderView* header = m_table->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(HistoryModel::List, QHeaderView::Stretch);
    const QFontMetrics metrics(m_table->font());
    // The item's text margins, as the style draws them, and the grid line.
    const int margins = 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1) + 1;
    // A sample made mostly of wide digits, "28.12.2088 20:48", so that real dates fit in
    // proportional fonts too.
    const QString date = dateOf(QDateTime(QDate(2088, 12, 28), QTime(20, 48)).toMSecsSinceEpoch());
    // Counts of a list of up to a million directories.
    const QString count = QStringLiteral("888888");
    for (int column = 0; column < HistoryModel::ColumnCount; ++column) {
        if (column == HistoryModel::List)
            continue;
        const int value = metrics.horizontalAdvance(column == HistoryModel::Date ? date : count) + margins;
        // The wider of caption and sample wins: a caption hint of 90 against a sample of 55 gives
        // 90.
        m_table->setColumnWidth(column, std::max(header->sectionSizeHint(column), value));
    }
}

// Hands the close button back through `close`, because it is not kept as a member and layOut needs
// it as the last stop of the tab order.
QDialogButtonBox* HistoryWindow::setUpButtons(QPushButton*& close)
{
    m_compare->setObjectName(QStringLiteral("HistoryCompare"));
    m_compare->setAccessibleName(QStringLiteral("Porównaj zaznaczone sprawdzenia"));
    m_report->setObjectName(QStringLiteral("HistoryReport"));
    m_report->setAccessibleName(QStringLiteral("Raport PDF zaznaczonego sprawdzenia"));
    m_remove->setObjectName(QStringLiteral("HistoryRemove"));
    m_remove->setAccessibleName(QStringLiteral("Usuń zaznaczone sprawdzenia z historii"));
    close = new QPushButton(QStringLiteral("Zamknij"), this);
    auto* buttons = new QDialogButtonBox(this);
    for (QPushButton* button : {m_compare, m_report, m_remove}) {
        // Nothing is selected yet; updateButtons enables each button once the selection allows it.
        button->setEnabled(false);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // press one of these, the removal included.
        button->setAutoDefault(false);
        buttons->addButton(button, QDialogButtonBox::ActionRole);
    }
    buttons->addButton(close, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    toolkit::ConnectHandler(m_compare, &QPushButton::clicked, this, [this] { CompareClick(); });
    toolkit::ConnectHandler(m_remove, &QPushButton::clicked, this, [this] { RemoveClick(); });
    toolkit::ConnectHandler(m_report, &QPushButton::clicked, this, [this] {
        // The selection is read at the time of the click, and the handler may still be unset, so
        // both conditions are checked here as well as in updateButtons.
        const std::vector<std::int64_t> runs = SelectedRuns();
        if (m_reportHandler && runs.size() == 1)
            m_reportHandler(runs.front());
    });
    return buttons;
}

void HistoryWindow::layOut(QDialogButtonBox* buttons, QPushButton* close)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_chartView, 1);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);

    // Each call links just one pair, so the chain is built from front to back, each call starting
    // at the widget where the one before ended.
    setTabOrder(m_status, m_chartView);
    setTabOrder(m_chartView, m_table);
    setTabOrder(m_table, m_compare);
    setTabOrder(m_compare, m_report);
    setTabOrder(m_report, m_remove);
    setTabOrder(m_remove, close);
    m_table->setFocus();
}

// Hidden series are left out, so the links' line is missing here until a run has counted them. The
// cast holds because setUpChart adds nothing but line series.
QList<QLineSeries*> HistoryWindow::Series() const
{
    QList<QLineSeries*> shown;
    for (QAbstractSeries* series : m_chartView->chart()->series()) {
        if (series->isVisible())
            shown << static_cast<QLineSeries*>(series);
    }
    return shown;
}

void HistoryWindow::SetReportHandler(std::function<void(std::int64_t)> handler)
{
    m_reportHandler = std::move(handler);
    // The report button depends on the handler being set, so its state is worked out anew.
    updateButtons();
}

// Returns the ids in the model's order, latest run first, whatever the sorting or the order of
// clicking. Proxy rows are mapped to model rows and sorted: picking model row 7 and then row 2
// gives the id of row 2 first. CompareClick relies on this to tell the later run from the earlier.
std::vector<std::int64_t> HistoryWindow::SelectedRuns() const
{
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(m_sorted->mapToSource(index).row()));
    std::sort(rows.begin(), rows.end());
    std::vector<std::int64_t> ids;
    for (const std::size_t row : rows) {
        if (row < m_model->Runs().size())
            ids.push_back(m_model->Runs()[row].id);
    }
    return ids;
}

void HistoryWindow::Refresh()
{
    // Raised before the read starts, so that callbacks of earlier reads and counts see another
    // number and stop, and their runs never mix with the new ones.
    ++m_generation;
    readRuns(0);
}

// Reads one page of runs older than the given id, where 0 means from the latest, and its callback
// asks for the next page. The chain ends when a page comes back short, its last run has no
// predecessor, or the limit kMostRuns is reached; then the counting starts.
void HistoryWindow::readRuns(std::int64_t olderThan)
{
    const int generation = m_generation;
    const bool first = olderThan == 0;
    const int shown = first ? 0 : m_model->rowCount();
    // The last page is cut to the room left: with 30 runs to go before kMostRuns, at most 30 are
    // asked for, and with none to go the count is 0.
    const int count = std::min(first ? kFirstRuns : kRunsPerRead, kMostRuns - shown);
    m_history->Summarize(m_domain, count, olderThan, [this, generation, first, count](RunHistory::Summaries summaries) {
        if (generation != m_generation)
            return;
        if (!summaries.failure.isEmpty()) {
            tellFailure(summaries.failure);
            // Sent after a failure too, so whoever waits for the read to finish is not left
            // waiting.
            emit runsShown();
            return;
        }
        // Worked out before the runs are moved away below. The check on count guards back(): at
        // the limit a page of 0 runs matches a count of 0, and back() on an empty vector is
        // undefined.
        const bool more
            = static_cast<int>(summaries.runs.size()) == count && count > 0 && summaries.runs.back().previousId != 0;
        showRuns(std::move(summaries.runs), first);
        if (first)
            emit runsShown();
        // The older runs next; the entries won and lost once every run is in.
        if (more)
            readRuns(m_model->Runs().back().id);
        else
            countChanges(0);
    });
}

void HistoryWindow::showRuns(std::vector<history::RunSummary> runs, bool first)
{
    if (first)
        m_model->SetRuns(std::move(runs));
    else
        m_model->AppendRuns(std::move(runs));
    const std::size_t count = m_model->Runs().size();
    m_status->setText(count == 0 ? QStringLiteral("Historia nie ma sprawdzeń tej domeny.")
                                 : QStringLiteral("Sprawdzeń w historii: %1.").arg(count));
    rebuildChart();
    // Only on the first page, since moving the current row as older pages arrive would take away a
    // selection the user has made meanwhile. The row is the proxy's, so it is the top one as
    // shown.
    if (first && m_sorted->rowCount() > 0)
        m_table->setCurrentIndex(m_sorted->index(0, 0));
    // Needed even when no row is picked: a model reset clears the selection without a
    // selectionChanged signal, so the buttons would keep their old state.
    updateButtons();
}

// Counts the runs from this index on, a part at a time, each callback starting the next. If
// kRunsPerCount were 20, 45 runs would go as 0–20, 20–40 and 40–45, and the call with 45 would
// emit changesCounted. An empty history emits it at once.
void HistoryWindow::countChanges(std::size_t from)
{
    const std::vector<history::RunSummary>& all = m_model->Runs();
    if (from >= all.size()) {
        emit changesCounted();
        return;
    }
    const std::size_t to = std::min(all.size(), from + kRunsPerCount);
    std::vector<history::RunSummary> part(all.begin() + static_cast<std::ptrdiff_t>(from),
                                          all.begin() + static_cast<std::ptrdiff_t>(to));
    const int generation = m_generation;
    // One part at a time: a comparison or a removal asked for meanwhile
    // comes next on the history's thread.
    m_history->CountChanges(std::move(part),
                            [this, generation, to](const std::vector<RunHistory::ChangeCount>& counts) {
                                if (generation != m_generation)
                                    return;
                                m_model->SetChanges(counts);
                                countChanges(to);
                            });
}

// Redraws all lines, both axes and the accessible description from the model's runs; showRuns
// calls it after each page, so the range grows backwards in time as older runs arrive.
void HistoryWindow::rebuildChart()
{
    const std::vector<history::RunSummary>& runs = m_model->Runs();
    QChart* chart = m_chartView->chart();
    const QList<QAbstractSeries*> series = chart->series();
    int highest = 0;
    for (std::size_t k = 0; k < kSeries.size(); ++k) {
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(runs.size()));
        // The chart runs forward in time.
        for (std::size_t i = runs.size(); i-- > 0;) {
            const history::RunSummary& run = runs[i];
            if (const std::optional<int> value = kSeries[k].value(run)) {
                points.append(QPointF(static_cast<qreal>(run.startedAt), *value));
                highest = std::max(highest, *value);
            }
        }
        auto* line = static_cast<QLineSeries*>(series[static_cast<qsizetype>(k)]);
        line->replace(points);
        // A marker a run while they can be told apart; over hundreds of runs
        // they cost each paint and show nothing more than the line.
        line->setPointsVisible(points.size() <= kMostMarkedRuns);
        // The links followed only once a run counted them.
        line->setVisible(k < 3 || !points.isEmpty());
    }
    const auto axes = chart->axes(Qt::Horizontal);
    auto* dates = static_cast<QDateTimeAxis*>(axes.front());
    auto* counts = static_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
    if (runs.empty()) {
        const QDateTime now = QDateTime::currentDateTime();
        dates->setRange(now.addDays(-1), now);
    } else {
        QDateTime first = QDateTime::fromMSecsSinceEpoch(runs.back().startedAt);
        QDateTime last = QDateTime::fromMSecsSinceEpoch(runs.front().startedAt);
        // A single run, or runs with the same time, would make a range of no width; an hour is
        // added on each side, so a run at 12:00 shows 11:00 to 13:00.
        if (first >= last) {
            first = first.addSecs(-3600);
            last = last.addSecs(3600);
        }
        dates->setRange(first, last);
    }
    // The label format and tick count depend on the span, so they are chosen after the range is
    // set, and read from the axis to cover the empty case too.
    const historyview::TimeAxis axis
        = historyview::TimeAxisFor(dates->min().toMSecsSinceEpoch(), dates->max().toMSecsSinceEpoch());
    dates->setFormat(axis.format);
    dates->setTickCount(axis.tickCount);
    // At least 1, or a history of zeros would give an axis from 0 to 0. applyNiceNumbers then
    // rounds this range and sets the ticks, so it has to come second.
    counts->setRange(0, std::max(highest, 1));
    counts->applyNiceNumbers();
    m_chartView->setAccessibleDescription(ChartDescription());
}

// Says in words what the chart shows, for screen readers: the latest run's numbers and, with two
// or more runs, the difference from the oldest one read so far. From 40 found to 37 the second
// sentence says "Jest −3".
QString HistoryWindow::ChartDescription() const
{
    const std::vector<history::RunSummary>& runs = m_model->Runs();
    if (runs.empty())
        return QStringLiteral("Brak sprawdzeń w historii.");
    const history::RunSummary& latest = runs.front();
    const history::RunSummary& first = runs.back();
    QString text = QStringLiteral("Ostatnie sprawdzenie, %1: Jest %2, Nie %3, Bez werdyktu %4")
                       .arg(dateOf(latest.startedAt))
                       .arg(latest.found)
                       .arg(latest.missing)
                       .arg(latest.withoutVerdict);
    if (latest.followedLinks)
        text += QStringLiteral(", Linki dofollow %1").arg(*latest.followedLinks);
    text += QLatin1Char('.');
    if (runs.size() > 1) {
        text += QStringLiteral(" Zmiana od pierwszego sprawdzenia, %1: Jest %2, Nie %3, Bez werdyktu %4.")
                    .arg(dateOf(first.startedAt), signedNumber(latest.found - first.found),
                         signedNumber(latest.missing - first.missing),
                         signedNumber(latest.withoutVerdict - first.withoutVerdict));
    }
    return text;
}

// Two selected runs can be compared with each other, and a single one with its predecessor, if it
// has one. Depends on the selection, the runs, m_busy and the report handler, so a change to any
// of them has to be followed by a call.
void HistoryWindow::updateButtons()
{
    const std::vector<std::int64_t> selected = SelectedRuns();
    bool comparable = selected.size() == 2;
    if (selected.size() == 1) {
        const auto& runs = m_model->Runs();
        const auto run = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.id == selected[0]; });
        comparable = run != runs.end() && run->previousId != 0;
    }
    m_compare->setEnabled(!m_busy && comparable);
    m_remove->setEnabled(!m_busy && !selected.empty());
    m_report->setEnabled(!m_busy && m_reportHandler && selected.size() == 1);
}

void HistoryWindow::tellFailure(const QString& failure)
{
    // The label keeps the message readable after the warning has been closed.
    m_status->setText(failure);
    toolkit::ShowWarning(this, failure);
}

void HistoryWindow::CompareClick()
{
    const std::vector<std::int64_t> selected = SelectedRuns();
    const auto& runs = m_model->Runs();
    std::int64_t before = 0;
    std::int64_t now = 0;
    if (selected.size() == 2) {
        // The table lists the latest first, whatever the sorting shows.
        now = selected[0];
        before = selected[1];
    } else if (selected.size() == 1) {
        const auto run = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.id == selected[0]; });
        // Without a predecessor there is nothing to compare a single run with.
        if (run == runs.end() || run->previousId == 0)
            return;
        now = run->id;
        before = run->previousId;
    } else {
        return;
    }
    m_history->CompareRuns(before, now, [this](RunHistory::Comparison comparison) {
        if (!comparison.changes) {
            tellFailure(comparison.Failure());
            return;
        }
        // The new window is a child of this one and is given the list's identity, so that a save
        // from it does not replace that file.
        LastChangesWindow = ShowChangesWindow(std::move(*comparison.changes), m_listFile, this);
    });
}

void HistoryWindow::RemoveClick()
{
    std::vector<std::int64_t> selected = SelectedRuns();
    if (selected.empty() || m_busy)
        return;
    const QString question
        = selected.size() == 1
              ? QStringLiteral("Usunąć z historii zaznaczone sprawdzenie domeny %1? Tego nie można cofnąć.")
                    .arg(toolkit::PlainForDisplay(m_domain))
              : QStringLiteral("Usunąć z historii %1 zaznaczonych sprawdzeń domeny %2? Tego nie można cofnąć.")
                    .arg(selected.size())
                    .arg(toolkit::PlainForDisplay(m_domain));
    if (!toolkit::Confirm(this, question))
        return;
    // Set only after the user agrees, so a refusal leaves nothing to undo. From here until the
    // answer the buttons stay disabled, and a second removal returns early.
    m_busy = true;
    updateButtons();
    m_status->setText(QStringLiteral("Usuwanie sprawdzeń z historii…"));
    m_history->Remove(std::move(selected), [this](const QString& failure) {
        // Cleared first, for both outcomes: updateButtons below, and the one that showRuns calls
        // after Refresh, would otherwise leave the buttons disabled.
        m_busy = false;
        if (!failure.isEmpty()) {
            tellFailure(failure);
            updateButtons();
            emit runsShown();
            return;
        }
        // Reads everything again instead of dropping rows, so the chart, the predecessors and the
        // counts of the remaining runs all come fresh from the history.
        Refresh();
    });
}
