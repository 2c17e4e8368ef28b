/*
 * Opens the main window and compares what it shows, reads from files and tells screen readers with
 * fixed texts, sizes and roles. The load tests hand bytes to pickFileWith, run one of the two load
 * commands and read the list's captions back. Boxes are normally read from the records messages
 * and errors, which the shared base provides; one test empties the sinks behind them so that real
 * boxes open. The progress test works with a search that is held until released, so it can look at
 * the bar between two rows.
 */
#include "mainwindow/Unit1.h"
#include "support/MarkupBait.h"
#include "support/WindowTestBase.h"
#include "text/Errors.h"
#include "toolkit/HiddenEdit.h"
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
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <sys/stat.h>

class TestMainWindow : public WindowTestBase {
    Q_OBJECT
private slots:
    void freshWindow();
    void keyboardOrderAndNames();
    void aboutText();
    void loadList_data();
    void loadList();
    void secondLoadReplacesFirst();
    void cancelledDialogChangesNothing();
    void unreadableFileShowsFileError_data();
    void unreadableFileShowsFileError();
    void boxesShowMarkupAsText_data();
    void boxesShowMarkupAsText();
    void screenReadersSeeAWindowAndItsStatusBar();
    void progressOfARun();

private:
    QStringList captions() const;
};

// Reads the captions from top to bottom, so one comparison covers number, order and repeats. An
// empty table gives an empty list.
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
    // Waits for activation and not just for the window to appear: the focus check at the end needs
    // an active window, since QApplication::focusWidget() is null without one.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    QCOMPARE(form->windowTitle(), QStringLiteral("Trawlik"));
    // The client area: the controls and, closing it at the bottom, the status bar.
    QCOMPARE(form->centralWidget()->size(), QSize(752, 733 - 19));
    // QRect::bottom() is top + height - 1, the last pixel row inside, so + 1 gives the first row
    // below the central widget. The next check uses the same + 1 to turn the bar's last row into
    // the window's height.
    QCOMPARE(form->StatusBar1->geometry(), QRect(0, form->centralWidget()->geometry().bottom() + 1, 752, 19));
    QCOMPARE(form->StatusBar1->geometry().bottom() + 1, form->height());
    QCOMPARE(form->minimumSize(), form->maximumSize()); // no resizing by the border
    QCOMPARE(form->pos(), QPoint(0, 0));

    const auto* header = form->ListView1->header();
    QStringList headers;
    // The entry page check's columns come only with its option.
    for (int column = 0; column < header->count(); ++column)
        if (!header->isSectionHidden(column))
            headers << form->ListView1->model()->headerData(column, Qt::Horizontal).toString();
    // The blank at the end of "Status " belongs to the expected header.
    QCOMPARE(headers, (QStringList {"Sprawdzany adres", "Kod HTTP", "Czas", "Status "}));
    QCOMPARE(form->ListView1->RowCount(), 0);
    QVERIFY(form->Memo1->toPlainText().isEmpty());
    QVERIFY(form->Memo2->toPlainText().isEmpty());
    QVERIFY(form->LabeledEdit1->Text().isEmpty());
    // This field holds the number of workers a Start makes.
    QCOMPARE(form->LabeledEdit2->Text(), QStringLiteral("10"));
    QCOMPARE(form->StatusBar1->PanelCount(), 4);
    for (int panel = 0; panel < 4; ++panel)
        QVERIFY(form->StatusBar1->PanelText(panel).isEmpty());

    // The field shows the row cursor, and -1 stands before the first row. With one worker over
    // three rows the claims move it through 0, 1 and 2 to 3, which is past the end.
    QCOMPARE(form->Edit1->text(), QStringLiteral("-1"));
    QVERIFY(!form->Edit1->isVisible());
    QVERIFY(!form->Edit1->isEnabled());
    QVERIFY(!form->BitBtn1->isVisible());
    QCOMPARE(form->Button1->text(), QStringLiteral("Start"));
    QCOMPARE(form->Button2->text(), QStringLiteral("Stop"));
    QCOMPARE(form->Button5->text(), QStringLiteral("IE sprawdz"));
    // Qt marks a menu's mnemonic letter with &, so the mark is taken out before the titles are
    // compared.
    QCOMPARE(form->Akcje1->title().remove('&'), QStringLiteral("Akcje"));
    QCOMPARE(form->Wgrajadresy1->text(), QStringLiteral("Wgraj adresy SEOkatalogów"));
    QCOMPARE(form->ImportzOrbisk1->text(), QStringLiteral("Import z Orbisk"));
    QCOMPARE(form->Oprogramie1->title().remove('&'), QStringLiteral("Pomoc"));
    QCOMPARE(form->Autor1->text(), QStringLiteral("O programie"));

    // keyboardOrderAndNames relies on this starting point: its first Tab leaves from the list.
    QCOMPARE(QApplication::focusWidget(), form->ListView1);
}

