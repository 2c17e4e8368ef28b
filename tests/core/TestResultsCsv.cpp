/*
 * Checks the bytes of the results file from the single field up to the joined file. The rows give
 * cells in Windows-1250, the expected file is UTF-8, and most tests then read the file back with a
 * CSV reader, so both the exact bytes and what a spreadsheet would see are compared. Files are
 * written with the five basic columns or with three more for the entry page's link, and several
 * finished files can be joined under one leading column. The last part of the output checked is
 * the file name, made from a domain and a date.
 */
#include "core/ResultsCsv.h"
#include "support/CsvReader.h"

#include <QtTest>

// The results file as bytes: fields that a spreadsheet would misread, the
// code page, the frame of the file, and the name a save proposes.
class TestResultsCsv : public QObject {
    Q_OBJECT

private slots:
    void field_data();
    void field();
    void file_data();
    void file();
    void fileWithEntryLinks_data();
    void fileWithEntryLinks();
    void fileName_data();
    void fileName();
    void leadingColumn_data();
    void leadingColumn();
};

namespace {

QByteArray bytesOf(const std::string& text) { return QByteArray::fromStdString(text); }

// The file opens with the UTF-8 byte order mark, from which a spreadsheet can tell the encoding,
// and the header ends in CR LF like every record.
const QByteArray kStart = "\xEF\xBB\xBF"
                          "Sprawdzany adres;Kod HTTP;Czas;Status;Znaleziony wpis\r\n";
// The link columns are appended after the same five, so the earlier columns keep their places.
const QByteArray kStartWithEntryLinks = "\xEF\xBB\xBF"
                                        "Sprawdzany adres;Kod HTTP;Czas;Status;Znaleziony wpis;Link na stronie wpisu;"
                                        "Tekst linku;Adres linku\r\n";

} // namespace

