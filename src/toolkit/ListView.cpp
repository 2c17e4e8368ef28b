/*
 * Keeps a flat table of byte strings and shows it through a tree view. ListModel stores all cells
 * in one row-major vector whose stride is Columns(), and converts a cell only when the view asks
 * for it. TListView passes changes on to the model, restores column widths and, after changing the
 * number of rows, publishes the count in an atomic for other threads. Columns come before rows,
 * and between BeginUpdate and EndUpdate single insertions are not announced, since one model reset
 * covers them all.
 */
#include "ListView.h"

#include "toolkit/QtText.h"

#include <QHeaderView>
#include <algorithm>
#include <stdexcept>

namespace toolkit {

// Drops the rows too: their cells were laid out for the old number of columns and would be found
// at wrong positions under the new one.
void ListModel::SetColumnCaptions(QStringList captions)
{
    beginResetModel();
    m_headers = std::move(captions);
    m_shown = Columns();
    m_cells.clear();
    m_rowData.clear();
    m_rowRecords.clear();
    m_rows = 0;
    endResetModel();
}

// Cells stay put; only the range the model reports changes. Going from 6 to 3 removes columns 3 to
// 5, and going back inserts the same range. Qt needs the begin call before m_shown changes and the
// end call after it.
void ListModel::SetShownColumns(int count)
{
    count = std::clamp(count, 0, Columns());
    if (count == m_shown)
        return;
    // Within BeginUpdate the reset at its end tells the view.
    const bool tell = m_updateDepth == 0;
    if (count < m_shown) {
        if (tell)
            beginRemoveColumns({}, count, m_shown - 1);
        m_shown = count;
        if (tell)
            endRemoveColumns();
        return;
    }
    if (tell)
        beginInsertColumns({}, m_shown, count - 1);
    m_shown = count;
    if (tell)
        endInsertColumns();
}

// Rows have no children, so a valid parent reports none; otherwise the tree view would look for a
// table under each row.
int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shown; }

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= m_shown || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const std::string& cell = Cell(index.row(), index.column());
    if (role == Qt::ToolTipRole)
        return PlainForDisplay(cell, ShownIn::ToolTip);
    // A row is one line high: a text of two lines ("Socket Error # 104",
    // CR LF, the system's words) would show its first line and hide the
    // cause. Only the drawing joins the lines; the cell keeps them.
    QString shown = PlainForDisplay(cell);
    // The pair goes first, so that CR LF becomes one space and not two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return shown;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_shown)
        return {};
    return m_headers.at(section);
}

void ListModel::Clear()
{
    beginResetModel();
    m_cells.clear();
    m_rowData.clear();
    m_rowRecords.clear();
    m_rows = 0;
    endResetModel();
}

// Calls may nest: only the outermost pair starts and ends the reset, after which the view reads
// the model afresh.
void ListModel::BeginUpdate()
{
    if (m_updateDepth++ == 0)
        beginResetModel();
}

void ListModel::EndUpdate()
{
    // A call without a matching BeginUpdate does nothing.
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        endResetModel();
}

// Fills exactly one stride: with 4 columns and 2 sub-items the last cell is empty, and surplus
// sub-items are dropped. A row of any other length would shift all the rows after it.
int ListModel::AddRow(std::string caption, const std::vector<std::string>& subItems)
{
    const int row = m_rows;
    if (m_updateDepth == 0)
        beginInsertRows({}, row, row);
    m_cells.push_back(std::move(caption));
    for (int column = 1; column < Columns(); ++column) {
        const auto subItem = static_cast<size_t>(column - 1);
        m_cells.push_back(subItem < subItems.size() ? subItems[subItem] : std::string());
    }
    ++m_rows;
    if (m_updateDepth == 0)
        endInsertRows();
    return row;
}

const std::string& ListModel::Cell(int row, int column) const
{
    // With 4 columns, row 2, column 1 is cell 9. A position past the last cell throws
    // std::out_of_range.
    return m_cells.at(static_cast<size_t>(row) * static_cast<size_t>(Columns()) + static_cast<size_t>(column));
}

