// The report-style list view: what a cell draws and what its tooltip says,
// whatever the cell holds; columns that are held but not shown, and records
// kept with a row.

#include "support/GuiTestBase.h"
#include "support/MarkupBait.h"
#include "toolkit/ListView.h"
#include "toolkit/QtText.h"

#include <QLabel>
#include <QSignalSpy>
#include <any>

class TestListView : public GuiTestBase {
    Q_OBJECT
private slots:
    void cellAndToolTipText_data();
    void cellAndToolTipText();
    void shownColumnsAreTheModels_data();
    void shownColumnsAreTheModels();
    void recordsGoWithTheirRows();
};

void TestListView::cellAndToolTipText_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QString>("drawn"); // in the table's row
    QTest::addColumn<QString>("said"); // by the tooltip
    const QByteArray longest(toolkit::kLongestShownText, 'a');
    QTest::newRow("markup") << QByteArray("<b>x</b> &amp; <i>") << QStringLiteral("<b>x</b> &amp; <i>")
                            << QStringLiteral("<b>x</b> &amp; <i>");
    QTest::newRow("blanks") << QByteArray(" a  b c ") << QStringLiteral(" a  b c ") << QStringLiteral(" a  b c ");
    // A row is one line high: the cause after the break must still show.
    QTest::newRow("a failure of two lines") << QByteArray("Socket Error # 104\r\nConnection reset by peer.")
                                            << QStringLiteral("Socket Error # 104 Connection reset by peer.")
                                            << QStringLiteral("Socket Error # 104\nConnection reset by peer.");
    QTest::newRow("lone breaks") << QByteArray("a\nb\rc") << QStringLiteral("a b c") << QStringLiteral("a\nb\nc");
    QTest::newRow("Windows-1250") << QByteArray("\xb3\xf3"
                                                "d\x9f")
                                  << QStringLiteral("łódź") << QStringLiteral("łódź");
    QTest::newRow("longest shown whole") << longest << QString::fromLatin1(longest) << QString::fromLatin1(longest);
    QTest::newRow("longer cut") << longest + "<b>" << QString::fromLatin1(longest) + QChar(0x2026)
                                << QString::fromLatin1(longest) + QChar(0x2026);
    QTest::newRow("empty") << QByteArray() << QString() << QString();
}

// A cell's tooltip goes to a label that guesses at markup; whatever the
// cell holds, the label says it as it stands, and the cell keeps it.
void TestListView::cellAndToolTipText()
{
    QFETCH(QByteArray, cell);
    QFETCH(QString, drawn);
    QFETCH(QString, said);
    toolkit::TListView view;
    view.SetColumns({{QStringLiteral("Sprawdzany adres"), 300}, {QStringLiteral("Status "), 200}});
    view.AddRow(cell.toStdString(), {});
    const QModelIndex index = view.model()->index(0, 0);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), drawn);
    QLabel tip;
    tip.setText(index.data(Qt::ToolTipRole).toString());
    QCOMPARE(TextShownBy(&tip), said);
    QCOMPARE(QByteArray::fromStdString(view.Caption(0)), cell);
}

void TestListView::shownColumnsAreTheModels_data()
{
    QTest::addColumn<QList<int>>("turns"); // the shown counts set in turn
    QTest::newRow("all, as set") << QList<int> {};
    QTest::newRow("fewer") << QList<int> {2};
    QTest::newRow("fewer, then all again") << QList<int> {2, 4};
    QTest::newRow("none, then one") << QList<int> {0, 1};
    QTest::newRow("more than held") << QList<int> {9};
}

// Only the shown columns are the model's: a view, and the screen reader
// that reads it, meet no other. The others keep their cells.
void TestListView::shownColumnsAreTheModels()
{
    QFETCH(QList<int>, turns);
    toolkit::TListView view;
    view.SetColumns({{QStringLiteral("A"), 100},
                     {QStringLiteral("B"), 110},
                     {QStringLiteral("C"), 120},
                     {QStringLiteral("D"), 130}});
    view.AddRow("a", {"b", "c", "d"});
    for (const int count : turns)
        view.SetShownColumns(count);
    const int shown = turns.isEmpty() ? 4 : std::clamp(turns.last(), 0, 4);
    QCOMPARE(view.ShownColumns(), shown);
    QCOMPARE(view.model()->columnCount(), shown);
    for (int column = 0; column < 4; ++column) {
        const QVariant header = view.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole);
        QCOMPARE(header.toString(), column < shown ? QString(QChar(u'A' + column)) : QString());
        if (column < shown)
            QCOMPARE(view.columnWidth(column), 100 + 10 * column);
    }
    // A cell not shown still takes its text, and tells no view of it.
    QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);
    view.SetSubItem(0, 2, "nowy");
    QCOMPARE(view.SubItem(0, 2), std::string("nowy"));
    QCOMPARE(changed.size(), shown > 3 ? 1 : 0);
    QCOMPARE(view.SubItem(0, 0), std::string("b"));
}

void TestListView::recordsGoWithTheirRows()
{
    toolkit::TListView view;
    view.SetColumns({{QStringLiteral("A"), 100}});
    for (int row = 0; row < 3; ++row)
        view.AddRow("r" + std::to_string(row), {});
    QVERIFY(!view.RowRecord(2).has_value());
    view.SetRowRecord(1, std::string("jeden"));
    QCOMPARE(std::any_cast<std::string>(view.RowRecord(1)), std::string("jeden"));
    QVERIFY(!view.RowRecord(0).has_value() && !view.RowRecord(2).has_value());
    view.SetRowRecord(1, {});
    QVERIFY(!view.RowRecord(1).has_value());
    view.SetRowRecord(2, 7);
    view.Clear();
    view.AddRow("nowy", {});
    QVERIFY(!view.RowRecord(0).has_value());
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, view.RowRecord(1));
}

TRAWLIK_WINDOW_TEST_MAIN(TestListView)
#include "TestListView.moc"
