// The body of the search form's POST: which bytes of a value go out as
// %XX, and how the lines are joined.

#include "net/FormBody.h"
#include "support/Bytes.h"

#include <QTest>

#include <string>
#include <vector>

using testsupport::BytesOf;

namespace {

// The toStdString call copies by stored length, so a row's NUL byte reaches the encoder instead of
// ending the line.
std::vector<std::string> stdLines(const QByteArrayList& list)
{
    std::vector<std::string> lines;
    for (const QByteArray& line : list)
        lines.push_back(line.toStdString());
    return lines;
}

} // namespace

// Qt Test pairs formBody with formBody_data by name and runs it once per row.
class TestFormBody : public QObject {
    Q_OBJECT
private slots:
    void formBody_data();
    void formBody();
};

void TestFormBody::formBody_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain domain") << QByteArrayList {"keyword=katalog.pl", "search=Szukaj"}
                                  << QByteArray("keyword=katalog.pl&search=Szukaj");
    QTest::newRow("blank") << QByteArrayList {"keyword=moja strona.pl", "search=Szukaj"}
                           << QByteArray("keyword=moja%20strona.pl&search=Szukaj");
    // Everything after the first = is one value, so its & and second = stay bare. 0x7F and 0x80
    // pass too, while 0x81 in a later row is encoded.
    QTest::newRow("sent unchanged") << QByteArrayList {QByteArray("keyword=a+b&c=d?e/f:g\"'~\x7F\x80")}
                                    << QByteArray("keyword=a+b&c=d?e/f:g\"'~\x7F\x80");
    QTest::newRow("encoded punctuation") << QByteArrayList {"k=#%*<>[]"} << QByteArray("k=%23%25%2A%3C%3E%5B%5D");
    // The length of 7 counts k, =, four control bytes and !, which is 0x21 and the first byte here
    // left bare.
    QTest::newRow("bytes below 0x21") << QByteArrayList {QByteArray("k=\x01\t\r\n!", 7)}
                                      << QByteArray("k=%01%09%0D%0A!");
    // Without the length 5 the literal would be cut at its NUL and the row would test only "k=a".
    QTest::newRow("NUL byte") << QByteArrayList {QByteArray("k=a\0b", 5)} << QByteArray("k=a%00b");
    QTest::newRow("bytes above 0x80") << QByteArrayList {QByteArray("keyword=\x81\xB9\xEA\xFF.pl")}
                                      << QByteArray("keyword=%81%B9%EA%FF.pl");
    QTest::newRow("empty value") << QByteArrayList {"keyword=", "search=Szukaj"}
                                 << QByteArray("keyword=&search=Szukaj");
    // Only what follows the first = is encoded: the blank in the name stays, the one in the value
    // becomes %20.
    QTest::newRow("names not encoded") << QByteArrayList {"key word[]=a b"} << QByteArray("key word[]=a%20b");
    QTest::newRow("second = belongs to the value") << QByteArrayList {"k=a=b c"} << QByteArray("k=a=b%20c");
    // With no = there is no value to encode, so the blank goes out as it is.
    QTest::newRow("line without =") << QByteArrayList {"a b", "k=v"} << QByteArray("a b&k=v");
    QTest::newRow("no lines") << QByteArrayList {} << QByteArray();
}

void TestFormBody::formBody()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, expected);
    QCOMPARE(BytesOf(net::EncodeFormBody(stdLines(lines))), expected);
}

QTEST_APPLESS_MAIN(TestFormBody)
#include "TestFormBody.moc"