void ListModel::SetCell(int row, int column, std::string text)
{
    m_cells.at(static_cast<size_t>(row) * static_cast<size_t>(Columns()) + static_cast<size_t>(column))
        = std::move(text);
    // A column that is not shown has no valid index to announce; its cell is stored all the same.
    if (column >= m_shown)
        return;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

const std::string& ListModel::RowData(int row) const
{
    static const std::string none;
    if (row < 0 || row >= m_rows)
        throw std::out_of_range("ListModel::RowData");
    // A row past the end of the short vector reads as the shared empty string. Do not hold the
    // reference across SetRowData, which may move the elements.
    return static_cast<size_t>(row) < m_rowData.size() ? m_rowData[static_cast<size_t>(row)] : none;
}

void ListModel::SetRowData(int row, std::string text)
{
    if (row < 0 || row >= m_rows)
        throw std::out_of_range("ListModel::SetRowData");
    if (static_cast<size_t>(row) >= m_rowData.size()) {
        if (text.empty())
            return; // such rows read as empty already
        // Rows skipped on the way get empty strings, so setting row 5 first makes six entries.
        m_rowData.resize(static_cast<size_t>(row) + 1);
    }
    m_rowData[static_cast<size_t>(row)] = std::move(text);
}

// Works as RowData does, with an empty std::any for rows that were given no record.
const std::any& ListModel::RowRecord(int row) const
{
    static const std::any none;
    if (row < 0 || row >= m_rows)
        throw std::out_of_range("ListModel::RowRecord");
    return static_cast<size_t>(row) < m_rowRecords.size() ? m_rowRecords[static_cast<size_t>(row)] : none;
}

void ListModel::SetRowRecord(int row, std::any record)
{
    if (row < 0 || row >= m_rows)
        throw std::out_of_range("ListModel::SetRowRecord");
    if (static_cast<size_t>(row) >= m_rowRecords.size()) {
        if (!record.has_value())
            return; // such rows read as empty already
        m_rowRecords.resize(static_cast<size_t>(row) + 1);
    }
    m_rowRecords[static_cast<size_t>(row)] = std::move(record);
}

TListView::TListView(QWidget* parent) : QTreeView(parent), m_model(new ListModel(this))
{
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view measure one row for all, which keeps long lists quick; it relies on data()
    // joining lines.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setMinimumSectionSize(10);
}

void TListView::SetColumns(const std::vector<Column>& columns)
{
    QStringList captions;
    m_widths.clear();
    for (const auto& column : columns) {
        captions << column.caption;
        m_widths.push_back(column.width);
    }
    // The reset creates the header's sections, so widths can be applied only after it.
    m_model->SetColumnCaptions(captions);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        setColumnWidth(i, m_widths[static_cast<size_t>(i)]);
    publishRowCount();
}

void TListView::SetShownColumns(int count)
{
    const int before = m_model->ShownColumns();
    m_model->SetShownColumns(count);
    // A column that comes back is a new section of the header.
    for (int i = before; i < m_model->ShownColumns(); ++i)
        setColumnWidth(i, m_widths[static_cast<size_t>(i)]);
}

void TListView::Clear()
{
    m_model->Clear();
    // Work still under way for an old row can compare generations before it touches a row with the
    // same index.
    ++m_generation;
    publishRowCount();
}

void TListView::EndUpdate()
{
    m_model->EndUpdate();
    publishRowCount();
}

// The count is published even inside BeginUpdate, so other threads can see a row before the view
// does.
int TListView::AddRow(std::string caption, const std::vector<std::string>& subItems)
{
    const int row = m_model->AddRow(std::move(caption), subItems);
    publishRowCount();
    return row;
}

int TListView::SelectedIndex() const
{
    // Selection is limited to a single row, so the first entry is the only one.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace toolkit
