/*
 * Drives a real window and its dialog over a file on disk, then checks the bytes of that file, the
 * rows of the model and the messages shown. A case first puts the path in the state it wants,
 * since the window reads it as it opens, then acts through keys or direct calls. Refusals end up
 * in the inherited list of messages, and questions are answered by a confirmer the case installs.
 * Where the file must stay as it was, its raw bytes are compared, not what a reader makes of them.
 */
#include "support/GuiTestBase.h"
#include "text/CodePage.h"
#include "watch/WatchFile.h"
#include "watchview/WatchDomainDialog.h"
#include "watchview/WatchWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <sys/stat.h>

// The window of the watched domains over a file of the test's own: the
// first domain added makes the file, a change and a removal rewrite it, a
// field the dialog refuses leaves it alone, and so does a file the window
// cannot read. Everything is reached from the keyboard and named for a
// screen reader.
class TestWatchWindow : public GuiTestBase {
    Q_OBJECT
private slots:
    void init() override;
    void cleanup() override;

    void firstAddMakesTheFile();
    void dialogRefusesAField_data();
    void dialogRefusesAField();
    void editRewritesTheLine();
    void removeOnlyOnceConfirmed_data();
    void removeOnlyOnceConfirmed();
    void fileEditedMeanwhileIsKept_data();
    void fileEditedMeanwhileIsKept();
    void unreadableFileIsLeftAlone_data();
    void unreadableFileIsLeftAlone();
    void everyControlIsNamed();

private:
    static std::string fileName() { return QFile::encodeName(WatchWindow::FileName()).toStdString(); }
    static QByteArray fileBytes();
    static void writeFile(const QByteArray& bytes);
    // Opens the dialog with the button or key given and waits for it.
    static WatchDomainDialog* dialogOf(WatchWindow& window);
    static void fill(WatchDomainDialog* dialog, const QString& domain, const QString& list);
};

namespace {

const QByteArray kTwoDomains = "wersja 1\n"
                               "klient.pl; zwykła; nie; tak; /home/ania/k.txt\n"
                               "sklep.com.pl; orbisk; tak; nie; /home/ania/o.txt\n";

} // namespace

void TestWatchWindow::init()
{
    GuiTestBase::init();
    // The folder must exist before a case can make anything in it. An earlier case may have left a
    // file, a FIFO or a folder: unlink takes the first two, rmdir takes an empty folder, and the
    // call that does not fit fails without effect.
    QDir().mkpath(QFileInfo(WatchWindow::FileName()).absolutePath());
    ::unlink(fileName().c_str());
    ::rmdir(fileName().c_str());
}

void TestWatchWindow::cleanup()
{
    // A confirmer may refer to local variables of its test function, which are gone by now, so it
    // must not outlive the case.
    toolkit::SetConfirmer(nullptr);
    GuiTestBase::cleanup();
}

// Stands in a text in parentheses for what has no bytes to read, so before and after can be
// compared for a FIFO or a folder too. The type is looked up first because opening a FIFO for
// reading would wait for a writer.
QByteArray TestWatchWindow::fileBytes()
{
    struct stat status { };
    if (::lstat(fileName().c_str(), &status) != 0)
        return "(none)";
    if (!S_ISREG(status.st_mode))
        return "(no regular file)";
    QFile file(WatchWindow::FileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unread)");
}

