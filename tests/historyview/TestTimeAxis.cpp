/*
 * Feeds pairs of first and last run times to the time axis functions and compares the labels that
 * come back with written-out lists. Each data row goes once through the test method, which checks
 * the labels first and then that the axis for the same pair has as many ticks.
 */
#include "historyview/TimeAxis.h"

#include <QDateTime>
#include <QTest>

// The labels under the history's chart: the date alone while the runs lie
// days apart, the time of day once several share a day, the seconds once
// they share a minute; never the same label twice.
class TestTimeAxis : public QObject {
    Q_OBJECT
private slots:
    void labelsTellTheRunsApart_data();
    void labelsTellTheRunsApart();
};

namespace {

qint64 at(int month, int day, const QTime& time)
{
    // Read as local time, and the expected labels are local too, so the rows hold in whatever zone
    // the test runs.
    return QDateTime(QDate(2026, month, day), time).toMSecsSinceEpoch();
}

} // namespace

void TestTimeAxis::labelsTellTheRunsApart_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<QStringList>("labels");

    // Away from any change of summer time, wherever the test runs.
    QTest::newRow("a day apart each") << at(12, 2, QTime(9, 30)) << at(12, 5, QTime(9, 30))
                                      << QStringList {"02.12.2026", "03.12.2026", "04.12.2026", "05.12.2026"};
    // Five labels lie 2.5 days apart: 1 December 8:00, 3 December 20:00, 6 December 8:00 and so
    // on, with the hour left out.
    QTest::newRow("ten days") << at(12, 1, QTime(8, 0)) << at(12, 11, QTime(8, 0))
                              << QStringList {"01.12.2026", "03.12.2026", "06.12.2026", "08.12.2026", "11.12.2026"};
    // Only the two ends: a label halfway, at 02:00 on the 17th, would repeat 17.12.2026.
    QTest::newRow("a day and a half") << at(12, 16, QTime(8, 0)) << at(12, 17, QTime(20, 0))
                                      << QStringList {"16.12.2026", "17.12.2026"};
    QTest::newRow("one day") << at(12, 18, QTime(10, 42)) << at(12, 18, QTime(14, 42))
                             << QStringList {"18.12 10:42", "18.12 11:42", "18.12 12:42", "18.12 13:42", "18.12 14:42"};
    QTest::newRow("across midnight") << at(12, 18, QTime(23, 30)) << at(12, 19, QTime(0, 30))
                                     << QStringList {"18.12 23:30", "18.12 23:45", "19.12 00:00", "19.12 00:15",
                                                     "19.12 00:30"};
    // A quarter of 23:59 is 5:59:45, so the second label shows 05:59: times are cut to the minute,
    // not rounded.
    QTest::newRow("almost a day") << at(12, 18, QTime(0, 0)) << at(12, 18, QTime(23, 59))
                                  << QStringList {"18.12 00:00", "18.12 05:59", "18.12 11:59", "18.12 17:59",
                                                  "18.12 23:59"};
    // Five labels would stand 30 seconds apart and repeat a minute; three stand a full minute
    // apart.
    QTest::newRow("two minutes") << at(12, 18, QTime(10, 0)) << at(12, 18, QTime(10, 2))
                                 << QStringList {"18.12 10:00", "18.12 10:01", "18.12 10:02"};
    // Steps of 7.5 seconds: 12.5 is shown as 12 and 27.5 as 27.
    QTest::newRow("one minute") << at(12, 16, QTime(14, 56, 5)) << at(12, 16, QTime(14, 56, 35))
                                << QStringList {"16.12 14:56:05", "16.12 14:56:12", "16.12 14:56:20", "16.12 14:56:27",
                                                "16.12 14:56:35"};
    QTest::newRow("two seconds") << at(12, 16, QTime(14, 56, 5)) << at(12, 16, QTime(14, 56, 7))
                                 << QStringList {"16.12 14:56:05", "16.12 14:56:06", "16.12 14:56:07"};
}

void TestTimeAxis::labelsTellTheRunsApart()
{
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(QStringList, labels);

    const QStringList shown = historyview::TimeLabels(first, last);
    QCOMPARE(shown, labels);
    const historyview::TimeAxis axis = historyview::TimeAxisFor(first, last);
    QCOMPARE(axis.tickCount, labels.size());
    QVERIFY(axis.tickCount <= historyview::kMostTimeLabels);
    // Comparing neighbours is enough, since the labels follow rising time and equal ones would
    // stand together.
    for (qsizetype i = 1; i < shown.size(); ++i)
        QVERIFY2(shown[i] != shown[i - 1], qPrintable(shown[i]));
}

QTEST_APPLESS_MAIN(TestTimeAxis)
#include "TestTimeAxis.moc"
