/*
 * Checks how a page's bytes and its status text become a verdict and an entry link, and how
 * verdicts map to and from their displayed words. A _data method fills a table, and QtTest runs
 * the method of the same name once per row. The entry search is tested three ways: through
 * EvaluatePage on hand-made pages, directly on pages of a megabyte and more, and against a plain
 * regex on random pages. Pages are built as QByteArray, which can hold NUL bytes, and handed over
 * as views.
 */
#include "core/EntrySearch.h"
#include "core/Verdict.h"

#include <QtTest>

#include <boost/regex.hpp>

#include <optional>
#include <random>

Q_DECLARE_METATYPE(core::Verdict)

namespace {

// Passes the size explicitly, so bytes after a NUL stay in the view. Nothing is copied: the array
// must outlive the view.
std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

const QByteArray kOk = "HTTP/1.1 200 OK";

// Wraps the body in the heading that makes a page count as a results page. The line breaks lie
// outside the body, so they add no line feed to a link that closes inside it.
QByteArray resultsPage(const QByteArray& body)
{
    return "<html><body><h1>Wyniki wyszukiwania</h1>\r\n" + body + "\r\n</body></html>";
}

QByteArray entry(const QByteArray& link) { return "<h2><a href=\"" + link + "\" title=\"Wpis\">Wpis</h2>\n"; }

// "katalog/" followed by filler up to `size` bytes, a line feed among it when asked.
QByteArray linkOf(int size, char filler = 'x', bool lineFeed = false)
{
    QByteArray link = "katalog/";
    if (lineFeed)
        link += '\n';
    // The filler makes up the rest, so size counts the prefix and the line feed: 149 with a line
    // feed is 8 + 1 + 140 bytes. The size must be at least 8, or 9 with the line feed.
    link += QByteArray(size - link.size(), filler);
    return link;
}

} // namespace

class TestVerdict : public QObject {
    Q_OBJECT

private slots:
    void evaluatesPage_data();
    void evaluatesPage();
    void finishesOnPathologicalPages_data();
    void finishesOnPathologicalPages();
    void entrySearchAgreesWithUnboundedRegexSearch();
    void verdictOfEarlierWords_data();
    void verdictOfEarlierWords();
};