// A failed check leaves this helper, not the calling case, which is still marked as failed. The
// file closes on return, so the bytes are out before a window reads them.
void TestWatchWindow::writeFile(const QByteArray& bytes)
{
    QFile file(WatchWindow::FileName());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

WatchDomainDialog* TestWatchWindow::dialogOf(WatchWindow& window)
{
    // The caller has already asked for the dialog; this turns the event loop until it is visible.
    // QTRY_VERIFY returns without a value on failure, which a function returning a pointer cannot
    // do, hence the lambda. The result may then be null.
    [&] { QTRY_VERIFY(window.OpenDialog() && window.OpenDialog()->isVisible()); }();
    return window.OpenDialog();
}

void TestWatchWindow::fill(WatchDomainDialog* dialog, const QString& domain, const QString& list)
{
    dialog->DomainEdit()->setText(domain);
    dialog->ListEdit()->setText(list);
}

void TestWatchWindow::firstAddMakesTheFile()
{
    WatchWindow window;
    window.show();
    QVERIFY(window.StatusLabel()->text().contains(QStringLiteral("Nie obserwujesz")));
    // Opening the window stores nothing.
    QCOMPARE(fileBytes(), QByteArray("(none)"));
    QVERIFY(!window.EditButton()->isEnabled());

    window.AddButton()->setFocus();
    QTest::keyClick(window.AddButton(), Qt::Key_Space);
    WatchDomainDialog* dialog = dialogOf(window);
    QVERIFY(!window.AddButton()->isEnabled());
    // The blanks around the name must not reach the file, where the bare name is looked for below.
    dialog->DomainEdit()->setText(QStringLiteral("  żółw.pl "));
    // Comes before the click, because the path returned here is the one Browse then puts in the
    // field.
    const QString list = pickFileWith("http://katalog.pl/\n", QStringLiteral("łódź katalogi.txt"));
    dialog->BrowseButton()->click();
    QCOMPARE(dialog->ListEdit()->text(), list);
    dialog->KindBox()->setCurrentIndex(1);
    QTest::keyClick(dialog->HttpsBox(), Qt::Key_Space);
    QVERIFY(dialog->HttpsBox()->isChecked());
    // A spy counts from its construction on, so it has to exist before Return stores the domain.
    QSignalSpy stored(&window, &WatchWindow::domainsStored);
    QTest::keyClick(dialog->DomainEdit(), Qt::Key_Return);
    QCOMPARE(stored.count(), 1);
    QVERIFY(!window.OpenDialog());
    QVERIFY(messages.isEmpty());

    // The name is CP1250 in memory, where żółw.pl takes 7 bytes, and UTF-8 in the file, where it
    // takes 10. The raw line is checked besides the reader's result, since a reader and a writer
    // with the same mistake would agree.
    const std::vector<watch::WatchedDomain> expected {
        {text::Utf8ToCp1250("żółw.pl"), QFile::encodeName(list).toStdString(), core::ListKind::Orbisk, true, false}};
    QVERIFY(watch::ReadWatchFile(fileName()) == expected);
    QVERIFY(fileBytes().contains("żółw.pl; orbisk; tak; nie; " + list.toUtf8() + "\n"));
    QCOMPARE(window.Model()->rowCount(), 1);
    QCOMPARE(window.Model()->index(0, WatchModel::Domain).data().toString(), QStringLiteral("żółw.pl"));
    QCOMPARE(window.Model()->index(0, WatchModel::List).data().toString(),
             QStringLiteral("łódź katalogi.txt (Orbisk)"));
}

void TestWatchWindow::dialogRefusesAField_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("reason");
    // Four characters as typed but two once trimmed, so the blanks must not count towards the
    // minimum.
    QTest::newRow("short domain") << QStringLiteral(" ab ") << QStringLiteral("/l.txt")
                                  << QStringLiteral("co najmniej 4 znaki");
    // Repeats klient.pl of the file, although the case differs and a dot ends the name.
    QTest::newRow("domain watched already")
        << QStringLiteral("KLIENT.pl.") << QStringLiteral("/l.txt") << QStringLiteral("już obserwowana");
    QTest::newRow("no list") << QStringLiteral("nowy.pl") << QString() << QStringLiteral("pełną ścieżką");
    QTest::newRow("relative list") << QStringLiteral("nowy.pl") << QStringLiteral("listy/l.txt")
                                   << QStringLiteral("pełną ścieżką");
}