void TestMainWindow::keyboardOrderAndNames()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The eight stops of the Tab ring. The list has the focus at the start and is also the last
    // stop, so the loop shows that the ring closes. It also shows that Tab leaves the two memos
    // instead of typing a tab into them.
    const QList<QWidget*> expected {
        form->LabeledEdit1->Edit(), form->Memo1,    form->Button1, form->Button2, form->Memo2, form->Button5,
        form->LabeledEdit2->Edit(), form->ListView1};
    for (QWidget* next : expected) {
        // The key goes to whatever has the focus now, so a wrong stop fails at its own place in
        // the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    QCOMPARE(form->LabeledEdit1->Edit()->accessibleName(), QStringLiteral("Szukana domena bez http://"));
    // The buddy ties the visible label to its edit field. Plain text format keeps a label's
    // characters from being read as markup.
    QCOMPARE(form->LabeledEdit1->Label()->buddy(), form->LabeledEdit1->Edit());
    QCOMPARE(form->LabeledEdit1->Label()->textFormat(), Qt::PlainText);
    QCOMPARE(form->LabeledEdit2->Edit()->accessibleName(), QStringLiteral("Wątków"));
    // The text is set just before the query, so the accessible name has to follow the panel's
    // current text; a name fixed when the window was built would fail.
    form->StatusBar1->SetPanelText(0, QStringLiteral("Lista zawiera 3 adresów"));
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

    form->Autor1->trigger();
    // The size is compared before the element is read: QCOMPARE leaves the test function on a
    // mismatch, so messages[0] is reached only when it exists.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, text);
    QCOMPARE(messages[0].caption, toolkit::TApplication::Instance()->Title());
    QVERIFY(!messages[0].warning);
}