void TestResultsCsv::field_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("plain") << QByteArray("Jest") << QByteArray("Jest");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("Polish letters") << QByteArray("Zażółć gęślą jaźń") << QByteArray("Zażółć gęślą jaźń");
    // Only the first character decides whether a field could be taken for a formula; the same
    // signs further in change nothing.
    QTest::newRow("equals sign inside") << QByteArray("a=b+c-d@e") << QByteArray("a=b+c-d@e");
    // An apostrophe in front makes a spreadsheet take the field as text. The signs =, +, -, @, TAB
    // and CR call for it when they lead.
    QTest::newRow("leading =") << QByteArray("=1+2") << QByteArray("'=1+2");
    QTest::newRow("leading +") << QByteArray("+48 123") << QByteArray("'+48 123");
    QTest::newRow("leading -") << QByteArray("-5") << QByteArray("'-5");
    // The table's own placeholder starts with a minus, so it gets the apostrophe as well.
    QTest::newRow("placeholder") << QByteArray("---") << QByteArray("'---");
    QTest::newRow("leading @") << QByteArray("@SUM(A1)") << QByteArray("'@SUM(A1)");
    QTest::newRow("leading TAB") << QByteArray("\t=1") << QByteArray("'\t=1");
    // CR needs both measures: the apostrophe as a leading sign and the quotes as a line end. The
    // apostrophe goes inside the quotes, or it would not be part of the field.
    QTest::newRow("leading CR") << QByteArray("\r=1") << QByteArray("\"'\r=1\"");
    // A leading blank is not skipped in the search for a sign, so this field is written unchanged.
    QTest::newRow("leading blank stays") << QByteArray(" =1") << QByteArray(" =1");
    QTest::newRow("separator") << QByteArray("a;b") << QByteArray("\"a;b\"");
    QTest::newRow("quotes") << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    // One quote becomes four: it is doubled, and the field is then enclosed in two more.
    QTest::newRow("only a quote") << QByteArray("\"") << QByteArray("\"\"\"\"");
    QTest::newRow("CR LF status") << QByteArray("Socket Error # 111\r\nConnection refused.")
                                  << QByteArray("\"Socket Error # 111\r\nConnection refused.\"");
    QTest::newRow("bare LF") << QByteArray("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("formula with quotes and separator")
        << QByteArray("=HYPERLINK(\"http://x\";\"y\")") << QByteArray("\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"");
    // Controls: a terminal that shows the file or standard output must get
    // no escape sequence, and a field must stay one field.
    QTest::newRow("clipboard write (OSC 52)") << QByteArray("\x1b]52;c;SGk=\x07") << QByteArray("\"?]52;c;SGk=?\"");
    // Only the ESC byte of each sequence is replaced; the printable rest stays. The quotes come
    // from the semicolon, not from the controls.
    QTest::newRow("screen clear and title") << QByteArray("\x1b[2J\x1b]0;t\x1b\\") << QByteArray("\"?[2J?]0;t?\\\"");
    // Ten control bytes give ten question marks. The closing "b" is written as \x62 because a
    // plain b after \x7f would be read as one more hex digit of the escape.
    QTest::newRow("every other C0 control and DEL")
        << QByteArray("a\x01\x02\x07\x08\x0b\x0c\x0e\x1a\x1f\x7f\x62") << QByteArray("a??????????b");
    // The explicit length keeps the NUL and the "b" after it in the input.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a?b");
    QTest::newRow("TAB, CR and LF stay") << QByteArray("a\tb\r\nc") << QByteArray("\"a\tb\r\nc\"");
    // C1 controls are U+0080 to U+009F, in UTF-8 the byte 0xC2 and then 0x80 to 0x9F. Each pair
    // becomes one "?", since the character is replaced and not its bytes.
    QTest::newRow("C1 controls") << QByteArray("\xc2\x80x\xc2\x9b\x33\x31m\xc2\x9d\x38;;\xc2\x9f")
                                 << QByteArray("\"?x?31m?8;;?\"");
    // U+00A0 is the first character past the C1 range, and "»" shares the lead byte 0xC2 with it,
    // so the lead byte alone must not condemn a character.
    QTest::newRow("letters next to C1 stay")
        << QByteArray("\xc2\xa0\xc2\xbb\xc4\x85") << QByteArray("\xc2\xa0\xc2\xbb\xc4\x85");
    // 0x9B by itself is not valid UTF-8, but a terminal in an 8-bit mode may obey it as the start
    // of a sequence, so it is replaced too.
    QTest::newRow("lone 8-bit CSI byte") << QByteArray("\x9b\x32J") << QByteArray("?2J");
    // Bytes that form no valid character are replaced one by one: two bytes of an unfinished
    // three-byte sequence give two question marks.
    QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << QByteArray("a??");
    // A lenient decoder would read C0 80 as NUL, and E0 80 9B in the next row as ESC. Such
    // overlong forms are invalid UTF-8, so each of their bytes is replaced.
    QTest::newRow("overlong NUL") << QByteArray("\xc0\x80") << QByteArray("??");
    QTest::newRow("overlong ESC") << QByteArray("\xe0\x80\x9b") << QByteArray("???");
    // ED A0 80 would be U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QByteArray("???");
    // The "?" put in place of the control now leads the field, so the "=" behind it is harmless to
    // a spreadsheet and no apostrophe is added.
    QTest::newRow("control before a formula") << QByteArray("\x1b=1+2") << QByteArray("?=1+2");
    QTest::newRow("formula holding a control") << QByteArray("=\x1b[2J") << QByteArray("'=?[2J");
    QTest::newRow("C1 before a formula") << QByteArray("\xc2\x9b=1") << QByteArray("?=1");
    QTest::newRow("control before a separator") << QByteArray("\x1b;\x07") << QByteArray("\"?;?\"");
}

void TestResultsCsv::field()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, written);

    QCOMPARE(bytesOf(core::CsvField(utf8.toStdString())), written);
}

