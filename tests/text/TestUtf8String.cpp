// The type that tells UTF-8 text from the engine's Windows-1250 strings:
// it keeps its bytes as given, compares by them, and no plain string turns
// into it unasked.

#include "text/Utf8String.h"

#include <QTest>

#include <string>
#include <type_traits>

// These checks run while compiling, so a constructor that lost its explicit would stop the build
// rather than fail a test.
static_assert(!std::is_convertible_v<std::string, text::Utf8String>, "a plain string must be named UTF-8 explicitly");
static_assert(!std::is_convertible_v<const char*, text::Utf8String>, "a literal must be named UTF-8 explicitly");
static_assert(!std::is_convertible_v<text::Utf8String, std::string>, "the bytes are asked for by name");
// Without this line the checks above would also hold for a type that cannot be made from a string
// at all.
static_assert(std::is_constructible_v<text::Utf8String, std::string>);

class TestUtf8String : public QObject {
    Q_OBJECT
private slots:
    void keepsItsBytes_data();
    void keepsItsBytes();
    void comparesByBytes_data();
    void comparesByBytes();
};

void TestUtf8String::keepsItsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ASCII") << QByteArray("trawlik-2025-03-07.csv");
    QTest::newRow("Polish letters") << QByteArray("/home/u\xC5\xBCytkownik/lista.txt");
    // Not checked: the type says what the bytes are meant to be.
    QTest::newRow("not well-formed") << QByteArray("\xB3\xF3\x64\x9F");
    // The length is given because the literal alone would end at the NUL and the row would test
    // just "a".
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3);
}

void TestUtf8String::keepsItsBytes()
{
    QFETCH(QByteArray, bytes);
    const text::Utf8String text(bytes.toStdString());
    QCOMPARE(QByteArray::fromStdString(text.bytes()), bytes);
    // Emptiness follows the byte count, so a text that merely contains a NUL is not empty.
    QCOMPARE(text.empty(), bytes.isEmpty());
}

void TestUtf8String::comparesByBytes_data()
{
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<int>("order"); // as the bytes compare: -1, 0, 1
    QTest::newRow("equal") << QByteArray("a") << QByteArray("a") << 0;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << 0;
    QTest::newRow("shorter first") << QByteArray("a") << QByteArray("ab") << -1;
    // Bytes compare as unsigned: C5 is 197 and "z" is 122. As signed chars C5 would be -59 and
    // sort first.
    QTest::newRow("bytes above 0x7F after ASCII") << QByteArray("\xC5\x82") << QByteArray("z") << 1;
}

void TestUtf8String::comparesByBytes()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(int, order);
    const text::Utf8String a(left.toStdString());
    const text::Utf8String b(right.toStdString());
    QCOMPARE(a == b, order == 0);
    QCOMPARE(a != b, order != 0);
    QCOMPARE(a < b, order < 0);
    // The mirrored comparison makes sure that equal texts are less in neither direction, and that
    // order 1 is seen from the right side.
    QCOMPARE(b<a, order> 0);
}

QTEST_APPLESS_MAIN(TestUtf8String)
#include "TestUtf8String.moc"