void TestVerdict::evaluatesPage_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("isResultsPage");
    QTest::addColumn<QByteArray>("verdict"); // as the row shows it
    QTest::addColumn<QByteArray>("link");

    const QByteArray twoEntries = entry("katalog/111") + entry("katalog/222");
    const QByteArray unclosedFirst = "<h2><a href=\"katalog/1\">Pierwszy</h2>\r\n<p>opis</p>\n<h2><a href=\"katalog/2"
                                     "\" title=\"Drugi\">Drugi</h2>";

    QTest::newRow("no data") << resultsPage("<p>brak danych</p>") << kOk << true << QByteArray("Nie") << QByteArray();
    // The no-data words win over an entry on the same page, and the link is then left empty.
    QTest::newRow("no data beside an entry")
        << resultsPage(entry("katalog/123") + "brak danych") << kOk << true << QByteArray("Nie") << QByteArray();
    QTest::newRow("neither no data nor entry")
        << resultsPage("<p>cokolwiek</p>") << kOk << true << QByteArray() << QByteArray();
    // This row and the next pin the lower limit: katalog/123 is 8 + 3 = 11 bytes and passes, one
    // byte less gives neither a verdict nor a link.
    QTest::newRow("link of 11 bytes") << resultsPage(entry("katalog/123")) << kOk << true << QByteArray("Jest")
                                      << QByteArray("katalog/123");
    QTest::newRow("link of 10 bytes") << resultsPage(entry("katalog/12")) << kOk << true << QByteArray()
                                      << QByteArray();
    QTest::newRow("empty link") << resultsPage(entry("")) << kOk << true << QByteArray() << QByteArray();
    // A link holding a line feed must stay under 150 bytes. Without one that limit does not apply,
    // and carriage returns do not count as line feeds, as the 500-byte and 200-byte rows show.
    QTest::newRow("link with LF of 149 bytes")
        << resultsPage(entry(linkOf(149, 'x', true))) << kOk << true << QByteArray("Jest") << linkOf(149, 'x', true);
    QTest::newRow("link with LF of 150 bytes")
        << resultsPage(entry(linkOf(150, 'x', true))) << kOk << true << QByteArray() << QByteArray();
    QTest::newRow("link of 500 bytes without LF")
        << resultsPage(entry(linkOf(500))) << kOk << true << QByteArray("Jest") << linkOf(500);
    QTest::newRow("link of 200 bytes with CRs only")
        << resultsPage(entry(linkOf(200, '\r'))) << kOk << true << QByteArray("Jest") << linkOf(200, '\r');
    // A long link is judged on its whole length and kept cut, marked as the
    // found-entries box marks it.
    const int kept = int(core::kLongestKeptLink);
    QTest::newRow("link of 8 KiB kept whole")
        << resultsPage(entry(linkOf(kept))) << kOk << true << QByteArray("Jest") << linkOf(kept);
    // One byte over the limit drops that byte and appends a four-byte marker, so the kept text
    // ends up three bytes longer than the link was.
    QTest::newRow("link of 8 KiB and a byte kept cut")
        << resultsPage(entry(linkOf(kept + 1))) << kOk << true << QByteArray("Jest") << linkOf(kept) + " [\x85]";
    QTest::newRow("link of 4 MiB kept cut") << resultsPage(entry(linkOf(4 << 20, 'y'))) << kOk << true
                                            << QByteArray("Jest") << linkOf(kept, 'y') + " [\x85]";
    QTest::newRow("upper-case tags") << resultsPage("<H2><A HREF=\"katalog/123\" title=\"Wpis\">Wpis</H2>") << kOk
                                     << true << QByteArray() << QByteArray();
    QTest::newRow("marker in another case")
        << QByteArray("<h1>wyniki Wyszukiwania</h1>" + entry("katalog/123") + "brak danych") << kOk << false
        << QByteArray() << QByteArray();
    QTest::newRow("no-data marker in another case") << resultsPage("Brak danych" + entry("katalog/123")) << kOk << true
                                                    << QByteArray("Jest") << QByteArray("katalog/123");
    QTest::newRow("two entries: the first link")
        << resultsPage(twoEntries) << kOk << true << QByteArray("Jest") << QByteArray("katalog/111");
    // The entry search stops at the first NUL, so an entry behind it is not found. The explicit
    // length is needed because an array built from the bare literal would be empty.
    QTest::newRow("NUL before the entry")
        << resultsPage(QByteArray("\0", 1) + entry("katalog/123")) << kOk << true << QByteArray() << QByteArray();
    QTest::newRow("NUL after the entry") << resultsPage(entry("katalog/123") + QByteArray("\0", 1)) << kOk << true
                                         << QByteArray("Jest") << QByteArray("katalog/123");
    QTest::newRow("NUL inside the entry's heading after its closing run")
        << resultsPage("<h2><a href=\"katalog/123\" title=\"Wpis" + QByteArray(1, '\0') + "\">Wpis</h2>") << kOk << true
        << QByteArray() << QByteArray();
    // Unlike the entry search, the searches for the heading and the no-data words go on past a
    // NUL. The length 8 is 3 + 1 + 4 bytes, NUL included.
    QTest::newRow("markers after a NUL still count")
        << QByteArray("<p>\0</p>", 8) + resultsPage("brak danych") << kOk << true << QByteArray("Nie") << QByteArray();
    QTest::newRow("heading never closed after the closing run")
        << resultsPage("<h2><a href=\"katalog/123\" title=\"Wpis\">Wpis</h3>") << kOk << true << QByteArray()
        << QByteArray();
    // The first link has no title= after it, so it runs on to that of the second entry. This makes
    // 60 bytes with line feeds among them, under 150, so the whole stretch is accepted as the
    // link.
    QTest::newRow("first entry lacks the closing run: link runs to the next one")
        << resultsPage(unclosedFirst) << kOk << true << QByteArray("Jest")
        << QByteArray("katalog/1\">Pierwszy</h2>\r\n<p>opis</p>\n<h2><a href=\"katalog/2");
    // Putting 120 bytes in place of 4 lengthens the same stretch from 60 to 176 bytes, over the
    // limit for a link with line feeds. The replacement works in place, hence the copy.
    QTest::newRow("first entry lacks the closing run, too far to the next one")
        << resultsPage(QByteArray(unclosedFirst).replace("<p>opis</p>", "<p>" + QByteArray(120, 'o') + "</p>")) << kOk
        << true << QByteArray() << QByteArray();
    QTest::newRow("status 404") << resultsPage(entry("katalog/123")) << QByteArray("HTTP/1.1 404 Not Found") << false
                                << QByteArray() << QByteArray();
    QTest::newRow("status 404 on a no-data page")
        << resultsPage("brak danych") << QByteArray("HTTP/1.1 404 Not Found") << false << QByteArray() << QByteArray();
    QTest::newRow("failed exchange") << QByteArray() << QByteArray("Socket Error # 111\r\nConnection refused.") << false
                                     << QByteArray() << QByteArray();
    QTest::newRow("failed exchange keeps an earlier page out")
        << resultsPage("brak danych") << QByteArray("Read Timeout") << false << QByteArray() << QByteArray();
    QTest::newRow("digits 200 anywhere in the status text")
        << resultsPage("brak danych") << QByteArray("HTTP/1.0 302 Found 200") << true << QByteArray("Nie")
        << QByteArray();
}