void TestResultsCsv::file_data()
{
    // Each row's five cells as the table holds them (Windows-1250), the line
    // that must stand for it, and its fields as a spreadsheet reads them.
    QTest::addColumn<QByteArrayList>("cells");
    // Given without its closing CR LF, which the test adds.
    QTest::addColumn<QByteArray>("line");
    // The reader takes off the enclosing quotes and halves the doubled ones, but the apostrophe is
    // part of the text and stays.
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("found") << QByteArrayList {"http://katalog.pl", "HTTP/1.1 200 OK", "0,25 s.", "Jest",
                                              "http://katalog.pl/wpis/1.html"}
                           << QByteArray("http://katalog.pl;HTTP/1.1 200 OK;0,25 s.;Jest;http://katalog.pl/wpis/1.html")
                           << QStringList {"http://katalog.pl", "HTTP/1.1 200 OK", "0,25 s.", "Jest",
                                           "http://katalog.pl/wpis/1.html"};
    // The empty last cell still has its separator, so the line ends in ";" and the record keeps
    // five fields.
    QTest::newRow("not checked") << QByteArrayList {"http://k.pl", "---", "---", "---", ""}
                                 << QByteArray("http://k.pl;'---;'---;'---;")
                                 << QStringList {"http://k.pl", "'---", "'---", "'---", ""};
    QTest::newRow("failure over two lines")
        << QByteArrayList {"http://k.pl", "Socket Error # 111\r\nConnection refused.", "1 s.", "---", ""}
        << QByteArray("http://k.pl;\"Socket Error # 111\r\nConnection refused.\";1 s.;'---;")
        << QStringList {"http://k.pl", "Socket Error # 111\r\nConnection refused.", "1 s.", "'---", ""};
    // The cells are Windows-1250 and the line is UTF-8: 0xBF, 0xF3 and 0xB3 become "żó" and "ł".
    // The "d" is written as \x64 because a plain d would be taken into the escape before it.
    QTest::newRow("Windows-1250 letters")
        << QByteArrayList {"http://\xbf\xf3\xb3w.pl", "HTTP/1.1 200 OK", "1 s.", "Jest",
                           "http://\xbf\xf3\xb3w.pl/\xa3\xf3\x64\x9f"}
        << QByteArray("http://żółw.pl;HTTP/1.1 200 OK;1 s.;Jest;http://żółw.pl/Łódź")
        << QStringList {"http://żółw.pl", "HTTP/1.1 200 OK", "1 s.", "Jest", "http://żółw.pl/Łódź"};
    // 0x9B and 0x9F are letters in Windows-1250 ("›", "ź"); 0x81 is no
    // character there at all.
    QTest::newRow("controls in a link")
        << QByteArrayList {"http://k.pl", "HTTP/1.1 200 OK", "1 s.", "Jest",
                           "http://k.pl/\x1b]52;c;eA==\x07\x9b\x9f\x81\x7f"}
        << QByteArray("http://k.pl;HTTP/1.1 200 OK;1 s.;Jest;\"http://k.pl/?]52;c;eA==?›ź\xef\xbf\xbd?\"")
        << QStringList {"http://k.pl", "HTTP/1.1 200 OK", "1 s.", "Jest", "http://k.pl/?]52;c;eA==?›ź\ufffd?"};
    // The first cell gets only an apostrophe, for it holds no separator, quote or line end. The
    // last one needs the apostrophe, doubled quotes and enclosing quotes together.
    QTest::newRow("hostile link") << QByteArrayList {"=cmd|' /C calc'!A0", "HTTP/1.1 200 OK", "1 s.", "Jest",
                                                     "@x;\"y\"\r\n+z"}
                                  << QByteArray("'=cmd|' /C calc'!A0;HTTP/1.1 200 OK;1 s.;Jest;\"'@x;\"\"y\"\"\r\n+z\"")
                                  << QStringList {"'=cmd|' /C calc'!A0", "HTTP/1.1 200 OK", "1 s.", "Jest",
                                                  "'@x;\"y\"\r\n+z"};
}

void TestResultsCsv::file()
{
    QFETCH(QByteArrayList, cells);
    QFETCH(QByteArray, line);
    QFETCH(QStringList, fields);

    // The entry page's cells stay out of a file of a run that did not
    // check those pages, whatever the row holds.
    const core::ResultRow row {
        cells[0].toStdString(), cells[1].toStdString(),
        cells[2].toStdString(), core::VerdictOfWords(cells[3].toStdString()),
        cells[4].toStdString(), {{core::EntryOutcome::Followed, 0, {}}, "Moja Firma", "https://moja-firma.pl/"}};
    // The same row goes in twice, so that the end of one record and the start of the next are
    // checked as well. The status word was turned into a verdict on the way in, so "Jest" is
    // written anew from that value.
    const QByteArray csv = bytesOf(core::ResultsCsv({row, row}));

    QCOMPARE(csv, kStart + line + "\r\n" + line + "\r\n");
    // Leaving out the second argument must mean the same as false: no link columns.
    QCOMPARE(bytesOf(core::ResultsCsv({row, row}, false)), csv);
    const auto records = testsupport::ReadCsv(csv);
    // Has to come before the records are used, since they are reached through a pointer-like
    // result that may hold nothing.
    QVERIFY(records);
    // The header and two rows; a quoted line end inside a status must not add a record.
    QCOMPARE(records->size(), 3);
    // The brackets around the list keep the macro from splitting it at its commas.
    QCOMPARE(records->at(0), (QStringList {"Sprawdzany adres", "Kod HTTP", "Czas", "Status", "Znaleziony wpis"}));
    QCOMPARE(records->at(1), fields);
    QCOMPARE(records->at(2), fields);
}