void TestWatchWindow::dialogRefusesAField()
{
    QFETCH(QString, domain);
    QFETCH(QString, list);
    QFETCH(QString, reason);
    writeFile(kTwoDomains);
    WatchWindow window;
    window.show();
    window.AddClick();
    WatchDomainDialog* dialog = dialogOf(window);
    fill(dialog, domain, list);
    dialog->accept();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.front().text.contains(reason), qPrintable(messages.front().text));
    // The dialog stays for the field to be mended; the file is as it was.
    QVERIFY(window.OpenDialog() == dialog && dialog->isVisible());
    QCOMPARE(fileBytes(), kTwoDomains);
    dialog->reject();
    QVERIFY(!window.OpenDialog());
    QCOMPARE(fileBytes(), kTwoDomains);
    QCOMPARE(window.Model()->rowCount(), 2);
}

void TestWatchWindow::editRewritesTheLine()
{
    writeFile(kTwoDomains);
    WatchWindow window;
    window.show();
    QCOMPARE(window.Model()->rowCount(), 2);
    window.Table()->setFocus();
    window.Table()->selectRow(1);
    // Return opens the selected row for change. Row 1 is the sklep.com.pl line, whose orbisk, tak
    // and nie must appear as kind index 1, https on and entry pages off.
    QTest::keyClick(window.Table(), Qt::Key_Return);
    WatchDomainDialog* dialog = dialogOf(window);
    QCOMPARE(dialog->DomainEdit()->text(), QStringLiteral("sklep.com.pl"));
    QCOMPARE(dialog->KindBox()->currentIndex(), 1);
    QVERIFY(dialog->HttpsBox()->isChecked());
    QVERIFY(!dialog->EntryPagesBox()->isChecked());
    // Its own name again is no repeat.
    dialog->DomainEdit()->setText(QStringLiteral("SKLEP.com.pl"));
    // Both flags and the kind are turned to their other value, so one that was not saved would
    // show; the path must come back untouched.
    dialog->HttpsBox()->setChecked(false);
    dialog->EntryPagesBox()->setChecked(true);
    dialog->KindBox()->setCurrentIndex(0);
    dialog->accept();
    QVERIFY(messages.isEmpty());
    const auto domains = watch::ReadWatchFile(fileName());
    // A failed check returns, so comparing the size first keeps the indexes below within the
    // vector.
    QCOMPARE(domains.size(), std::size_t {2});
    QCOMPARE(domains[0].domain, std::string("klient.pl"));
    // The name is stored as typed, capitals included. The inner parentheses keep the commas of the
    // braces from splitting the macro's argument.
    QVERIFY(domains[1]
            == (watch::WatchedDomain {"SKLEP.com.pl", "/home/ania/o.txt", core::ListKind::Plain, false, true}));
}

void TestWatchWindow::removeOnlyOnceConfirmed_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("left");
    // The expected text is compared with the end of the file, because a rewritten file opens with
    // a comment line that kTwoDomains lacks.
    QTest::newRow("no") << false << 0 << kTwoDomains;
    QTest::newRow("yes") << true << 0 << QByteArray("sklep.com.pl; orbisk; tak; nie; /home/ania/o.txt\n");
}

void TestWatchWindow::removeOnlyOnceConfirmed()
{
    QFETCH(bool, yes);
    QFETCH(int, row);
    QFETCH(QByteArray, left);
    writeFile(kTwoDomains);
    WatchWindow window;
    window.show();
    QStringList questions;
    toolkit::SetConfirmer([&](const QString& question) {
        questions << question;
        return yes;
    });
    window.Table()->setFocus();
    window.Table()->selectRow(row);
    QTest::keyClick(window.Table(), Qt::Key_Delete);
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.front().contains(QStringLiteral("klient.pl")), qPrintable(questions.front()));
    QVERIFY2(fileBytes().endsWith(left), fileBytes().constData());
    // The line left after a removal also ends the untouched file, so the row count is what tells
    // the two apart.
    QCOMPARE(window.Model()->rowCount(), yes ? 1 : 2);
    if (!yes)
        return;
    // The last one removed leaves an empty set, its file still there.
    window.Table()->selectRow(0);
    window.RemoveClick();
    QCOMPARE(window.Model()->rowCount(), 0);
    QVERIFY(watch::ReadWatchFile(fileName()).empty());
    QVERIFY(fileBytes().startsWith("# Trawlik: obserwowane domeny\n"));
}

