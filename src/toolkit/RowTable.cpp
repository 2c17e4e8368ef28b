/*
 * Sets selection, editing and keyboard behaviour on a caller's table view, leaving its model
 * untouched.
 */
#include "RowTable.h"

#include <QHeaderView>
#include <QTableView>

namespace toolkit {

void SetUpRowTable(QTableView& table, QAbstractItemView::SelectionMode selection)
{
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(selection);
    // Stops only edits begun in the view; code can still change the model.
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setTabKeyNavigation(false);
    table.verticalHeader()->hide();
}

} // namespace toolkit