void TestResultsCsv::fileWithEntryLinks_data()
{
    // A row's verdict and what the check of its entry page left (the
    // outcome's kind and suffixes, then its failure text, anchor text and
    // href in Windows-1250), then the line's last four fields as written and
    // as a spreadsheet reads them; the row's other cells are plain.
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArrayList>("entryLink"); // failure text, anchor text, href
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QStringList>("fields");

    using O = core::EntryOutcome;
    QTest::newRow("followed link")
        << QByteArray("Jest") << int(O::Followed) << 0 << QByteArrayList {"", "Moja Firma", "https://moja-firma.pl/"}
        << QByteArray("Jest;http://k.pl/wpis/1.html;Link dofollow;Moja Firma;https://moja-firma.pl/")
        << QStringList {"Jest", "http://k.pl/wpis/1.html", "Link dofollow", "Moja Firma", "https://moja-firma.pl/"};
    // The outcome None has no words, so all three link fields are empty, yet their separators are
    // written.
    QTest::newRow("not found: empty cells")
        << QByteArray("Nie") << int(O::None) << 0 << QByteArrayList {"", "", ""}
        << QByteArray("Nie;http://k.pl/wpis/1.html;;;") << QStringList {"Nie", "http://k.pl/wpis/1.html", "", "", ""};
    // The comma between "Link nofollow" and "noindex" calls for no quotes, because the separator
    // is the semicolon. The href is written as the page had it, not made absolute.
    QTest::newRow("noindex and a relative href")
        << QByteArray("Jest") << int(O::NoFollow) << int(core::kNoindexFlag)
        << QByteArrayList {"", "moja firma", "/out?to=moja-firma.pl"}
        << QByteArray("Jest;http://k.pl/wpis/1.html;Link nofollow, noindex;moja firma;/out?to=moja-firma.pl")
        << QStringList {"Jest", "http://k.pl/wpis/1.html", "Link nofollow, noindex", "moja firma",
                        "/out?to=moja-firma.pl"};
    QTest::newRow("hidden, every suffix")
        << QByteArray("Jest") << int(O::Hidden) << int(core::kAllEntryOutcomeFlags)
        << QByteArrayList {"", "moja firma", "https://moja-firma.pl/"}
        << QByteArray("Jest;http://k.pl/wpis/1.html;Link ukryty, noindex, inny adres kanoniczny, zablokowana w "
                      "robots.txt;moja firma;https://moja-firma.pl/")
        << QStringList {"Jest", "http://k.pl/wpis/1.html",
                        "Link ukryty, noindex, inny adres kanoniczny, zablokowana w robots.txt", "moja firma",
                        "https://moja-firma.pl/"};
    QTest::newRow("off the directory") << QByteArray("Jest") << int(O::OutsideDirectory) << 0
                                       << QByteArrayList {"", "", ""}
                                       << QByteArray("Jest;http://k.pl/wpis/1.html;Strona wpisu poza katalogiem;;")
                                       << QStringList {"Jest", "http://k.pl/wpis/1.html",
                                                       "Strona wpisu poza katalogiem", "", ""};
    // The line end comes from the failure text, but the quotes enclose the whole field, its
    // "Strona wpisu: " prefix included.
    QTest::newRow("page failure over two lines")
        << QByteArray("Jest") << int(O::PageFailed) << 0
        << QByteArrayList {"Socket Error # 111\r\nConnection refused.", "", ""}
        << QByteArray("Jest;http://k.pl/wpis/1.html;\"Strona wpisu: Socket Error # 111\r\nConnection refused.\";;")
        << QStringList {"Jest", "http://k.pl/wpis/1.html", "Strona wpisu: Socket Error # 111\r\nConnection refused.",
                        "", ""};
    QTest::newRow("Windows-1250 letters")
        << QByteArray("Jest") << int(O::NoLink) << 0
        << QByteArrayList {"", "\xA3\xF3\x64\x9F \xBF\xF3\xB3w", "http://\xBF\xF3\xB3w.pl/\xEA"}
        << QByteArray("Jest;http://k.pl/wpis/1.html;Brak linku;Łódź żółw;http://żółw.pl/ę")
        << QStringList {"Jest", "http://k.pl/wpis/1.html", "Brak linku", "Łódź żółw", "http://żółw.pl/ę"};
    // An anchor text is the page's to choose: controls become '?', a
    // formula gets its apostrophe, quotes and separators stay in one field.
    QTest::newRow("hostile anchor text")
        << QByteArray("Jest") << int(O::Followed) << 0
        << QByteArrayList {"", "=HYPERLINK(\"http://x\";\"y\")\x1b]52;c;eA==\x07\x81", "@SUM(A1);\"\x1b[2J\""}
        << QByteArray("Jest;http://k.pl/wpis/1.html;Link dofollow;\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")?]52;c;eA==?"
                      "\xef\xbf\xbd\";\"'@SUM(A1);\"\"?[2J\"\"\"")
        << QStringList {"Jest", "http://k.pl/wpis/1.html", "Link dofollow",
                        "'=HYPERLINK(\"http://x\";\"y\")?]52;c;eA==?\ufffd", "'@SUM(A1);\"?[2J\""};
    // A leading TAB gets the apostrophe but no enclosing quotes, unlike a leading CR, because a
    // TAB does not end a record.
    QTest::newRow("leading signs in the link's cells")
        << QByteArray("Jest") << int(O::NoLink) << 0 << QByteArrayList {"", "+x", "\t=y"}
        << QByteArray("Jest;http://k.pl/wpis/1.html;Brak linku;'+x;'\t=y")
        << QStringList {"Jest", "http://k.pl/wpis/1.html", "Brak linku", "'+x", "'\t=y"};
}