void TestMainWindow::loadList_data()
{
    // exportList picks the menu action that reads the bytes, and rows holds the captions expected
    // from them, in order.
    QTest::addColumn<bool>("exportList");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    const QStringList two {"http://a.pl", "http://b.pl/x"};
    QTest::newRow("LF") << false << QByteArray("http://a.pl/\nhttp://b.pl/x/\n") << two;
    QTest::newRow("CR LF") << false << QByteArray("http://a.pl/\r\nhttp://b.pl/x/\r\n") << two;
    QTest::newRow("lone CR") << false << QByteArray("http://a.pl/\rhttp://b.pl/x/\r") << two;
    QTest::newRow("no final break") << false << QByteArray("http://a.pl/\nhttp://b.pl/x/") << two;
    QTest::newRow("blanks, TABs, empty lines")
        << false << QByteArray("\n  http://a.pl/ \t\n\n\thttp://b.pl/x/\n  \n") << two;
    QTest::newRow("path segment cut") << false << QByteArray("http://a.pl/k/index.php")
                                      << QStringList {"http://a.pl/k"};
    // Repeats are kept, so the file's two equal lines give two rows.
    QTest::newRow("repeated address") << false << QByteArray("http://a.pl/\nhttp://a.pl/")
                                      << QStringList {"http://a.pl", "http://a.pl"};
    // An empty file is a valid list: it loads without an error and the count panel reads 0.
    QTest::newRow("empty file") << false << QByteArray() << QStringList {};
    QTest::newRow("blank lines only") << false << QByteArray(" \n\t\r\n") << QStringList {};
    // The byte order mark must not end up in the first caption. The literal is broken before the d
    // because a hex escape takes in all hex digits that follow: \xb3d would be read as one escape.
    QTest::newRow("UTF-8 with BOM") << false
                                    << QByteArray("\xef\xbb\xbfhttp://\xc5\x82\xc3\xb3"
                                                  "d\xc5\xba.pl/")
                                    << QStringList {QStringLiteral("http://łódź.pl")};
    // The same address in a single-byte encoding. These bytes are not valid UTF-8, since \xb3
    // cannot begin a character there, so the loader has to read them as Windows-1250.
    QTest::newRow("Windows-1250") << false
                                  << QByteArray("http://\xb3\xf3"
                                                "d\x9f.pl/")
                                  << QStringList {QStringLiteral("http://łódź.pl")};
    QTest::newRow("export") << true
                            << QByteArray("a.pl\tSEOKatalog\nb.pl/k\tphpLD\nc.pl/k\tSEOKatalog\n"
                                          "d.pl\tseokatalog\n\te.pl\tSEOKatalog\t\nf.pl SEOKatalog\n")
                            << QStringList {"http://a.pl", "http://c.pl/k", "http://e.pl"};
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
    // A fresh row has "---" in its three result columns, the mark other tests look for to tell
    // that no result was written.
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
    // Cursor and counts are set by hand to look like a run under way, so that the checks at the
    // end can tell whether the load reset them.
    form->RunData().SetCursorText("1");
    form->StatusBar1->SetPanelText(2, QStringLiteral("Nie: 1 Tak: 0"));
    pickFileWith("x.pl/\tSEOKatalog\n", QStringLiteral("orbisk.txt"));
    form->ImportzOrbisk1Click();
    // The first three rows are gone, not added to. The export keeps the final slash that a plain
    // list would lose.
    QCOMPARE(captions(), QStringList {"http://x.pl/"});
    QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("Lista zawiera 1 adresów"));
    // A load touches nothing of the run.
    QCOMPARE(form->Edit1->text(), QStringLiteral("1"));
    QCOMPARE(form->StatusBar1->PanelText(2), QStringLiteral("Nie: 1 Tak: 0"));
}

void TestMainWindow::cancelledDialogChangesNothing()
{
    pickFileWith("http://a.pl/\n");
    form->Wgrajadresy1Click();
    // With no picked file the dialog answers as if it had been cancelled. The row of the first
    // load must survive, so the table may not be emptied before a file is chosen.
    pickedFile.reset();
    form->Wgrajadresy1Click();
    QCOMPARE(captions(), QStringList {"http://a.pl"});
    QVERIFY(errors.isEmpty());
}

void TestMainWindow::unreadableFileShowsFileError_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << false << "No such file or directory.";
    // Its open would wait for a writer that never comes.
    QTest::newRow("FIFO") << true << "Not a regular file.";
}

void TestMainWindow::unreadableFileShowsFileError()
{
    QFETCH(bool, fifo);
    QFETCH(QString, reason);
    // A good load comes first, so that there is a row and a count for the failing load to act on.
    pickFileWith("http://a.pl/\n");
    form->Wgrajadresy1Click();
    const QString name = tempDir.filePath(fifo ? QStringLiteral("fifo.txt") : QStringLiteral("brak.txt"));
    if (fifo)
        QCOMPARE(mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    pickedFile = name;
    // The reason from the data row follows the quoted file name in the error text, so the full
    // path and the cause are both checked below.
    form->Wgrajadresy1->trigger();

    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].message, QStringLiteral("Cannot open file \"%1\". %2").arg(name, reason));
    QCOMPARE(errors[0].caption, toolkit::TApplication::Instance()->Title());
    QCOMPARE(form->ListView1->RowCount(), 0); // emptied before the read
    // The failed load leaves the count panel as it was: it still reads 1 from the first load,
    // beside a table that is now empty.
    QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("Lista zawiera 1 adresów"));
}

void TestMainWindow::boxesShowMarkupAsText_data()
{
    QTest::addColumn<bool>("errorBox");
    QTest::addColumn<int>("padding");
    QTest::newRow("error box") << true << 0;
    QTest::newRow("message box") << false << 0;
    // A list line or a server's text of megabytes: the box shows its start.
    QTest::newRow("error box, long text") << true << (1 << 20);
    QTest::newRow("message box, long text") << false << (1 << 20);
}

