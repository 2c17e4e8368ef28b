/*
 * Checks how a page body of unknown encoding becomes Windows-1250 bytes, and that the work of
 * doing so does not grow with the page. One test compares the decoded bytes for bodies and
 * Content-Type values; the other decodes a very long page and counts the converters opened
 * meanwhile. The count comes from a replacement of the C library's iconv_open in this program,
 * which adds to a shared counter and passes the call on. That counter has to be reset just before
 * the call being measured.
 */
#include "core/PageDecoding.h"

#include <QtTest>

#include <atomic>
#include <dlfcn.h>
#include <iconv.h>

namespace {

// Borrows the bytes, so the array must outlive the view; a temporary passed within one call does,
// as it lives to the end of the full expression. The length comes along, so NUL bytes do not cut
// the view short.
std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

// Shared by iconv_open below and the test that reads it.
std::atomic<int> convertersOpened {0};

} // namespace

// Every converter that the code under test opens is counted here, then
// opened by the C library as usual.
extern "C" iconv_t iconv_open(const char* tocode, const char* fromcode)
{
    using Open = iconv_t (*)(const char*, const char*);
    // RTLD_NEXT finds the next iconv_open after this one in the search order. Calling the function
    // by its name would only come back here and recurse without end. The static keeps the lookup
    // to one.
    static const auto open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "iconv_open"));
    // Counted before the call, so an attempt that fails counts too.
    ++convertersOpened;
    return open(tocode, fromcode);
}

class TestPageDecoding : public QObject {
    Q_OBJECT

private slots:
    void decodesToWindows1250_data();
    void decodesToWindows1250();
    void convertersDoNotGrowWithThePage_data();
    void convertersDoNotGrowWithThePage();
};

void TestPageDecoding::decodesToWindows1250_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray html = "text/html";
    // "Zażółć gęślą jaźń": the Windows-1250 bytes of its Polish letters
    // differ from ISO-8859-2 in ś, ą and ź, so each row shows which table was used.
    const QByteArray polishCp1250 = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1";
    const QByteArray polishLatin2 = "Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1";
    const QByteArray polishUtf8 = QStringLiteral(u"Zażółć gęślą jaźń").toUtf8();

    QTest::newRow("plain ASCII unchanged") << QByteArray("<p>Wyniki wyszukiwania: brak danych</p>\r\n\t~") << html
                                           << QByteArray("<p>Wyniki wyszukiwania: brak danych</p>\r\n\t~");
    QTest::newRow("Polish UTF-8") << polishUtf8 << html << polishCp1250;
    // A body that is valid UTF-8 is taken as UTF-8 even against its declared charset.
    QTest::newRow("Polish UTF-8 whatever the charset says")
        << polishUtf8 << QByteArray("text/html; charset=ISO-8859-2") << polishCp1250;
    QTest::newRow("ISO-8859-2 by its charset")
        << polishLatin2 << QByteArray("text/html; charset=ISO-8859-2") << polishCp1250;
    // The parameter's name and value are matched in any case, with blanks around the equals sign
    // and quotes around the value allowed.
    QTest::newRow("charset quoted, in another case, among other parameters")
        << polishLatin2 << QByteArray("text/html;format=flowed; CharSet = \"iso-8859-2\"") << polishCp1250;
    QTest::newRow("Windows-1250 by its charset")
        << polishCp1250 << QByteArray("text/html; charset=windows-1250") << polishCp1250;
    QTest::newRow("Windows-1250 without charset kept") << polishCp1250 << html << polishCp1250;
    // Without a charset the bytes stay as they are: 0xB6, "ś" in ISO-8859-2, is not turned into
    // 0x9C.
    QTest::newRow("ISO-8859-2 without charset taken as Windows-1250") << polishLatin2 << QByteArray() << polishLatin2;
    QTest::newRow("unknown charset: bytes kept")
        << polishLatin2 << QByteArray("text/html; charset=x-no-such-charset") << polishLatin2;
    // iconv reads "//TRANSLIT" as an instruction to itself, so a charset that carries it is not
    // used and the body is kept.
    QTest::newRow("charset with iconv suffix ignored")
        << polishLatin2 << QByteArray("text/html; charset=ISO-8859-2//TRANSLIT") << polishLatin2;
    QTest::newRow("UTF-8 charset on a body that is not UTF-8: bytes kept")
        << polishCp1250 << QByteArray("text/html; charset=utf-8") << polishCp1250;
    // One "?" stands for a whole character, not for each of the emoji's four UTF-8 bytes, and "ż"
    // after it still becomes 0xBF.
    QTest::newRow("emoji becomes ? and the rest is kept")
        << QStringLiteral(u"a😀b ż").toUtf8() << html << QByteArray("a?b \xBF");
    QTest::newRow("two emoji back to back") << QStringLiteral(u"😀🎉x").toUtf8() << html << QByteArray("??x");
    QTest::newRow("character the code page lacks") << QStringLiteral(u"x中y").toUtf8() << html << QByteArray("x?y");
    // Windows-1255 holds a letter back in case a point follows; a page that
    // ends in one must not lose it.
    QTest::newRow("last letter held back by the charset")
        << QByteArray("\xd4") << QByteArray("text/html; charset=windows-1255") << QByteArray("?");
    QTest::newRow("empty body") << QByteArray() << html << QByteArray();
    QTest::newRow("invalid UTF-8 without charset kept")
        << QByteArray("ok \xC3( \xFF\xFE end") << QByteArray() << QByteArray("ok \xC3( \xFF\xFE end");
    // 0xC5 opens a two-byte sequence that never ends, so the body does not count as UTF-8.
    QTest::newRow("UTF-8 cut off at the end: bytes kept")
        << QByteArray("brak danych \xC5") << html << QByteArray("brak danych \xC5");
    // The length of 3 is given because the constructor would otherwise stop at the NUL.
    QTest::newRow("NUL passes through") << QByteArray("a\0b", 3) << html << QByteArray("a\0b", 3);
}