void TestResultsCsv::fileWithEntryLinks()
{
    QFETCH(QByteArray, verdict);
    QFETCH(int, kind);
    QFETCH(int, flags);
    QFETCH(QByteArrayList, entryLink);
    QFETCH(QByteArray, tail);
    QFETCH(QStringList, fields);

    const core::EntryLinkOutcome outcome {static_cast<core::EntryOutcome>(kind), static_cast<std::uint8_t>(flags),
                                          entryLink[0].toStdString()};
    const core::ResultRow row {"http://k.pl",
                               "HTTP/1.1 200 OK",
                               "1 s.",
                               core::VerdictOfWords(verdict.toStdString()),
                               "http://k.pl/wpis/1.html",
                               {outcome, entryLink[1].toStdString(), entryLink[2].toStdString()}};
    // The flag, and not the contents of the rows, brings in the link columns, so a row with an
    // empty outcome fills them with empty fields.
    const QByteArray csv = bytesOf(core::ResultsCsv({row, row}, true));

    // The tail starts at the verdict, so the three plain cells go in front of it here, as they do
    // for the fields below.
    const QByteArray line = "http://k.pl;HTTP/1.1 200 OK;1 s.;" + tail + "\r\n";
    QCOMPARE(csv, kStartWithEntryLinks + line + line);
    const auto records = testsupport::ReadCsv(csv);
    QVERIFY(records);
    QCOMPARE(records->size(), 3);
    QCOMPARE(records->at(0), (QStringList {"Sprawdzany adres", "Kod HTTP", "Czas", "Status", "Znaleziony wpis",
                                           "Link na stronie wpisu", "Tekst linku", "Adres linku"}));
    const QStringList whole = QStringList {"http://k.pl", "HTTP/1.1 200 OK", "1 s."} + fields;
    QCOMPARE(records->at(1), whole);
    QCOMPARE(records->at(2), whole);
}

