/*
 * Checks how text is parsed as numbers, cut for display, split into lines, loaded from files and
 * carried between Windows-1250 and UTF-8. Qt Test runs a slot once for each row its _data partner
 * adds, and the slot fetches the columns by name, so a column and its QFETCH must agree in name
 * and type. Raw input travels as QByteArray and is passed on with its length, so NUL bytes and
 * ill-formed UTF-8 arrive intact. The slots share no state; those that need files make a temporary
 * folder of their own.
 */
#include "text/CodePage.h"
#include "text/Errors.h"
#include "text/StrToInt.h"
#include "text/Text.h"
#include "text/TextFileLines.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

class TestTextServices : public QObject {
    Q_OBJECT
private slots:
    void strToInt_data();
    void strToInt();
    void strToIntFailureMessage();
    void cutForDisplay_data();
    void cutForDisplay();
    void splitLines_data();
    void splitLines();
    void fileEncoding_data();
    void fileEncoding();
    void unreadableFileNamesFileAndReason();
    void fileThatIsNoListRefused_data();
    void fileThatIsNoListRefused();
    void codePageRoundTrip();
    void transliterationAsTheSystemGivesIt();
    void utf8Validity_data();
    void utf8Validity();
    void utf8Decoding_data();
    void utf8Decoding();
};

// The rows fix the grammar: blanks may lead, then one sign, then decimal digits or a hex prefix
// with hex digits, and nothing may follow. The value 0 of a refused row is filler that strToInt
// does not compare.
void TestTextServices::strToInt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("value");
    QTest::newRow("default") << QByteArray("10") << true << 10;
    QTest::newRow("zero") << QByteArray("0") << true << 0;
    QTest::newRow("negative") << QByteArray("-3") << true << -3;
    QTest::newRow("plus sign") << QByteArray("+7") << true << 7;
    QTest::newRow("leading blanks") << QByteArray("   42") << true << 42;
    QTest::newRow("dollar hex") << QByteArray("$1F") << true << 31;
    QTest::newRow("0x hex") << QByteArray("0x10") << true << 16;
    // The sign stands before the prefix: $10 is 1 * 16 + 0 = 16, then negated.
    QTest::newRow("negative hex") << QByteArray("-$10") << true << -16;
    QTest::newRow("max") << QByteArray("2147483647") << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, and the minus would be
    // applied to it only afterwards.
    QTest::newRow("min") << QByteArray("-2147483648") << true << int(-2147483647 - 1);
    // One above the largest int must be refused, not wrapped round to the smallest.
    QTest::newRow("overflow") << QByteArray("2147483648") << false << 0;
    QTest::newRow("empty") << QByteArray("") << false << 0;
    QTest::newRow("blanks only") << QByteArray("  ") << false << 0;
    QTest::newRow("trailing blank") << QByteArray("10 ") << false << 0;
    QTest::newRow("letters") << QByteArray("abc") << false << 0;
    QTest::newRow("sign only") << QByteArray("-") << false << 0;
    QTest::newRow("dollar only") << QByteArray("$") << false << 0;
    // Without a prefix F is no digit, and the 1 before it must not be returned as a partial
    // result.
    QTest::newRow("hex digits in decimal") << QByteArray("1F") << false << 0;
    // Only spaces count as leading blanks here, unlike strtol, which would skip the TAB as well.
    QTest::newRow("leading TAB") << QByteArray("\t5") << false << 0;
}

void TestTextServices::strToInt()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    QFETCH(int, value);
    const auto result = text::TryStrToInt(text.toStdString());
    QCOMPARE(result.has_value(), accepted);
    // A refused text leaves the result without a value, so it must not be dereferenced.
    if (accepted)
        QCOMPARE(*result, value);
}

void TestTextServices::strToIntFailureMessage()
{
    try {
        text::StrToInt("abc");
        // QFAIL records the failure and returns, so a call that does not throw cannot pass
        // unnoticed.
        QFAIL("no failure raised");
    } catch (const text::EConvertError& error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("'abc' is not a valid integer value"));
    }
}

void TestTextServices::cutForDisplay_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("short") << QByteArray("katalog/123") << 2048 << QByteArray("katalog/123");
    QTest::newRow("empty") << QByteArray() << 2048 << QByteArray();
    QTest::newRow("exactly the limit") << QByteArray(2048, 'a') << 2048 << QByteArray(2048, 'a');
    // The limit counts the bytes kept, not the mark added after them: 2048 bytes stay and 4 more
    // follow, 2052 in all. Byte 0x85 is the ellipsis in Windows-1250.
    QTest::newRow("one past the limit") << QByteArray(2049, 'a') << 2048 << QByteArray(2048, 'a') + " [\x85]";
    QTest::newRow("megabytes") << QByteArray(4 << 20, 'b') << 2048 << QByteArray(2048, 'b') + " [\x85]";
    QTest::newRow("small limit") << QByteArray("abcdef") << 3 << QByteArray("abc [\x85]");
    // The explicit lengths carry the NUL, at which a plain literal would end. Of the 6 bytes the
    // first 4 stay, up to the CR, and the 4 bytes of the mark make 8; the cut may part a CR from
    // its LF.
    QTest::newRow("NUL and line breaks kept") << QByteArray("a\0b\r\nc", 6) << 4 << QByteArray("a\0b\r [\x85]", 8);
}

