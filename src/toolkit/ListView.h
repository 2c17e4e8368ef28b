#pragma once
// The report-style list view: rows of a caption and sub-items. Texts are
// Windows-1250 bytes; they become QString only when a cell is drawn, so that
// a list of 100 000 rows loads without strain. A cell and its tooltip show
// the start of a long text and never take it for markup.

#include <QAbstractTableModel>
#include <QTreeView>
#include <any>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) { }

    // Every column that rows hold; all of them are shown until
    // SetShownColumns says otherwise.
    void SetColumnCaptions(QStringList captions);
    int Columns() const { return static_cast<int>(m_headers.size()); }
    // Only the first `count` columns are the model's, for the view and for
    // assistive technology alike: a column merely hidden by the view would
    // still be read out as empty cells. The others keep their cells.
    void SetShownColumns(int count);
    int ShownColumns() const { return m_shown; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int AddRow(std::string caption, const std::vector<std::string>& subItems);
    // Room for `rows` more rows, so that adding them moves no cell.
    void Reserve(std::size_t rows) { m_cells.reserve(m_cells.size() + rows * static_cast<std::size_t>(Columns())); }
    int RowCount() const { return m_rows; }
    const std::string& Cell(int row, int column) const;
    void SetCell(int row, int column, std::string text);
    // A text kept with a row and never shown; empty until set.
    const std::string& RowData(int row) const;
    void SetRowData(int row, std::string text);
    // A value of the caller's kind kept with a row and never shown; empty
    // until set.
    const std::any& RowRecord(int row) const;
    void SetRowRecord(int row, std::any record);

private:
    QStringList m_headers;
    int m_shown = 0;
    std::vector<std::string> m_cells; // row-major, Columns() cells a row
    // Grows only as far as the last row given data: most lists carry none.
    std::vector<std::string> m_rowData;
    std::vector<std::any> m_rowRecords; // the same
    int m_rows = 0;
    int m_updateDepth = 0;
};

class TListView : public QTreeView {
    Q_OBJECT
public:
    struct Column {
        QString caption;
        int width;
    };

    explicit TListView(QWidget* parent = nullptr);

    // The columns rows hold, every one shown.
    void SetColumns(const std::vector<Column>& columns);
    // Shows the first `count` of them, each newly shown one at its width;
    // the rest leave the view and what a screen reader meets.
    void SetShownColumns(int count);
    int ShownColumns() const { return m_model->ShownColumns(); }

    // Removes every row and starts a new generation of the list.
    void Clear();
    // Rows added between these two reach the view in one step.
    void BeginUpdate() { m_model->BeginUpdate(); }
    void EndUpdate();
    int AddRow(std::string caption, const std::vector<std::string>& subItems);
    void Reserve(std::size_t rows) { m_model->Reserve(rows); }

    int RowCount() const { return m_model->RowCount(); }
    // The row count as the UI thread last left it; safe from any thread.
    int RowCountAnyThread() const { return m_rowCount.load(std::memory_order_acquire); }
    bool HasRow(int index) const { return index >= 0 && index < RowCount(); }
    // Each Clear starts a new generation: a result that belongs to a row of a
    // replaced list can tell that its row is gone.
    std::uint64_t Generation() const { return m_generation; }

    const std::string& Caption(int row) const { return m_model->Cell(row, 0); }
    const std::string& SubItem(int row, int subItem) const { return m_model->Cell(row, subItem + 1); }
    void SetSubItem(int row, int subItem, std::string text) { m_model->SetCell(row, subItem + 1, std::move(text)); }
    const std::string& RowData(int row) const { return m_model->RowData(row); }
    void SetRowData(int row, std::string text) { m_model->SetRowData(row, std::move(text)); }
    const std::any& RowRecord(int row) const { return m_model->RowRecord(row); }
    void SetRowRecord(int row, std::any record) { m_model->SetRowRecord(row, std::move(record)); }

    // -1 when no row is selected.
    int SelectedIndex() const;

    ListModel* Model() const { return m_model; }

private:
    void publishRowCount() { m_rowCount.store(RowCount(), std::memory_order_release); }

    ListModel* m_model;
    std::vector<int> m_widths;
    std::atomic<int> m_rowCount {0};
    std::uint64_t m_generation = 0;
};

} // namespace toolkit
