#include "core/ResultColumns.h"
#include "mainwindow/Unit1.h"
#include "support/WindowTestBase.h"
#include "toolkit/ListView.h"
#include "toolkit/QtText.h"

#include <QLocale>
#include <QRegularExpression>
#include <memory>
#include <unistd.h>

// The "Czas" column of a run: a row's time runs from its claim to its
// report, in seconds with the user's decimal separator. The separator is
// read once per run, so this whole program runs with a comma for it.
class TestRowTime : public WindowTestBase {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() override;

    void timeRunsFromTheClaimWithTheUsersSeparator();
};

void TestRowTime::initTestCase() { QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(",")); }

void TestRowTime::init()
{
    WindowTestBase::init();
    replaceSearch(true);
}

void TestRowTime::timeRunsFromTheClaimWithTheUsersSeparator()
{
    // Long enough that a row's time has digits after the separator.
    constexpr std::int64_t kHeldMs = 250;
    constexpr int kRows = 2;
    loadList("http://k0.pl/\nhttp://k1.pl/\n");

    // The clock the worker takes its times from; no claim of a row comes
    // before this moment, and a later row's claim not before the release
    // of the row before it.
    std::int64_t claimNotBefore = MyWatek::MillisecondTicks();
    testsupport::StartRun(*form, QStringLiteral("przyklad.pl"), QStringLiteral("1"));
    for (int row = 0; row < kRows; ++row) {
        QTRY_COMPARE(search->CallCount(), size_t(row) + 1);
        const std::int64_t heldSince = MyWatek::MillisecondTicks();
        QTRY_VERIFY(MyWatek::MillisecondTicks() >= heldSince + kHeldMs);
        const std::int64_t released = MyWatek::MillisecondTicks();
        search->ReleaseUpTo(size_t(row) + 1);
        QTRY_VERIFY(form->ListView1->SubItem(row, core::kTimeColumn) != "---");
        const std::int64_t reported = MyWatek::MillisecondTicks();

        const QString shown = toolkit::ToQString(form->ListView1->SubItem(row, core::kTimeColumn));
        const auto time = QRegularExpression(QStringLiteral("^(\\d+),(\\d{1,3}) s\\.$")).match(shown);
        QVERIFY2(time.hasMatch(), qPrintable(shown));
        const std::int64_t milliseconds
            = time.captured(1).toLongLong() * 1000 + time.captured(2).leftJustified(3, QLatin1Char('0')).toLongLong();
        QVERIFY2(milliseconds >= released - heldSince, qPrintable(shown));
        QVERIFY2(milliseconds <= reported - claimNotBefore, qPrintable(shown));
        claimNotBefore = released;
    }
}

int main(int argc, char** argv)
{
    // Qt reads the locale before main() runs: the program starts itself
    // again with numbers as in Poland, and every other setting as it was.
    constexpr char kCommaLocale[] = "pl_PL.UTF-8";
    if (!qEnvironmentVariableIsEmpty("LC_ALL") || qgetenv("LC_NUMERIC") != kCommaLocale) {
        qunsetenv("LC_ALL");
        qputenv("LANG", "C.UTF-8");
        qputenv("LC_NUMERIC", kCommaLocale);
        execv("/proc/self/exe", argv);
        qFatal("cannot start again with LC_NUMERIC=%s", kCommaLocale);
    }
    toolkit::TApplication app(argc, argv);
    IsolatedSettings settings;
    TestRowTime test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestRowTime.moc"
