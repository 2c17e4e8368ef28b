#pragma once
// The tables of the history's and the watched domains' windows: rows that
// are read and chosen, never edited in place.

#include <QAbstractItemView>

class QTableView;

namespace toolkit {

// A row is chosen whole and edited only through its window's buttons; Tab
// moves on to the next control (the arrows move between rows), as a keyboard
// or screen-reader user expects of a list; rows carry no numbers.
void SetUpRowTable(QTableView& table, QAbstractItemView::SelectionMode selection = QAbstractItemView::SingleSelection);

} // namespace toolkit
