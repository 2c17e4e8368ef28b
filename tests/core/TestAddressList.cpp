/*
 * Checks how a line of text becomes a caption, from the inside out: CutAtLastSlash, then
 * CaptionFromLine, which may yield no row, then CaptionsFromLines over a whole list. Each _data
 * slot fills a table that Qt Test feeds row by row to the slot of the same name, so the column
 * names and types must match the QFETCH calls there.
 */
#include "core/AddressList.h"

#include <QTest>

using core::ListKind;

class TestAddressList : public QObject {
    Q_OBJECT
private slots:
    void cutAtLastSlash_data();
    void cutAtLastSlash();
    void captionFromLine_data();
    void captionFromLine();
    void captionsKeepOrderAndRepeats();
};

void TestAddressList::cutAtLastSlash_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("trailing slash") << QByteArray("http://katalog.pl/") << QByteArray("http://katalog.pl");
    QTest::newRow("path segment") << QByteArray("http://katalog.pl/dir/index.php")
                                  << QByteArray("http://katalog.pl/dir");
    QTest::newRow("no slash") << QByteArray("katalog.pl") << QByteArray("katalog.pl");
    // The last slash directly follows another one, so nothing is cut; cutting there would leave
    // "http:/".
    QTest::newRow("only the scheme's slashes") << QByteArray("http://katalog.pl") << QByteArray("http://katalog.pl");
    QTest::newRow("host and slash, no scheme") << QByteArray("katalog.pl/") << QByteArray("katalog.pl");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestAddressList::cutAtLastSlash()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(core::CutAtLastSlash(text.toStdString())), expected);
}

void TestAddressList::captionFromLine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("yieldsRow");
    QTest::addColumn<QByteArray>("caption");
    const int plain = int(ListKind::Plain);
    const int orbisk = int(ListKind::Orbisk);
    QTest::newRow("plain bare") << plain << QByteArray("http://a.pl/") << true << QByteArray("http://a.pl");
    // Control bytes such as \x01 are trimmed together with the blanks and TABs.
    QTest::newRow("plain blanks and TABs")
        << plain << QByteArray(" \t http://a.pl/ \t\x01") << true << QByteArray("http://a.pl");
    QTest::newRow("plain empty") << plain << QByteArray("") << false << QByteArray();
    QTest::newRow("plain blanks only") << plain << QByteArray(" \t \x1f") << false << QByteArray();
    QTest::newRow("plain no slash") << plain << QByteArray("  a.pl ") << true << QByteArray("a.pl");
    QTest::newRow("plain Polish byte kept")
        << plain << QByteArray("http://\xb9.pl/x") << true << QByteArray("http://\xb9.pl");
    QTest::newRow("export key") << orbisk << QByteArray("katalog.pl/dir\tSEOKatalog") << true
                                << QByteArray("http://katalog.pl/dir");
    QTest::newRow("export key lower case") << orbisk << QByteArray("katalog.pl\tseokatalog") << false << QByteArray();
    QTest::newRow("export other script") << orbisk << QByteArray("katalog.pl\tphpLD") << false << QByteArray();
    // The cut falls at the last TAB, so the first one and the key stay in the caption.
    QTest::newRow("export two TABs") << orbisk << QByteArray("a.pl\tSEOKatalog\t5") << true
                                     << QByteArray("http://a.pl\tSEOKatalog");
    // Outer TABs must go before the cut. Otherwise the trailing TAB would be the last one and the
    // key would stay in the caption.
    QTest::newRow("export surrounding TABs")
        << orbisk << QByteArray("\ta.pl\tSEOKatalog\t") << true << QByteArray("http://a.pl");
    QTest::newRow("export key but no TAB") << orbisk << QByteArray("a.pl SEOKatalog") << false << QByteArray();
    QTest::newRow("export key anywhere") << orbisk << QByteArray("SEOKatalog.pl\tx") << true
                                         << QByteArray("http://SEOKatalog.pl");
}

void TestAddressList::captionFromLine()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, line);
    QFETCH(bool, yieldsRow);
    QFETCH(QByteArray, caption);
    const auto result = core::CaptionFromLine(line.toStdString(), ListKind(kind));
    // QCOMPARE leaves the slot when it fails, so the optional is dereferenced below only when it
    // holds a value.
    QCOMPARE(result.has_value(), yieldsRow);
    if (yieldsRow)
        QCOMPARE(QByteArray::fromStdString(*result), caption);
}

void TestAddressList::captionsKeepOrderAndRepeats()
{
    // Five lines give three captions: the empty and the blank line drop out, and the repeated
    // address is neither merged nor sorted.
    const std::vector<std::string> lines {"http://b.pl/", "", "http://a.pl/", "  ", "http://b.pl/"};
    const std::vector<std::string> expected {"http://b.pl", "http://a.pl", "http://b.pl"};
    QCOMPARE(core::CaptionsFromLines(lines, ListKind::Plain), expected);
}

// No application object is created, so the slots can't rely on an event loop. The .moc include is
// needed because the Q_OBJECT class is declared in a .cpp.
QTEST_APPLESS_MAIN(TestAddressList)
#include "TestAddressList.moc"