void TestTextServices::cutForDisplay()
{
    QFETCH(QByteArray, text);
    QFETCH(int, maxBytes);
    QFETCH(QByteArray, shown);
    const std::string cut
        = text::CutForDisplay(std::string_view(text.constData(), size_t(text.size())), size_t(maxBytes));
    QCOMPARE(QByteArray::fromStdString(cut), shown);
}

void TestTextServices::splitLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");
    const QStringList abc {"a", "b", "c"};
    // The final break ends the last line and does not start an empty fourth one, so this gives the
    // same three lines as the row without it.
    QTest::newRow("LF") << QByteArray("a\nb\nc\n") << abc;
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\nc\r\n") << abc;
    QTest::newRow("lone CR") << QByteArray("a\rb\rc\r") << abc;
    QTest::newRow("no final break") << QByteArray("a\nb\nc") << abc;
    QTest::newRow("blank lines kept") << QByteArray("a\n\nb") << QStringList {"a", "", "b"};
    // Only CR followed by LF is a single break. Here LF ends "a", CR ends an empty line, and "b"
    // remains.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList {"a", "", "b"};
    // Of the 7 bytes those from the NUL on are dropped: "b" still counts as a line, while "c" and
    // "d" never appear.
    QTest::newRow("NUL ends the text") << QByteArray("a\nb\0c\nd", 7) << QStringList {"a", "b"};
    QTest::newRow("empty") << QByteArray() << QStringList {};
}

void TestTextServices::splitLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QStringList actual;
    // Latin-1 turns each byte into one character, so no byte is lost or merged before the
    // comparison.
    for (const auto& line : text::SplitLines(std::string_view(text.constData(), size_t(text.size()))))
        actual << QString::fromLatin1(line);
    QCOMPARE(actual, lines);
}

void TestTextServices::fileEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("firstLine");
    // "ą" is 0xB9 in Windows-1250 and C4 85 in UTF-8.
    QTest::newRow("Windows-1250 kept") << QByteArray("http://\xb9.pl/\n") << QByteArray("http://\xb9.pl/");
    // The two bytes C4 85 become the single byte B9, so lines leave the loader in Windows-1250
    // whichever encoding the file had.
    QTest::newRow("UTF-8 converted") << QByteArray("http://\xc4\x85.pl/\n") << QByteArray("http://\xb9.pl/");
    QTest::newRow("BOM dropped") << QByteArray("\xef\xbb\xbfhttp://a.pl/\n") << QByteArray("http://a.pl/");
    QTest::newRow("BOM and UTF-8") << QByteArray("\xef\xbb\xbf\xc4\x85\n") << QByteArray("\xb9");
    QTest::newRow("ASCII untouched") << QByteArray("http://a.pl/") << QByteArray("http://a.pl/");
    // An overlong NUL read as UTF-8 would end the file at the first line.
    QTest::newRow("overlong NUL kept as bytes")
        << QByteArray("one\xe0\x80\x80two\n") << QByteArray("one\xe0\x80\x80two");
    // Decoded loosely, E0 80 8A would give U+000A and break the line after "a". The literal is
    // split before "b" because b is a hex digit and would otherwise be taken into the \x8a escape.
    QTest::newRow("overlong LF kept as bytes") << QByteArray("a\xe0\x80\x8a"
                                                             "b")
                                               << QByteArray("a\xe0\x80\x8a"
                                                             "b");
}

void TestTextServices::fileEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, firstLine);
    const auto lines = text::LinesFromFileBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
    // Guards the front() below, which is undefined on an empty vector; QVERIFY returns from the
    // slot when it fails.
    QVERIFY(!lines.empty());
    QCOMPARE(QByteArray::fromStdString(lines.front()), firstLine);
}