void TestWatchWindow::fileEditedMeanwhileIsKept_data()
{
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("reason");
    // The added line is well formed, so after the refusal the table shows the 3 rows now on disk.
    // The spoilt line has two of the five fields, so nothing can be shown and the count falls to
    // 0.
    QTest::newRow("a line added") << kTwoDomains + "nowy.pl; zwykła; nie; nie; /n.txt\n"
                                  << 3 << QStringLiteral("zmienił się");
    QTest::newRow("spoilt") << kTwoDomains + "nowy.pl; zwykła\n" << 0 << QStringLiteral("wiersz 4");
}

// A person who edits the file while the window is open keeps the edit: the
// window's next change is not written over it.
void TestWatchWindow::fileEditedMeanwhileIsKept()
{
    QFETCH(QByteArray, edited);
    QFETCH(int, rows);
    QFETCH(QString, reason);
    writeFile(kTwoDomains);
    WatchWindow window;
    window.show();
    writeFile(edited);
    // Says yes, so that the changed file is what stops the removal and not the answer.
    toolkit::SetConfirmer([](const QString&) { return true; });
    window.Table()->selectRow(0);
    window.RemoveClick();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.front().text.contains(reason), qPrintable(messages.front().text));
    QCOMPARE(fileBytes(), edited);
    QCOMPARE(window.Model()->rowCount(), rows);
    // Adding stays possible over the readable file and is switched off over the spoilt one; the
    // row count, 3 or 0, stands for which it was.
    QCOMPARE(window.AddButton()->isEnabled(), rows > 0);
}

void TestWatchWindow::unreadableFileIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("damaged") << QStringLiteral("damaged") << QStringLiteral("wiersz 4");
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("nie jest zwykły plik");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("nie jest zwykły plik");
}

void TestWatchWindow::unreadableFileIsLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind == QLatin1String("damaged"))
        writeFile(kTwoDomains + "klient.pl; zwykła; nie\n");
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(fileName().c_str(), 0600), 0);
    else
        QCOMPARE(::mkdir(fileName().c_str(), 0700), 0);
    const QByteArray before = fileBytes();
    WatchWindow window;
    window.show();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.front().warning && messages.front().text.contains(reason), qPrintable(messages.front().text));
    QCOMPARE(window.StatusLabel()->text(), messages.front().text);
    QCOMPARE(window.Model()->rowCount(), 0);
    for (QPushButton* button : {window.AddButton(), window.EditButton(), window.RemoveButton()})
        QVERIFY(!button->isEnabled());
    // Called past the disabled button, since the slot itself must refuse to open a dialog over a
    // file that could not be read.
    window.AddClick();
    QVERIFY(!window.OpenDialog());
    QCOMPARE(fileBytes(), before);
}

void TestWatchWindow::everyControlIsNamed()
{
    writeFile(kTwoDomains);
    WatchWindow window;
    window.show();
    window.AddClick();
    WatchDomainDialog* dialog = dialogOf(window);
    const std::vector<QWidget*> fields {dialog->DomainEdit(), dialog->ListEdit(), dialog->BrowseButton(),
                                        dialog->KindBox(),    dialog->HttpsBox(), dialog->EntryPagesBox()};
    std::vector<QWidget*> named {window.Table(), window.StatusLabel(), window.AddButton(), window.EditButton(),
                                 window.RemoveButton()};
    named.insert(named.end(), fields.begin(), fields.end());
    for (QWidget* control : named)
        QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
    // The dialog's fields are reached by Tab in their order.
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        // The chain also holds widgets that take no focus, such as labels, and these are stepped
        // over. Six fields make five comparisons.
        QWidget* next = fields[i]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        QCOMPARE(next, fields[i + 1]);
    }
    // Each label's mnemonic leads to its field.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        QVERIFY2(label->buddy() != nullptr, qPrintable(label->text()));
    dialog->reject();
}

TRAWLIK_WINDOW_TEST_MAIN(TestWatchWindow)
#include "TestWatchWindow.moc"