void TestVerdict::evaluatesPage()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, status);
    QFETCH(bool, isResultsPage);
    QFETCH(QByteArray, verdict);
    QFETCH(QByteArray, link);

    const core::PageEvaluation evaluation = core::EvaluatePage(view(page), view(status));

    QCOMPARE(evaluation.isResultsPage, isResultsPage);
    const std::string_view shown = core::VerdictText(evaluation.verdict);
    QCOMPARE(QByteArray(shown.data(), static_cast<qsizetype>(shown.size())), verdict);
    QCOMPARE(QByteArray::fromStdString(evaluation.link), link);
}

void TestVerdict::finishesOnPathologicalPages_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("hasLink");
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<core::Verdict>("verdict");

    constexpr int kCount = 100000;
    const QByteArray opening = "<h2><a href=\"";
    // No opening here is followed by title=, so a search that restarts at each opening and scans
    // to the end would take about 100000 times 0.7 MB, some 70 billion steps.
    const QByteArray unterminated = (opening + "x").repeated(kCount); // 1.4 MB
    const QByteArray unterminatedLines = (opening + "\n").repeated(kCount);
    const QByteArray lastEntry = opening + "katalog/123\" title=\"Wpis\">Wpis</h2>";
    const QByteArray closedNever = (opening + "katalog/123\" title=").repeated(kCount);

    QTest::newRow("unterminated openings") << resultsPage(unterminated) << false << QByteArray() << core::Verdict::None;
    // The link starts after the first opening and takes in the other 99999, up to the title= of
    // the last entry: 1400011 bytes. It holds no line feed, so its length does not cost it the
    // verdict.
    QTest::newRow("unterminated openings, an entry at the end")
        << resultsPage(unterminated + lastEntry) << true << unterminated.mid(opening.size()) + opening + "katalog/123"
        << core::Verdict::Found;
    // The search still returns the link, but with line feeds in it and far more than 149 bytes it
    // earns no verdict. Hence the separate columns for link and verdict.
    QTest::newRow("unterminated openings with line feeds, an entry at the end")
        << resultsPage(unterminatedLines + lastEntry) << true
        << unterminatedLines.mid(opening.size()) + opening + "katalog/123" << core::Verdict::None;
    QTest::newRow("closing runs but no heading end")
        << resultsPage(closedNever) << false << QByteArray() << core::Verdict::None;
    QTest::newRow("closing runs, heading end at the very end")
        << resultsPage(closedNever + "</h2>") << true << QByteArray("katalog/123") << core::Verdict::Found;
}

void TestVerdict::finishesOnPathologicalPages()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, hasLink);
    QFETCH(QByteArray, link);
    QFETCH(core::Verdict, verdict);

    // Asked directly because EvaluatePage cuts long links and drops rejected ones, which would
    // hide what the search returned.
    const std::optional<std::string> found = core::FindFirstEntryLink(view(page));
    const core::PageEvaluation evaluation = core::EvaluatePage(view(page), view(kOk));

    QCOMPARE(found.has_value(), hasLink);
    if (found)
        QVERIFY(QByteArray::fromStdString(*found) == link); // QCOMPARE would print megabytes
    QVERIFY(evaluation.isResultsPage);
    QCOMPARE(evaluation.verdict, verdict);
}