void TestTextServices::unreadableFileNamesFileAndReason()
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/brak.txt").toStdString();
    try {
        // The first argument is the file to open, the second the name the message shows. The
        // temporary folder is new, so brak.txt does not exist yet.
        text::LoadLinesFromFile(path, path);
        QFAIL("no failure raised");
    } catch (const text::EFOpenError& error) {
        const QString message = QString::fromLatin1(error.what());
        QVERIFY2(message.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(QString::fromStdString(path))),
                 qPrintable(message));
        // Only the presence of a reason after the fixed beginning is checked, not its wording.
        QVERIFY(message.size() > QStringLiteral("Cannot open file \"%1\". ").arg(QString::fromStdString(path)).size());
    }
    // A folder opens but cannot be read.
    QVERIFY_THROWS_EXCEPTION(text::EFOpenError, text::LoadLinesFromFile(dir.path().toStdString(), "x"));

    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line reads it.
    std::ofstream(path) << "one\r\ntwo";
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(text::LoadLinesFromFile(path, path), (std::vector<std::string> {"one", "two"}));
}

void TestTextServices::fileThatIsNoListRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("reason");
    // A FIFO without a writer blocked the open for good, and /dev/zero was
    // read until memory ran out.
    QTest::newRow("FIFO") << "fifo" << QByteArray("Not a regular file");
    QTest::newRow("device") << "/dev/zero" << QByteArray("Not a regular file");
    QTest::newRow("folder") << "folder" << QByteArray("Not a regular file");
    // The message names the limit, 256 * 1024 * 1024 = 268435456, and not the size of the file.
    QTest::newRow("one byte too large") << "sparse" << QByteArray("File larger than 268435456 bytes");
}

void TestTextServices::fileThatIsNoListRefused()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, reason);
    QTemporaryDir dir;
    // A kind that begins with a slash is an existing path used as it stands; any other is the name
    // of an entry to be made in the temporary folder.
    std::string path = kind.startsWith('/') ? kind.toStdString() : (dir.path() + "/" + kind).toStdString();
    if (kind == "fifo") {
        // The owner may read and write the FIFO, so permissions cannot be what gets it refused. A
        // failed setup stops the test here.
        QCOMPARE(mkfifo(path.c_str(), 0600), 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(QString::fromStdString(path)));
    } else if (kind == "sparse") {
        // Holes only: no disk space is used.
        std::ofstream(path).close();
        // truncate() lengthens only a file that exists, hence the empty file made first. One byte
        // past the limit is the smallest size to be refused.
        QCOMPARE(truncate(path.c_str(), off_t(text::kLargestListFile) + 1), 0);
    }
    try {
        // The shown name differs from the path, which proves that the message uses the former and
        // keeps it the same for every temporary folder.
        text::LoadLinesFromFile(path, "lista");
        QFAIL("no failure raised");
    } catch (const text::EFOpenError& error) {
        QCOMPARE(QByteArray(error.what()), "Cannot open file \"lista\". " + reason);
    }
}

void TestTextServices::codePageRoundTrip()
{
    // Every Polish letter of the code page survives the way to UTF-8 and back.
    const std::string polish = "\xb9\xe6\xea\xb3\xf1\xf3\x9c\x9f\xbf\xa5\xc6\xca\xa3\xd1\xd3\x8c\x8f\xaf";
    QCOMPARE(text::Utf8ToCp1250(text::Cp1250ToUtf8(polish)), polish);
    // The round trip alone would also pass if both directions were wrong in the same way, so one
    // known pair pins them down.
    QCOMPARE(text::Cp1250ToUtf8("\xb9"), std::string("\xc4\x85"));
    QCOMPARE(text::UnicodeToCp1250(U'\u20ac'), std::string("\x80"));
    QCOMPARE(text::UnicodeToCp1250(U'\U0001F600'), std::string("?"));
}