// The real boxes this time, not the records: a file name or a server's
// text quoted in a box is shown as it is.
void TestMainWindow::boxesShowMarkupAsText()
{
    QFETCH(bool, errorBox);
    QFETCH(int, padding);
    // The bait supplies the markup for the message, and Opened() tells afterwards whether showing
    // that message acted on it.
    MarkupBait bait(tempDir.path());
    const QString message = QStringLiteral("Cannot open file \"%1\"").arg(bait.Markup()) + QString(padding, u'x');
    // With both sinks empty, messages and errors open real boxes instead of going into the
    // records.
    toolkit::SetMessageSink({});
    toolkit::TApplication::Instance()->SetErrorSink({});

    // Filled in by the timer's lambda. The flag below starts as true, so the test fails if no box
    // was ever answered.
    QString shown;
    bool opened = true;
    // Looks for the box from inside its own event loop, each time that loop
    // has nothing else to do; gone with the test, should no box come.
    QTimer answer;
    answer.setInterval(0);
    connect(&answer, &QTimer::timeout, [&] {
        // Until a box is up there is no active modal widget, or it is of another type. The tick
        // then does nothing and a later one looks again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped as soon as the box is found, so that no later tick handles it a second time.
        answer.stop();
        // Drawing has to come before the question whether the bait was opened, because text may be
        // laid out and its resources loaded only when it is painted.
        box->grab(); // drawn as the user would see it
        opened = bait.Opened();
        // Qt gives the text label of a QMessageBox this object name.
        shown = TextShownBy(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
        // Ends the box's own event loop; without it the call below that opened the box would not
        // return.
        box->accept();
    });
    // Must run before the box opens, as that call blocks until the box is closed.
    answer.start();
    // The two ways to a box: an exception leaving a handler, and a direct message.
    if (errorBox)
        toolkit::RunHandler([&] { throw text::Exception(toolkit::FromQString(message)); });
    else
        toolkit::ShowMessage(form.get(), message);

    QVERIFY(!opened);
    // A long text is cut to its first kLongestBoxText characters and gets one ellipsis character,
    // U+2026. The short message must come through whole.
    const QString expected = padding == 0 ? message : message.left(toolkit::kLongestBoxText) + QChar(0x2026);
    QCOMPARE(shown, expected);
}

void TestMainWindow::screenReadersSeeAWindowAndItsStatusBar()
{
    // The second text holds tags, which must be read out literally. The last one is empty, and its
    // panel must still be present with an empty name.
    const QStringList texts {QStringLiteral("Lista zawiera 3 adresów"), QStringLiteral("<b>Aktywnych</b> wątków: 2"),
                             QStringLiteral("Nie: 1 Tak: 0"), QString()};
    for (int panel = 0; panel < texts.size(); ++panel)
        form->StatusBar1->SetPanelText(panel, texts[panel]);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form->StatusBar1);
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::StatusBar);
    QCOMPARE(bar->parent()->object(), form.get());
    const QList<int> widths {250, 150, 150, 60};
    for (int panel = 0; panel < texts.size(); ++panel) {
        // Children are asked for by index, so their order for a screen reader must match the
        // panels from left to right.
        QAccessibleInterface* label = bar->child(panel);
        QVERIFY(label);
        QCOMPARE(label->object(), form->StatusBar1->Panel(panel));
        QCOMPARE(label->role(), QAccessible::StaticText);
        QCOMPARE(label->text(QAccessible::Name), texts[panel]);
        QCOMPARE(form->StatusBar1->Panel(panel)->textFormat(), Qt::PlainText);
        QCOMPARE(form->StatusBar1->Panel(panel)->size(), QSize(widths[panel], 19));
    }
}

