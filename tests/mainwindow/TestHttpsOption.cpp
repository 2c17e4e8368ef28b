// The main window's https option: off at first, kept between runs of the
// program, and in the exchange of every worker started after it changes.

#include "core/ResultColumns.h"
#include "mainwindow/Unit1.h"
#include "net/HttpClient.h"
#include "support/ScriptedHttpServer.h"
#include "support/SettingsFiles.h"
#include "support/TestCertificates.h"
#include "support/WindowTestBase.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Settings.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

namespace {

// Through the menu item as the user does, or through SetCheckHttps.
void turn(TForm1& form, bool on, bool byMenu)
{
    if (!byMenu) {
        form.SetCheckHttps(on);
        return;
    }
    QCOMPARE(form.Sprawdzajhttps1->isChecked(), !on);
    form.Sprawdzajhttps1->trigger();
}

QByteArray storedFile()
{
    QFile file(QSettings().fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestHttpsOption : public GuiTestBase {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() override;
    void cleanup() override;

    void offAtFirst();
    void keptBetweenRuns_data();
    void keptBetweenRuns();
    void storedTextOtherThanOnIsOff_data();
    void storedTextOtherThanOnIsOff();
    void reachesWorkersStartedAfterIt();
    void settingsFileCannotHoldTheStart_data();
    void settingsFileCannotHoldTheStart();

private:
    // Runs the one-row list on form to its end; the row's status text.
    QByteArray runRow(TForm1& form);

    // Signed by an authority of the test's own, which no system trusts: a
    // worker that tries https meets a certificate it refuses.
    testsupport::TestAuthority m_authority;
};

void TestHttpsOption::initTestCase() { net::GlobalInit(); }

void TestHttpsOption::init()
{
    GuiTestBase::init();
    QSettings().clear();
}

// What a settings case leaves, a FIFO say, must not hold the next test's
// start.
void TestHttpsOption::cleanup()
{
    testsupport::RemoveSettingsFile(toolkit::Settings::FileName());
    GuiTestBase::cleanup();
}

void TestHttpsOption::offAtFirst()
{
    TForm1 form;
    QVERIFY(form.Akcje1->actions().contains(form.Sprawdzajhttps1));
    QCOMPARE(form.Sprawdzajhttps1->text(), QStringLiteral("Sprawdzaj także adresy https"));
    QVERIFY(form.Sprawdzajhttps1->isCheckable());
    QVERIFY(!form.Sprawdzajhttps1->isChecked());
    // Opening the window stores nothing.
    QVERIFY(QSettings().allKeys().isEmpty());
}

void TestHttpsOption::keptBetweenRuns_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("menu item") << true;
    QTest::newRow("SetCheckHttps") << false;
}

void TestHttpsOption::keptBetweenRuns()
{
    QFETCH(bool, byMenu);
    {
        TForm1 first;
        turn(first, true, byMenu);
        QVERIFY(first.Sprawdzajhttps1->isChecked());
    }
    QVERIFY(storedFile().contains("CheckHttps=true"));
    {
        TForm1 second;
        QVERIFY(second.Sprawdzajhttps1->isChecked());
        turn(second, false, byMenu);
        QVERIFY(!second.Sprawdzajhttps1->isChecked());
    }
    TForm1 third;
    QVERIFY(!third.Sprawdzajhttps1->isChecked());
    QCOMPARE(QSettings().allKeys(), QStringList {QStringLiteral("CheckHttps")});
    QVERIFY(errors.isEmpty());
}

void TestHttpsOption::storedTextOtherThanOnIsOff_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("yes") << QStringLiteral("yes");
    QTest::newRow("1") << QStringLiteral("1");
    QTest::newRow("empty") << QString();
}

void TestHttpsOption::storedTextOtherThanOnIsOff()
{
    QFETCH(QString, stored);
    QSettings().setValue(QStringLiteral("CheckHttps"), stored);
    TForm1 form;
    QVERIFY(!form.Sprawdzajhttps1->isChecked());
}

QByteArray TestHttpsOption::runRow(TForm1& form)
{
    form.Button1->click();
    if (!testsupport::WaitForRunEnd(form))
        return "the run did not end";
    return QByteArray::fromStdString(form.ListView1->SubItem(0, core::kStatusColumn));
}

void TestHttpsOption::reachesWorkersStartedAfterIt()
{
    testsupport::ScriptedHttpServer secure({}, m_authority.Issue({"IP:127.0.0.1"}));
    pickFileWith(QByteArray::fromStdString(secure.Url("/katalog/")) + "\n");
    const QByteArray off = "IOHandler value is not valid";
    const QByteArray refused = "SSL certificate problem: unable to get local issuer certificate";
    const auto prepare = [](TForm1& form) {
        form.Wgrajadresy1Click();
        form.LabeledEdit1->SetText(QStringLiteral("moja-firma.pl"));
        form.LabeledEdit2->SetText(QStringLiteral("1"));
    };
    {
        TForm1 form;
        prepare(form);
        QCOMPARE(runRow(form), off);
        QCOMPARE(secure.ConnectionCount(), std::size_t {0});

        turn(form, true, true);
        QCOMPARE(runRow(form), refused);
        QCOMPARE(secure.ConnectionCount(), std::size_t {1});
    }
    // The next run of the program starts with the option on.
    TForm1 form;
    prepare(form);
    QCOMPARE(runRow(form), refused);
    QCOMPARE(secure.ConnectionCount(), std::size_t {2});

    turn(form, false, false);
    QCOMPARE(runRow(form), off);
    QCOMPARE(secure.ConnectionCount(), std::size_t {2});
    QVERIFY(secure.Requests().empty());
    QVERIFY(errors.isEmpty());
}

// A settings file that could hold the start (a FIFO without a writer, a
// huge sparse file) is neither read nor rewritten: the window starts with
// the defaults, and the option's change lasts for this run of the program.
void TestHttpsOption::settingsFileCannotHoldTheStart_data()
{
    QTest::addColumn<SettingsKind>("kind");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("written");
    QTest::newRow("FIFO without a writer") << SettingsKind::Fifo << false << false;
    QTest::newRow("64 KiB and a byte") << SettingsKind::JustTooLarge << false << false;
    QTest::newRow("sparse, 3 GiB") << SettingsKind::SparseGigabytes << false << false;
    QTest::newRow("directory") << SettingsKind::Directory << false << false;
    QTest::newRow("good file of 64 KiB") << SettingsKind::Good << true << true;
    QTest::newRow("good file, lock file a FIFO") << SettingsKind::GoodWithLockFifo << true << false;
}

void TestHttpsOption::settingsFileCannotHoldTheStart()
{
    QFETCH(SettingsKind, kind);
    QFETCH(bool, read);
    QFETCH(bool, written);
    const QString path = toolkit::Settings::FileName();
    QVERIFY2(path.startsWith(QDir::tempPath() + '/'), qPrintable(path));
    testsupport::RemoveSettingsFile(path);
    QVERIFY(testsupport::MakeSettingsFile(path, kind));
    const QString before = testsupport::DescribeFile(path);

    {
        TForm1 form;
        QCOMPARE(form.Sprawdzajhttps1->isChecked(), read);
        form.Sprawdzajhttps1->trigger();
        // The option changes for this run of the program whatever the file.
        QCOMPARE(form.Sprawdzajhttps1->isChecked(), !read);
    }
    if (written)
        QVERIFY(testsupport::DescribeFile(path) != before);
    else
        QCOMPARE(testsupport::DescribeFile(path), before);
    QVERIFY(errors.isEmpty());
}

TRAWLIK_WINDOW_TEST_MAIN(TestHttpsOption)
#include "TestHttpsOption.moc"