// What the system's transliteration gives one character, with a converter of
// its own: the answer the code page's worked-out table must repeat.
static std::string systemTransliteration(char32_t ch)
{
    // The byte order is named so that iconv expects no byte order mark and reads the array below
    // as it is filled, low byte first: U+20AC goes in as AC 20 00 00.
    const iconv_t cd = iconv_open("CP1250//TRANSLIT", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "?";
    unsigned char in[4] = {static_cast<unsigned char>(ch), static_cast<unsigned char>(ch >> 8),
                           static_cast<unsigned char>(ch >> 16), static_cast<unsigned char>(ch >> 24)};
    char out[16];
    char* inPtr = reinterpret_cast<char*>(in);
    char* outPtr = out;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    // iconv moves outPtr past what it wrote, so the distance from out is the length of the answer,
    // which may be several characters.
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A character that fails or yields nothing counts as "?", the answer UnicodeToCp1250 is
    // expected to give for it.
    if (rc == static_cast<size_t>(-1) || outPtr == out)
        return "?";
    return std::string(out, outPtr);
}

// Worked out once per process, the table must give each character exactly
// what a converter of its own gave it.
void TestTextServices::transliterationAsTheSystemGivesIt()
{
    int differing = 0;
    for (char32_t ch = 0x80; ch <= 0x10FFFF; ++ch) {
        const std::string own = text::UnicodeToCp1250(ch);
        // A single byte that maps back to the same character is a direct match, such as U+0105 to
        // B9 and back, and needs no transliteration to compare with.
        if (own.size() == 1 && text::Cp1250ToUnicode(static_cast<unsigned char>(own[0])) == ch)
            continue; // a letter of the code page itself
        // The counter rises only on a mismatch, because && stops before it otherwise. All
        // mismatches are counted, but only the first five are printed.
        if (own != systemTransliteration(ch) && ++differing <= 5)
            qWarning("U+%04X gives \"%s\"", unsigned(ch), own.c_str());
    }
    QCOMPARE(differing, 0);
    QCOMPARE(text::UnicodeToCp1250(0x110000), std::string("?"));
}

// The last column shows how damage is replaced: a valid character without a counterpart gives one
// "?", while an ill-formed sequence gives one for each of its bytes.
void TestTextServices::utf8Validity_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("cp1250");
    QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << true << QByteArray("?");
    QTest::newRow("largest scalar") << QByteArray("\xf4\x8f\xbf\xbf") << true << QByteArray("?");
    QTest::newRow("Windows-1250 letter") << QByteArray("\xb9 a") << false << QByteArray("? a");
    QTest::newRow("cut short") << QByteArray("\xc4") << false << QByteArray("?");
    QTest::newRow("overlong NUL") << QByteArray("\xe0\x80\x80") << false << QByteArray("???");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false << QByteArray("??");
    // The payload bits give 1 * 64 + 1 = 0x41, the letter A, which must be written in one byte.
    QTest::newRow("overlong four bytes") << QByteArray("\xf0\x80\x81\x81") << false << QByteArray("????");
    // These bytes would decode to U+D800, which UTF-8 may not encode.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false << QByteArray("???");
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false << QByteArray("????");
}

void TestTextServices::utf8Validity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QByteArray, cp1250);
    const std::string_view view(bytes.constData(), size_t(bytes.size()));
    QCOMPARE(text::IsValidUtf8(view), valid);
    QCOMPARE(QByteArray::fromStdString(text::Utf8ToCp1250(view)), cp1250);
}

// The length says how many bytes the character takes from position "at"; a refused row has 0 there
// and its ch is filler.
void TestTextServices::utf8Decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("length"); // 0: no character begins there
    QTest::addColumn<uint>("ch");
    QTest::newRow("ASCII") << QByteArray("a") << 0 << 1 << 0x61u;
    // C4 gives 4 and 85 gives 5, so the character is 4 * 64 + 5 = 0x105.
    QTest::newRow("two bytes") << QByteArray("\xc4\x85") << 0 << 2 << 0x105u;
    QTest::newRow("C1 control") << QByteArray("\xc2\x9b") << 0 << 2 << 0x9Bu;
    QTest::newRow("three bytes") << QByteArray("\xe2\x82\xac") << 0 << 3 << 0x20ACu;
    QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << 0 << 4 << 0x1F600u;
    QTest::newRow("largest scalar") << QByteArray("\xf4\x8f\xbf\xbf") << 0 << 4 << 0x10FFFFu;
    QTest::newRow("after other text") << QByteArray("x\xc5\xbc") << 1 << 2 << 0x17Cu;
    // Position 1 lies inside the character; the decoder reports none there and does not step back
    // to its lead byte.
    QTest::newRow("continuation byte first") << QByteArray("\xc4\x85") << 1 << 0 << 0u;
    QTest::newRow("cut short at the end") << QByteArray("a\xe2\x82") << 1 << 0 << 0u;
    QTest::newRow("no continuation") << QByteArray("\xc4"
                                                   "a")
                                     << 0 << 0 << 0u;
    QTest::newRow("overlong NUL") << QByteArray("\xe0\x80\x80") << 0 << 0 << 0u;
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << 0 << 0 << 0u;
    // This would be U+FFFF, the largest value that still fits three bytes, so it tests the upper
    // edge of the overlong range.
    QTest::newRow("overlong four bytes") << QByteArray("\xf0\x8f\xbf\xbf") << 0 << 0 << 0u;
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << 0 << 0 << 0u;
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << 0 << 0 << 0u;
    QTest::newRow("no lead byte") << QByteArray("\xff") << 0 << 0 << 0u;
}

void TestTextServices::utf8Decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, at);
    QFETCH(int, length);
    QFETCH(uint, ch);
    const text::Utf8Character character
        = text::DecodeUtf8At(std::string_view(bytes.constData(), size_t(bytes.size())), size_t(at));
    QCOMPARE(character.length, length);
    // With length 0 no character was decoded, so the content of ch is left unchecked.
    if (length > 0)
        QCOMPARE(uint(character.ch), ch);
}

// Makes a main() without an application object, as no slot here needs an event loop.
QTEST_APPLESS_MAIN(TestTextServices)
#include "TestTextServices.moc"
