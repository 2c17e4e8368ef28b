/*
 * Checks that FormatElapsedTime turns milliseconds into seconds with a given decimal separator,
 * dropping trailing zeros and keeping the sign. One table drives everything, and each entry is
 * tested with a comma and with a point.
 */
#include "core/ElapsedTime.h"

#include <QtTest>

#include <limits>

class TestElapsedTime : public QObject {
    Q_OBJECT

private slots:
    void formatsSeconds_data();
    void formatsSeconds();
};

void TestElapsedTime::formatsSeconds_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<QByteArray>("expected");

    struct Row {
        qint64 ms;
        const char* comma;
        const char* point;
    };
    // Fifteen significant digits are kept. For example, 1234567890123454999 ms is
    // 1234567890123454.999 s, which rounds to 123456789012345 followed by a zero. Whole results
    // show no separator, so both columns then hold the same text.
    const Row rows[] = {
        {0, "0 s.", "0 s."},
        {1, "0,001 s.", "0.001 s."},
        {10, "0,01 s.", "0.01 s."},
        {999, "0,999 s.", "0.999 s."},
        {1000, "1 s.", "1 s."},
        {1234, "1,234 s.", "1.234 s."},
        {1500, "1,5 s.", "1.5 s."},
        {2000, "2 s.", "2 s."},
        {60000, "60 s.", "60 s."},
        {100010, "100,01 s.", "100.01 s."},
        {123456789, "123456,789 s.", "123456.789 s."},
        // No grouping and no exponent even past 2^32 ms, the widest span two tick counts give.
        {4294967295, "4294967,295 s.", "4294967.295 s."},
        {-1, "-0,001 s.", "-0.001 s."},
        {-1500, "-1,5 s.", "-1.5 s."},
        {-4294967040, "-4294967,04 s.", "-4294967.04 s."},
        // Beyond 15 significant digits the value is rounded, carrying into a new digit.
        {999999999999999999, "1000000000000000 s.", "1000000000000000 s."},
        {1234567890123454999, "1234567890123450 s.", "1234567890123450 s."},
        {std::numeric_limits<qint64>::min(), "-9223372036854780 s.", "-9223372036854780 s."},
    };
    // The separator is part of the row name because Qt Test reports failures by that name, and ms
    // alone would appear twice.
    for (const Row& row : rows) {
        QTest::addRow("%lld ms, comma", row.ms) << row.ms << QByteArray(",") << QByteArray(row.comma);
        QTest::addRow("%lld ms, point", row.ms) << row.ms << QByteArray(".") << QByteArray(row.point);
    }
}

void TestElapsedTime::formatsSeconds()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QByteArray, separator);
    QFETCH(QByteArray, expected);

    // The view borrows the bytes of separator, which stays alive until the slot ends.
    const std::string text = core::FormatElapsedTime(
        milliseconds, std::string_view(separator.constData(), static_cast<size_t>(separator.size())));

    QCOMPARE(QByteArray::fromStdString(text), expected);
}

QTEST_APPLESS_MAIN(TestElapsedTime)
#include "TestElapsedTime.moc"
