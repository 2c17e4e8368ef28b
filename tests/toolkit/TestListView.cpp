// The report-style list view: what a cell draws and what its tooltip says,
// whatever the cell holds, and records kept with a row.

#include "support/GuiTestBase.h"
#include "support/MarkupBait.h"
#include "toolkit/ListView.h"
#include "toolkit/QtText.h"

#include <QLabel>
#include <any>

class TestListView : public GuiTestBase {
    Q_OBJECT
private slots:
    void cellAndToolTipText_data();
    void cellAndToolTipText();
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