void TestVerdict::entrySearchAgreesWithUnboundedRegexSearch()
{
    // The plain search the directories' pages were always judged by, fine on small pages.
    const boost::regex reference("<h2><a href=\"(.*?)\" title=(.*?)</h2>");
    // Besides the whole runs there are fragments that join into them, such as the h2 tag followed
    // by the a tag. The order matters: the weights in pick belong to these pieces by index.
    const std::string pieces[]
        = {"<h2><a href=\"", "\" title=", "</h2>", "<h2>", "<a href=\"",        "\"", " ", "title=",
           "</h2",           "a",         "\n",    "\r",   std::string(1, '\0')};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pieceCount(0, 12);
    // The three runs the pattern is made of come up most often, so that matches are common.
    std::discrete_distribution<size_t> pick({4, 4, 4, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1});

    int found = 0;
    int notFound = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string page;
        for (int n = pieceCount(random); n > 0; --n)
            page += pieces[pick(random)];

        // The reference may see the page only up to its first NUL, where the tested search stops,
        // since the dot in a Boost pattern also matches NUL by default. Without a NUL, find
        // returns npos and substr keeps the whole page.
        const std::string searched = page.substr(0, page.find('\0'));
        boost::smatch match;
        std::optional<std::string> expected;
        if (boost::regex_search(searched, match, reference))
            expected = match[1].str();

        const std::optional<std::string> actual = core::FindFirstEntryLink(page);

        // Comparing optionals keeps an empty link apart from no link. The page is percent-encoded
        // in the message so that NULs and line breaks stay visible.
        if (actual != expected)
            QFAIL(qPrintable(QStringLiteral("page %1: expected %2, got %3")
                                 .arg(QString::fromLatin1(QByteArray::fromStdString(page).toPercentEncoding()),
                                      expected ? QString::fromStdString(*expected) : QStringLiteral("nothing"),
                                      actual ? QString::fromStdString(*actual) : QStringLiteral("nothing"))));
        ++(expected ? found : notFound);
    }
    // Both outcomes must be common, or the comparison proves little.
    QVERIFY2(found > 250 && notFound > 250, qPrintable(QStringLiteral("%1 found, %2 not").arg(found).arg(notFound)));
}

void TestVerdict::verdictOfEarlierWords_data()
{
    // The words of a verdict's cell, as the history kept them before it kept
    // the kind, and the verdict they stand for; then the cell's words back.
    QTest::addColumn<QByteArray>("words"); // Windows-1250
    QTest::addColumn<core::Verdict>("verdict");
    QTest::addColumn<QByteArray>("cell");

    using V = core::Verdict;
    QTest::newRow("Jest") << QByteArray("Jest") << V::Found << QByteArray("Jest");
    QTest::newRow("Nie") << QByteArray("Nie") << V::Missing << QByteArray("Nie");
    QTest::newRow("never checked") << QByteArray("---") << V::None << QByteArray("---");
    QTest::newRow("empty") << QByteArray() << V::None << QByteArray("---");
    // Only the exact words are verdicts.
    QTest::newRow("lower case") << QByteArray("jest") << V::None << QByteArray("---");
    QTest::newRow("upper case") << QByteArray("JEST") << V::None << QByteArray("---");
    QTest::newRow("trailing blank") << QByteArray("Nie ") << V::None << QByteArray("---");
    // The literal is split because a hex escape takes in every hex digit that follows, so the d
    // would become part of it.
    QTest::newRow("words no version wrote") << QByteArray("B\xB3\xB9"
                                                          "d")
                                            << V::None << QByteArray("---");
}

void TestVerdict::verdictOfEarlierWords()
{
    QFETCH(QByteArray, words);
    QFETCH(core::Verdict, verdict);
    QFETCH(QByteArray, cell);

    QCOMPARE(core::VerdictOfWords(view(words)), verdict);
    // Starts from the expected verdict, not from the one just parsed, so the two directions are
    // checked separately. They are not inverse: unrecognised words come back as dashes.
    const std::string_view shown = core::VerdictCellText(verdict);
    QCOMPARE(QByteArray(shown.data(), static_cast<qsizetype>(shown.size())), cell);
}

QTEST_APPLESS_MAIN(TestVerdict)
#include "TestVerdict.moc"