void TestPageDecoding::decodesToWindows1250()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, expected);

    const std::string decoded = core::DecodePage(view(body), view(contentType));

    QCOMPARE(QByteArray(decoded.data(), static_cast<qsizetype>(decoded.size())), expected);
}

void TestPageDecoding::convertersDoNotGrowWithThePage_data()
{
    // Bytes that come once at the start of the page, such as the UTF-16 byte order mark below,
    // while unit is repeated.
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QByteArray>("contentType");
    // How many converters the long page may open: none for the UTF-8 rows, one for the rows with a
    // charset to convert from.
    QTest::addColumn<int>("convertersForThePage");

    const QByteArray html = "text/html";
    QTest::newRow("UTF-8 letter the code page lacks") << QByteArray() << QStringLiteral(u"ā").toUtf8() << html << 0;
    QTest::newRow("UTF-8 CJK and ASCII") << QByteArray() << QStringLiteral(u"中x").toUtf8() << html << 0;
    QTest::newRow("TSCII by its charset")
        << QByteArray() << QByteArray("\xbe\xc1\xa2\xfa") << QByteArray("text/html; charset=TSCII") << 1;
    QTest::newRow("IBM037 by its charset")
        << QByteArray() << QByteArray("\x44\xcf") << QByteArray("text/html; charset=IBM037") << 1;
    QTest::newRow("UTF-16 CJK by its charset")
        << QByteArray("\xff\xfe") << QByteArray("\x2d\x4e") << QByteArray("text/html; charset=UTF-16") << 1;
}

// A page of characters that Windows-1250 lacks opens no converter per
// character, however long the page is.
void TestPageDecoding::convertersDoNotGrowWithThePage()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, unit);
    QFETCH(QByteArray, contentType);
    QFETCH(int, convertersForThePage);

    // A single unit is decoded first. Its result is the pattern for the long page, and converters
    // opened during this call are left out of the count.
    const std::string one = core::DecodePage(view(prefix + unit), view(contentType));
    // An empty pattern would make the expected text empty as well, and the comparison at the end
    // would prove nothing.
    QVERIFY(!one.empty());
    constexpr int kUnits = 100000;
    const QByteArray page = prefix + unit.repeated(kUnits);
    convertersOpened = 0;
    const std::string decoded = core::DecodePage(view(page), view(contentType));
    QCOMPARE(convertersOpened.load(), convertersForThePage);
    // Each unit must decode in a long page just as it does alone, so the expected text is the
    // pattern 100000 times over.
    std::string expected;
    for (int i = 0; i < kUnits; ++i)
        expected += one;
    QVERIFY(decoded == expected);
}

QTEST_APPLESS_MAIN(TestPageDecoding)
#include "TestPageDecoding.moc"
