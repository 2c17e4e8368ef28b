/*
 * Checks the main window without starting a run: its first appearance, keyboard order, about box,
 * list loading, error messages and program title. Each test gets a new window, picks a file
 * through the fixture instead of a dialog, and calls a handler or triggers a menu action. What the
 * window would show in message boxes is read back from the fixture's records. Several tests take
 * their cases from a table function of the same name ending in _data.
 */
#include "Unit1.h"
#include "support/GuiTestBase.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Memo.h"
#include "toolkit/QtText.h"
#include "toolkit/StatusBar.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include <memory>

// Qt Test runs the private slots in the order declared here, but calls init and cleanup around
// each test, and around each row of a table, rather than as tests.
class TestMainWindow : public GuiTestBase {
    Q_OBJECT
private slots:
    void init() override;
    // The window goes first, so that the fixture's own cleanup runs with no window left.
    void cleanup() override { form.reset(); GuiTestBase::cleanup(); }

    void freshWindow();
    void keyboardOrderAndNames();
    void aboutText();
    void loadList_data();
    void loadList();
    void secondLoadReplacesFirst();
    void cancelledDialogChangesNothing();
    void unreadableFileShowsFileError();
    void errorBoxFullStop_data();
    void errorBoxFullStop();
    void errorBoxForFailures();
    void title_data();
    void title();

private:
    QStringList captions() const;
    std::unique_ptr<TForm1> form;
};

// The fixture is set up before the window is built, the reverse of the order in cleanup.
void TestMainWindow::init()
{
    GuiTestBase::init();
    form = std::make_unique<TForm1>();
}

// The first column only, in list order, so that one comparison covers the number of rows, their
// order and their text.
QStringList TestMainWindow::captions() const
{
    QStringList result;
    for (int row = 0; row < form->ListView1->RowCount(); ++row)
        result << toolkit::ToQString(form->ListView1->Caption(row));
    return result;
}

void TestMainWindow::freshWindow()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    QCOMPARE(form->windowTitle(), QStringLiteral("Trawlik"));
    // The exact size, which the next check shows to be fixed.
    QCOMPARE(form->centralWidget()->size(), QSize(752, 733));
    QCOMPARE(form->minimumSize(), form->maximumSize()); // no resizing by the border
    QCOMPARE(form->pos(), QPoint(0, 0));

    const auto* header = form->ListView1->header();
    QStringList headers;
    for (int column = 0; column < header->count(); ++column)
        headers << form->ListView1->model()->headerData(column, Qt::Horizontal).toString();
    // The blank at the end of "Status " is part of the expected caption.
    QCOMPARE(headers, (QStringList{"Sprawdzany adres", "Kod HTTP", "Czas", "Status "}));
    QCOMPARE(form->ListView1->RowCount(), 0);
    QVERIFY(form->Memo1->toPlainText().isEmpty());
    QVERIFY(form->Memo2->toPlainText().isEmpty());
    QVERIFY(form->LabeledEdit1->Text().isEmpty());
    QCOMPARE(form->LabeledEdit2->Text(), QStringLiteral("10"));
    QCOMPARE(form->StatusBar1->PanelCount(), 4);
    for (int panel = 0; panel < 4; ++panel)
        QVERIFY(form->StatusBar1->PanelText(panel).isEmpty());

    // The run's cursor. A worker adds one before it takes a row, so -1 makes row 0 the first one
    // claimed.
    QCOMPARE(form->Edit1->text(), QStringLiteral("-1"));
    QVERIFY(!form->Edit1->isVisible());
    QVERIFY(!form->Edit1->isEnabled());
    QVERIFY(!form->BitBtn1->isVisible());
    QCOMPARE(form->Button1->text(), QStringLiteral("Start"));
    QCOMPARE(form->Button2->text(), QStringLiteral("Stop"));
    QCOMPARE(form->Button5->text(), QStringLiteral("IE sprawdz"));
    // Qt marks a menu's shortcut letter with '&' inside the title; it is removed so that only the
    // wording is compared.
    QCOMPARE(form->Akcje1->title().remove('&'), QStringLiteral("Akcje"));
    QCOMPARE(form->Wgrajadresy1->text(), QStringLiteral("Wgraj adresy SEOkatalogów"));
    QCOMPARE(form->ImportzOrbisk1->text(), QStringLiteral("Import z Orbisk"));
    QCOMPARE(form->Oprogramie1->title().remove('&'), QStringLiteral("Pomoc"));
    QCOMPARE(form->Autor1->text(), QStringLiteral("O programie"));

    // The keyboard test relies on this: its first Tab leaves from the list.
    QCOMPARE(QApplication::focusWidget(), form->ListView1);
}