void TestMainWindow::progressOfARun()
{
    // The search now holds its calls until they are released, so the run can be watched standing
    // at 0 and at 1 of 3 rows.
    replaceSearch(true);
    pickFileWith("http://a.pl/\nhttp://b.pl/\nhttp://c.pl/\n");
    form->Wgrajadresy1Click();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* bar = form->findChild<QProgressBar*>();
    QVERIFY(bar);
    QCOMPARE(bar->parentWidget(), form->StatusBar1);
    QCOMPARE(bar->accessibleName(), QStringLiteral("Postęp sprawdzania"));
    QVERIFY(!bar->isVisible());
    QCOMPARE(form->RowsOfRun(), 0);
    // Connected before Start, so that the opening signal (0 done, 3 in all) is caught too.
    QSignalSpy progress(form.get(), &TForm1::runProgress);

    form->LabeledEdit1->SetText(QStringLiteral("przyklad.pl"));
    form->LabeledEdit2->SetText(QStringLiteral("1"));
    form->Button1->click();
    QVERIFY(bar->isVisible());
    // In the free space right of the four panels, which keep their places.
    QCOMPARE(bar->geometry(), QRect(618, 0, 134, 19));
    // The panels are 250, 150, 150 and 60 wide with gaps of 2, so the fourth starts at 250 + 150 +
    // 150 + 3 * 2 = 556 and ends at 616. After another gap the bar starts at 618 and takes the
    // remaining 752 - 618 = 134.
    QCOMPARE(form->StatusBar1->Panel(3)->geometry(), QRect(556, 0, 60, 19));
    QCOMPARE(bar->text(), QStringLiteral("0 / 3"));
    QCOMPARE(form->RowsOfRun(), 3);
    QCOMPARE(form->RowsDone(), 0);
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.last(), (QVariantList {0, 3}));

    // One row answered, the worker waits on the next: the bar catches up.
    search->ReleaseUpTo(1);
    // Results arrive through the event loop, so the text is polled. Once it reads 1 / 3 the values
    // below stand still, because the worker is held on the second row.
    QTRY_COMPARE(bar->text(), QStringLiteral("1 / 3"));
    QCOMPARE(form->RowsDone(), 1);
    QCOMPARE(progress.last(), (QVariantList {1, 3}));

    search->ReleaseAll();
    QTRY_COMPARE(form->ActiveWorkerCount, 0);
    QCOMPARE(bar->text(), QStringLiteral("3 / 3"));
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(form->RowsDone(), 3);
    QCOMPARE(progress.last(), (QVariantList {3, 3}));
    // Events still queued after the last worker would raise this number in the next pass. The bar
    // also has to stay visible, at its full count, after the run has ended.
    const qsizetype signalsAtEnd = progress.size();
    QCoreApplication::processEvents();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("3 / 3"));
    QCOMPARE(progress.size(), signalsAtEnd);

    // The next Start counts its own rows from nothing.
    search->SetResult({"", "HTTP/1.1 500 Internal Server Error"});
    // The click returns before any result is delivered, so the bar must read 0 / 3 right away. The
    // search was released for good above and needs no further release, and a row answered with
    // status 500 counts as done like any other.
    form->Button1->click();
    QCOMPARE(bar->text(), QStringLiteral("0 / 3"));
    QCOMPARE(form->RowsDone(), 0);
    QTRY_COMPARE(form->ActiveWorkerCount, 0);
    QCOMPARE(bar->text(), QStringLiteral("3 / 3"));

    // A list load takes the run's rows away, and the bar with them.
    pickFileWith("http://x.pl/\n");
    form->Wgrajadresy1Click();
    QVERIFY(!bar->isVisible());
    QCOMPARE(form->RowsOfRun(), 0);
    QCOMPARE(form->RowsDone(), 0);

    // So does a load that empties the table and then fails.
    form->Button1->click();
    QTRY_COMPARE(form->ActiveWorkerCount, 0);
    QCOMPARE(bar->text(), QStringLiteral("1 / 1"));
    // No file of this name has been made in the directory, so the load fails after it has emptied
    // the table.
    pickedFile = tempDir.filePath(QStringLiteral("brak.txt"));
    form->Wgrajadresy1->trigger();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(form->ListView1->RowCount(), 0);
    QVERIFY(!bar->isVisible());
    QCOMPARE(form->RowsOfRun(), 0);
}

TRAWLIK_WINDOW_TEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