void TestResultsCsv::fileName_data()
{
    QTest::addColumn<QByteArray>("domain");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("plain") << QByteArray("example.pl") << QByteArray("trawlik-example.pl-2025-03-07.csv");
    // Blanks and tabs are cut from both ends of the domain before the name is built.
    QTest::newRow("trimmed") << QByteArray(" \texample.pl  ") << QByteArray("trawlik-example.pl-2025-03-07.csv");
    // Nine characters that are separators or not allowed in file names on common systems each
    // become one underscore, so the name keeps its length.
    QTest::newRow("unsafe characters") << QByteArray("a/b\\c:d*e?f\"g<h>i|j")
                                       << QByteArray("trawlik-a_b_c_d_e_f_g_h_i_j-2025-03-07.csv");
    // Each control character gives its own underscore: 0x01 and 0x7F become "__".
    QTest::newRow("control characters") << QByteArray("a\x01\x7f.pl") << QByteArray("trawlik-a__.pl-2025-03-07.csv");
    // The domain comes in as Windows-1250, but the name is expected in UTF-8, its letters kept.
    QTest::newRow("Windows-1250 letters")
        << QByteArray("\xbf\xf3\xb3w.pl") << QByteArray("trawlik-żółw.pl-2025-03-07.csv");
    // Nothing is left after trimming, so the domain's hyphen goes too and the name has no double
    // one.
    QTest::newRow("no domain") << QByteArray("   ") << QByteArray("trawlik-2025-03-07.csv");
}

void TestResultsCsv::fileName()
{
    QFETCH(QByteArray, domain);
    QFETCH(QByteArray, name);

    using namespace std::chrono;
    // The date is passed in, so the result does not depend on the day of the run. Month and day
    // are padded to two digits: 2025-03-07.
    QCOMPARE(bytesOf(core::ResultsFileName(domain.toStdString(), year_month_day {year {2025}, March, day {7}}).bytes()),
             name);
}

void TestResultsCsv::leadingColumn_data()
{
    QTest::addColumn<QByteArray>("status"); // Windows-1250, as a row holds it
    // What the CSV reader returns for the status field, after the conversion from Windows-1250.
    QTest::addColumn<QString>("statusField");

    QTest::newRow("plain") << QByteArray("HTTP/1.1 200 OK") << "HTTP/1.1 200 OK";
    // The literal is split after \xb9 because the "d" that follows would be read as another digit
    // of that escape.
    QTest::newRow("line end inside a quoted field") << QByteArray("B\xb3\xb9"
                                                                  "d\r\nserwera;\"x\"")
                                                    << "Błąd\r\nserwera;\"x\"";
    // The status must come out with one apostrophe after the file that holds it has been joined
    // with another.
    QTest::newRow("formula") << QByteArray("=1+1") << "'=1+1";
}

// Joins two finished files under a column of domains. Each record gets the domain of the file it
// came from.
void TestResultsCsv::leadingColumn()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, statusField);
    // Verdict::Missing is written as "Nie", and the empty last field is the cell for the found
    // entry.
    const core::ResultRow row {"http://k.pl", status.toStdString(), "0,1 s.", core::Verdict::Missing, "", {}};
    // A domain of its own code page, and one that a spreadsheet would take
    // for a formula.
    const std::string csv = core::CsvWithLeadingColumn(
        "Domena", {{"\xbf\xf3\xb3w.pl", core::ResultsCsv({row, row})}, {"-a.pl", core::ResultsCsv({row})}});

    const auto records = testsupport::ReadCsv(bytesOf(csv));
    QVERIFY(records);
    // One shared header, two records of the first file and one of the second: the header of each
    // file must not come back as a record.
    QCOMPARE(records->size(), 4);
    QCOMPARE(records->at(0),
             (QStringList {"Domena", "Sprawdzany adres", "Kod HTTP", "Czas", "Status", "Znaleziony wpis"}));
    const QStringList fields {"http://k.pl", statusField, "0,1 s.", "Nie", ""};
    // The domain is converted to UTF-8 and repeated on each record. A status that spans two lines
    // in quotes still gets it once, in front of the record and not of its second line.
    QCOMPARE(records->at(1), QStringList {"żółw.pl"} + fields);
    QCOMPARE(records->at(2), QStringList {"żółw.pl"} + fields);
    // The added column is guarded like any other field, so a domain with a leading minus gets an
    // apostrophe.
    QCOMPARE(records->at(3), QStringList {"'-a.pl"} + fields);
    // The first three bytes of kStart are the byte order mark. It must open the joined file, with
    // the new column right behind it, which is checked on the raw bytes.
    QVERIFY(QByteArray::fromStdString(csv).startsWith(kStart.left(3) + "Domena;"));
}

QTEST_APPLESS_MAIN(TestResultsCsv)
#include "TestResultsCsv.moc"