void TestMainWindow::keyboardOrderAndNames()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The full round, starting after the list and ending on it again. Both memos are in it, so Tab
    // must move on from them rather than type a tab into their text.
    const QList<QWidget*> expected{form->LabeledEdit1->Edit(), form->Memo1, form->Button1, form->Button2,
                                   form->Memo2, form->Button5, form->LabeledEdit2->Edit(), form->ListView1};
    for (QWidget* next : expected) {
        // The key goes to whichever widget has the focus now, so each step depends on the one
        // before; a failed comparison ends the test at the first wrong stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    QCOMPARE(form->LabeledEdit1->Edit()->accessibleName(), QStringLiteral("Szukana domena bez http://"));
    // The buddy ties the caption to its field, for shortcut keys and for screen readers.
    QCOMPARE(form->LabeledEdit1->Label()->buddy(), form->LabeledEdit1->Edit());
    QCOMPARE(form->LabeledEdit2->Edit()->accessibleName(), QStringLiteral("Wątków"));
    form->StatusBar1->SetPanelText(0, QStringLiteral("Lista zawiera 3 adresów"));
    // The name is read after the text was changed, so a panel has to expose its current text and
    // not the empty one it began with. The query can return null, hence the check before use.
    auto* panel = QAccessible::queryAccessibleInterface(form->StatusBar1->Panel(0));
    QVERIFY(panel);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Lista zawiera 3 adresów"));
}

void TestMainWindow::aboutText()
{
    const QString text = TForm1::AboutText();
    QVERIFY(text.endsWith('\n'));
    const QStringList lines = text.split('\n');
    QCOMPARE(lines.size(), 4); // three lines, each ending in a break
    QVERIFY(lines[0].startsWith(QStringLiteral("Trawlik ")));
    QVERIFY(lines[1].startsWith(QStringLiteral("Autor programu: ")));
    QVERIFY(lines[2].startsWith(QStringLiteral("Kontakt z autorem: ")));

    // Triggering the menu entry also proves that it is connected to its handler; the box must show
    // the same text, as plain information and not as a warning.
    form->Autor1->trigger();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, text);
    QCOMPARE(messages[0].caption, toolkit::TApplication::Instance()->Title());
    QVERIFY(!messages[0].warning);
}

// The cases of loadList: which menu entry loads the file, its raw bytes, and the captions
// expected.
void TestMainWindow::loadList_data()
{
    QTest::addColumn<bool>("exportList");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    const QStringList two{"http://a.pl", "http://b.pl/x"};
    QTest::newRow("LF") << false << QByteArray("http://a.pl/\nhttp://b.pl/x/\n") << two;
    QTest::newRow("CR LF") << false << QByteArray("http://a.pl/\r\nhttp://b.pl/x/\r\n") << two;
    QTest::newRow("lone CR") << false << QByteArray("http://a.pl/\rhttp://b.pl/x/\r") << two;
    QTest::newRow("no final break") << false << QByteArray("http://a.pl/\nhttp://b.pl/x/") << two;
    QTest::newRow("blanks, TABs, empty lines") << false << QByteArray("\n  http://a.pl/ \t\n\n\thttp://b.pl/x/\n  \n")
                                               << two;
    // The same cut takes a file name away: "/k/index.php" leaves "/k".
    QTest::newRow("path segment cut") << false << QByteArray("http://a.pl/k/index.php") << QStringList{"http://a.pl/k"};
    // Repeated addresses are kept, each in a row of its own.
    QTest::newRow("repeated address") << false << QByteArray("http://a.pl/\nhttp://a.pl/")
                                      << QStringList{"http://a.pl", "http://a.pl"};
    QTest::newRow("empty file") << false << QByteArray() << QStringList{};
    QTest::newRow("blank lines only") << false << QByteArray(" \n\t\r\n") << QStringList{};
    // The literal is split before "d" because d is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    QTest::newRow("UTF-8 with BOM") << false << QByteArray("\xef\xbb\xbfhttp://\xc5\x82\xc3\xb3" "d\xc5\xba.pl/")
                                    << QStringList{QStringLiteral("http://łódź.pl")};
    // The same name in single bytes and with no BOM: B3, F3 and 9F stand for ł, ó and ź.
    QTest::newRow("Windows-1250") << false << QByteArray("http://\xb3\xf3" "d\x9f.pl/")
                                  << QStringList{QStringLiteral("http://łódź.pl")};
    QTest::newRow("export") << true
                            << QByteArray("a.pl\tSEOKatalog\nb.pl/k\tphpLD\nc.pl/k\tSEOKatalog\n"
                                          "d.pl\tseokatalog\n\te.pl\tSEOKatalog\t\nf.pl SEOKatalog\n")
                            << QStringList{"http://a.pl", "http://c.pl/k", "http://e.pl"};
}

void TestMainWindow::loadList()
{
    QFETCH(bool, exportList);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    pickFileWith(bytes);
    (exportList ? form->ImportzOrbisk1 : form->Wgrajadresy1)->trigger();

    QVERIFY(errors.isEmpty());
    QCOMPARE(captions(), rows);
    // Status, time and verdict of a freshly loaded row all hold the placeholder.
    for (int row = 0; row < form->ListView1->RowCount(); ++row)
        for (int subItem = 0; subItem < 3; ++subItem)
            QCOMPARE(form->ListView1->SubItem(row, subItem), std::string("---"));
    QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("Lista zawiera %1 adresów").arg(rows.size()));
    QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("---"));
}

void TestMainWindow::secondLoadReplacesFirst()
{
    pickFileWith("http://a.pl/\nhttp://b.pl/\nhttp://c.pl/\n");
    form->Wgrajadresy1Click();
    // Traces of a run are set by hand, so that the checks below can tell whether loading a list
    // resets them.
    form->Edit1->setText(QStringLiteral("1"));
    form->StatusBar1->SetPanelText(2, QStringLiteral("Nie: 1 Tak: 0"));
    pickFileWith("x.pl/\tSEOKatalog\n", QStringLiteral("orbisk.txt"));
    form->ImportzOrbisk1Click();
    // An exported address keeps its final slash, unlike one from a plain list.
    QCOMPARE(captions(), QStringList{"http://x.pl/"});
    QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("Lista zawiera 1 adresów"));
    // A load touches nothing of the run.
    QCOMPARE(form->Edit1->text(), QStringLiteral("1"));
    QCOMPARE(form->StatusBar1->PanelText(2), QStringLiteral("Nie: 1 Tak: 0"));
}

void TestMainWindow::cancelledDialogChangesNothing()
{
    pickFileWith("http://a.pl/\n");
    form->Wgrajadresy1Click();
    // No picked file stands for a cancelled dialog.
    pickedFile.reset();
    form->Wgrajadresy1Click();
    QCOMPARE(captions(), QStringList{"http://a.pl"});
    QVERIFY(errors.isEmpty());
}

void TestMainWindow::unreadableFileShowsFileError()
{
    pickFileWith("http://a.pl/\n");
    form->Wgrajadresy1Click();
    // A path in the test's own directory where no file was made, so opening it must fail.
    const QString missing = tempDir.filePath(QStringLiteral("brak.txt"));
    pickedFile = missing;
    form->Wgrajadresy1->trigger();

    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].message, QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing));
    QCOMPARE(errors[0].caption, toolkit::TApplication::Instance()->Title());
    QCOMPARE(form->ListView1->RowCount(), 0); // emptied before the read
    // The count still speaks of the first list, since the failed load ends before the panel is
    // rewritten.
    QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("Lista zawiera 1 adresów"));
}

// A full stop is added when the last character sorts after '.' in the character table. That covers
// letters and digits but also '/', which comes right after it, while '!' and ')' come before and
// stay as they are. An empty message stays empty.
void TestMainWindow::errorBoxFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "abc" << "abc.";
    QTest::newRow("digit") << "1" << "1.";
    QTest::newRow("full stop") << "abc." << "abc.";
    QTest::newRow("exclamation sorts before") << "abc!" << "abc!";
    QTest::newRow("bracket sorts before") << "(x)" << "(x)";
    QTest::newRow("slash sorts after") << "a/" << "a/.";
    QTest::newRow("Polish letter") << QStringLiteral("zażółć") << QStringLiteral("zażółć.");
    QTest::newRow("empty") << "" << "";
}

void TestMainWindow::errorBoxFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(toolkit::TApplication::WithFullStop(message), shown);
}

void TestMainWindow::errorBoxForFailures()
{
    // A handler's failure is shown and goes no further; the loop goes on.
    toolkit::RunHandler([] { throw text::Exception("Przerwano"); });
    // A thrown value that carries no text still produces an error box, with an empty message that
    // gets no full stop.
    toolkit::RunHandler([] { throw 42; });
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors[0].message, QStringLiteral("Przerwano."));
    QCOMPARE(errors[1].message, QString());
    QCOMPARE(errors[0].caption, toolkit::TApplication::Instance()->Title());
}

// The title is the file name without directory or extension, its first letter kept and the rest in
// lower case: "TRAWLIK.EXE" gives "Trawlik", but "trawlik" keeps its small t.
void TestMainWindow::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("program") << "/usr/bin/Trawlik" << "Trawlik";
    QTest::newRow("upper case") << "/opt/TRAWLIK" << "Trawlik";
    QTest::newRow("extension") << "C:/x/TRAWLIK.EXE" << "Trawlik";
    QTest::newRow("lower case") << "trawlik" << "trawlik";
}

void TestMainWindow::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(toolkit::TApplication::TitleFromPath(path), title);
}

TRAWLIK_WINDOW_TEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
