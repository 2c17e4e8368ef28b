/*
 * Checks the robots.txt reader: which paths a set of rules allows, how a path is normalised before
 * matching, and which path is taken from an address. The table-driven tests get their rows from a
 * slot of the same name ending in _data, and one short body runs them. The remaining tests build
 * their own text to try a file cut short, the limit on bytes read, and patterns with many stars.
 * Input reaches the parser as string views over buffers the tests own, so those buffers must
 * outlive the calls that read them.
 */
#include "core/RobotsTxt.h"

#include <QtTest>

#include <string>

namespace {

// Passes the size explicitly, so zero bytes inside the array reach the parser. The view borrows
// the array's memory and must not outlive it.
std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

// A literal with its zero bytes, without its terminator.
template <std::size_t N> QByteArray literal(const char (&text)[N]) { return QByteArray(text, N - 1); }

// RFC 9309, 5.1.
const QByteArray kSimpleExample = "User-Agent: *\n"
                                  "Disallow: *.gif$\n"
                                  "Disallow: /example/\n"
                                  "Allow: /publications/\n"
                                  "\n"
                                  "User-Agent: foobot\n"
                                  "Disallow:/\n"
                                  "Allow:/example/page.html\n"
                                  "Allow:/example/allowed.gif\n"
                                  "\n"
                                  "User-Agent: barbot\n"
                                  "User-Agent: bazbot\n"
                                  "Disallow: /example/page.html\n"
                                  "\n"
                                  "User-Agent: quxbot\n";

// RFC 9309, 5.2.
const QByteArray kLongestMatchExample = "User-Agent: foobot\n"
                                        "Allow: /example/page/\n"
                                        "Disallow: /example/page/disallowed.gif\n";

} // namespace

// Qt Test finds the tests through the private slots, so a new test has to be declared there. A
// slot ending in _data is not a test itself; it fills the table for its partner.
class TestRobotsTxt : public QObject {
    Q_OBJECT

private slots:
    void judgesPath_data();
    void judgesPath();
    void normalisesPath_data();
    void normalisesPath();
    void takesPathOfAddress_data();
    void takesPathOfAddress();
    void dropsLineThroughCut();
    void readsMillionLines();
    void readsOnlyFirstPart();
    void finishesOnManyStars();
};

// A row is one robots.txt, an agent, a path and the expected answer. Values must be streamed in
// column order with exactly the column's type, which is why the literals are wrapped in
// QByteArray.
void TestRobotsTxt::judgesPath_data()
{
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<QByteArray>("agent");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("allowed");

    const QByteArray g = "Googlebot";
    // No group names otherbot, so the group of the star applies. "*.gif$" starts with a star and
    // is anchored by the dollar, so it matches "/obrazek.gif" but not the next row's path, which
    // ends in "?x=1".
    QTest::newRow("rfc simple: any, gif")
        << kSimpleExample << QByteArray("otherbot") << QByteArray("/obrazek.gif") << false;
    QTest::newRow("rfc simple: any, gif with query")
        << kSimpleExample << QByteArray("otherbot") << QByteArray("/obrazek.gif?x=1") << true;
    QTest::newRow("rfc simple: any, example")
        << kSimpleExample << QByteArray("otherbot") << QByteArray("/example/page.html") << false;
    QTest::newRow("rfc simple: any, publications")
        << kSimpleExample << QByteArray("otherbot") << QByteArray("/publications/a.html") << true;
    QTest::newRow("rfc simple: any, elsewhere")
        << kSimpleExample << QByteArray("otherbot") << QByteArray("/x.html") << true;
    QTest::newRow("rfc simple: foobot, root") << kSimpleExample << QByteArray("foobot") << QByteArray("/") << false;
    // Both "/" and "/example/page.html" match this path. The Allow pattern has 18 characters
    // against 1, so it wins although the Disallow comes first.
    QTest::newRow("rfc simple: foobot, page")
        << kSimpleExample << QByteArray("foobot") << QByteArray("/example/page.html") << true;
    QTest::newRow("rfc simple: foobot, allowed gif")
        << kSimpleExample << QByteArray("foobot") << QByteArray("/example/allowed.gif") << true;
    // The star group allows /publications/, but foobot has a group of its own, and there only
    // "Disallow:/" matches.
    QTest::newRow("rfc simple: foobot, publications")
        << kSimpleExample << QByteArray("foobot") << QByteArray("/publications/") << false;
    QTest::newRow("rfc simple: barbot, page")
        << kSimpleExample << QByteArray("barbot") << QByteArray("/example/page.html") << false;
    // Two User-Agent lines in a row open one group, so bazbot gets the same rule as barbot in the
    // row before.
    QTest::newRow("rfc simple: bazbot, page")
        << kSimpleExample << QByteArray("bazbot") << QByteArray("/example/page.html") << false;
    QTest::newRow("rfc simple: bazbot, gif elsewhere")
        << kSimpleExample << QByteArray("bazbot") << QByteArray("/example/inny.gif") << true;
    // A group without rules still counts as the agent's own. Falling back to the star group would
    // forbid this path through "*.gif$".
    QTest::newRow("rfc simple: quxbot, empty group")
        << kSimpleExample << QByteArray("quxbot") << QByteArray("/obrazek.gif") << true;
    QTest::newRow("rfc longest: folder") << kLongestMatchExample << QByteArray("foobot") << QByteArray("/example/page/")
                                         << true;
    // The Disallow pattern is 28 characters long and the Allow pattern 14, so the file is
    // forbidden while its folder stays allowed.
    QTest::newRow("rfc longest: file") << kLongestMatchExample << QByteArray("foobot")
                                       << QByteArray("/example/page/disallowed.gif") << false;

    QTest::newRow("empty file") << QByteArray() << g << QByteArray("/wpis/5") << true;
    QTest::newRow("empty disallow") << QByteArray("User-agent: *\nDisallow:\n") << g << QByteArray("/wpis") << true;
    QTest::newRow("all disallowed") << QByteArray("User-agent: *\nDisallow: /\n") << g << QByteArray("/wpis") << false;
    QTest::newRow("own group before any")
        << QByteArray("User-agent: *\nDisallow: /\n\nUser-agent: Googlebot\nAllow: /\n") << g << QByteArray("/wpis")
        << true;
    // The star group would forbid /wpis, so the expected answer shows that it is not added to the
    // agent's own group.
    QTest::newRow("own group, no fallback")
        << QByteArray("User-agent: *\nDisallow: /wpis\n\nUser-agent: googlebot\nDisallow: /inne\n") << g
        << QByteArray("/wpis") << true;
    QTest::newRow("agent in any case") << QByteArray("user-AGENT: GOOGLEBOT\ndisALLOW: /wpis\n") << g
                                       << QByteArray("/wpis/1") << false;
    // The version after the slash is left out of the comparison, so "Googlebot/2.1" names
    // Googlebot. In the next row the hyphen belongs to the token, and "Googlebot-News" is a
    // different agent.
    QTest::newRow("agent with version") << QByteArray("User-agent: Googlebot/2.1\nDisallow: /wpis\n") << g
                                        << QByteArray("/wpis/1") << false;
    QTest::newRow("other product token") << QByteArray("User-agent: Googlebot-News\nDisallow: /\n") << g
                                         << QByteArray("/wpis/1") << true;
    // The first Googlebot group says nothing of /wpis/1; the rule that forbids it stands in the
    // second one, after another agent's group.
    QTest::newRow("groups merge") << QByteArray("User-agent: Googlebot\nDisallow: /a\n\nUser-agent: *\nDisallow: /\n\n"
                                                "User-agent: Googlebot\nDisallow: /wpis\n")
                                  << g << QByteArray("/wpis/1") << false;
    QTest::newRow("group of both") << QByteArray("User-agent: Googlebot\nUser-agent: *\nDisallow: /wpis\n") << g
                                   << QByteArray("/wpis/1") << false;
    // The first Disallow stands before any User-agent line and so belongs to no group. Were it
    // kept, "/" would forbid /wpis.
    QTest::newRow("rules before any agent")
        << QByteArray("Disallow: /\nUser-agent: *\nDisallow: /inne\n") << g << QByteArray("/wpis") << true;
    // Length decides, not order: "/wpis" has 5 characters and "/" has 1. In the next row
    // "/wpis.php" with 9 beats "/wpis" with 5.
    QTest::newRow("longest wins over earlier")
        << QByteArray("User-agent: *\nAllow: /\nDisallow: /wpis\n") << g << QByteArray("/wpis.php?id=5") << false;
    QTest::newRow("longer allow wins") << QByteArray("User-agent: *\nDisallow: /wpis\nAllow: /wpis.php\n") << g
                                       << QByteArray("/wpis.php?id=5") << true;
    QTest::newRow("allow wins a tie") << QByteArray("User-agent: *\nDisallow: /wpis\nAllow: /wpis\n") << g
                                      << QByteArray("/wpis/1") << true;
    // The star covers "kat/2", and the trailing "/7" needs no match because a pattern without a
    // dollar only has to fit the beginning of the path.
    QTest::newRow("star in the middle") << QByteArray("User-agent: *\nDisallow: /*/wpis\n") << g
                                        << QByteArray("/kat/2/wpis/7") << false;
    QTest::newRow("star misses") << QByteArray("User-agent: *\nDisallow: /*/wpis\n") << g << QByteArray("/wpisy")
                                 << true;
    QTest::newRow("star for query") << QByteArray("User-agent: *\nDisallow: /*?\n") << g << QByteArray("/p?id=1")
                                    << false;
    QTest::newRow("no query, star for query")
        << QByteArray("User-agent: *\nDisallow: /*?\n") << g << QByteArray("/p") << true;
    QTest::newRow("query in pattern") << QByteArray("User-agent: *\nDisallow: /wpis.php?id=5\n") << g
                                      << QByteArray("/wpis.php?id=5&kat=2") << false;
    QTest::newRow("dollar ends") << QByteArray("User-agent: *\nDisallow: /wpis$\n") << g << QByteArray("/wpis")
                                 << false;
    QTest::newRow("dollar, longer path") << QByteArray("User-agent: *\nDisallow: /wpis$\n") << g
                                         << QByteArray("/wpis/1") << true;
    QTest::newRow("star then dollar") << QByteArray("User-agent: *\nDisallow: /*.html$\n") << g
                                      << QByteArray("/a/b.html") << false;
    QTest::newRow("star then dollar misses")
        << QByteArray("User-agent: *\nDisallow: /*.html$\n") << g << QByteArray("/a/b.html?x") << true;
    // A dollar is an anchor only as the last character of the pattern; here it must be found in
    // the path as it stands.
    QTest::newRow("dollar inside is a character")
        << QByteArray("User-agent: *\nDisallow: /a$b\n") << g << QByteArray("/a$b/c") << false;
    QTest::newRow("lone star") << QByteArray("User-agent: *\nDisallow: *\n") << g << QByteArray("/cokolwiek") << false;
    // A pattern is matched from the first character of the path, which is a slash, so "wpis" can't
    // match. A leading star, as in the row before, gets past that slash.
    QTest::newRow("pattern not from root")
        << QByteArray("User-agent: *\nDisallow: wpis\n") << g << QByteArray("/wpis") << true;
    QTest::newRow("comment") << QByteArray("User-agent: * # wszyscy\nDisallow: /wpis # nie\n") << g
                             << QByteArray("/wpis") << false;
    QTest::newRow("blank around") << QByteArray("  User-agent  :\t*  \n\tDisallow :  /wpis \n") << g
                                  << QByteArray("/wpis") << false;
    // Unless the three mark bytes are skipped, the first key is not recognised, the rule is left
    // without a group and the path comes out allowed.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFUser-agent: *\nDisallow: /\n") << g
                                     << QByteArray("/wpis") << false;
    QTest::newRow("carriage returns") << QByteArray("User-agent: *\rDisallow: /wpis\r") << g << QByteArray("/wpis")
                                      << false;
    QTest::newRow("crlf") << QByteArray("User-agent: *\r\nDisallow: /wpis\r\n") << g << QByteArray("/wpis") << false;
    // Keys the parser doesn't know are passed over without closing the group, so the Disallow
    // after them still belongs to the star.
    QTest::newRow("unknown lines") << QByteArray("User-agent: *\nSitemap: /s.xml\nCrawl-delay: 5\nDisallow: /wpis\n")
                                   << g << QByteArray("/wpis") << false;
    QTest::newRow("line without colon") << QByteArray("User-agent: *\nDisallow /wpis\n") << g << QByteArray("/wpis")
                                        << true;
    // Cutting the pattern at its zero byte would leave "/a" and forbid this path. The byte is kept
    // and, as the next row shows, compared in its encoded form %00.
    QTest::newRow("nul in pattern") << literal("User-agent: *\nDisallow: /a\0b\n") << g << QByteArray("/a") << true;
    QTest::newRow("nul in pattern matches its path")
        << literal("User-agent: *\nDisallow: /a\0b\n") << g << QByteArray("/a%00b/c") << false;
    QTest::newRow("nul in key") << literal("User-agent: *\nDis\0allow: /\n") << g << QByteArray("/wpis") << true;
    // Pattern and path are brought to one form before they are compared: the bytes E3 83 84 become
    // %E3%83%84 on either side.
    QTest::newRow("pattern in utf-8, path encoded") << QByteArray("User-agent: *\nDisallow: /foo/bar/\xE3\x83\x84\n")
                                                    << g << QByteArray("/foo/bar/%E3%83%84") << false;
    QTest::newRow("pattern encoded, path in utf-8") << QByteArray("User-agent: *\nDisallow: /foo/bar/%E3%83%84\n") << g
                                                    << QByteArray("/foo/bar/\xE3\x83\x84") << false;
    QTest::newRow("unreserved decoded") << QByteArray("User-agent: *\nDisallow: /foo/bar/%62%61%7A\n") << g
                                        << QByteArray("/foo/bar/baz") << false;
    QTest::newRow("hex in any case") << QByteArray("User-agent: *\nDisallow: /a%2fb\n") << g << QByteArray("/a%2Fb")
                                     << false;
    // An encoded slash is not decoded, since %2F inside a segment is not the same as a separator
    // between two segments.
    QTest::newRow("encoded slash stays apart")
        << QByteArray("User-agent: *\nDisallow: /a/b\n") << g << QByteArray("/a%2Fb") << true;
    QTest::newRow("space encoded") << QByteArray("User-agent: *\nDisallow: /a%20b\n") << g << QByteArray("/a b")
                                   << false;
    QTest::newRow("empty path is root") << QByteArray("User-agent: *\nDisallow: /$\n") << g << QByteArray() << false;
}

void TestRobotsTxt::judgesPath()
{
    QFETCH(QByteArray, robots);
    QFETCH(QByteArray, agent);
    QFETCH(QByteArray, path);
    QFETCH(bool, allowed);

    // The second argument says whether the text was cut short; here the files are whole, so a last
    // line without a line break would count as well.
    const core::RobotsRules rules = core::RobotsRules::Parse(view(robots), false, view(agent));
    QCOMPARE(rules.Allows(view(path)), allowed);
}

void TestRobotsTxt::normalisesPath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("normalised");

    // RFC 9309, 2.2.2.
    QTest::newRow("plain") << QByteArray("/foo/bar?baz=quz") << QByteArray("/foo/bar?baz=quz");
    QTest::newRow("utf-8") << QByteArray("/foo/bar/\xE3\x83\x84") << QByteArray("/foo/bar/%E3%83%84");
    QTest::newRow("encoded stays") << QByteArray("/foo/bar/%E3%83%84") << QByteArray("/foo/bar/%E3%83%84");
    QTest::newRow("unreserved decoded") << QByteArray("/foo/bar/%62%61%7A") << QByteArray("/foo/bar/baz");
    QTest::newRow("lower hex") << QByteArray("/a%2f%e3") << QByteArray("/a%2F%E3");
    // A percent sign without two hex digits after it is data and becomes %25: "%zz" fails on its
    // digits, and "%4" ends too soon.
    QTest::newRow("lone percent") << QByteArray("/a%zz%4") << QByteArray("/a%25zz%254");
    QTest::newRow("controls") << literal("/a\x01\x7F b\"<>") << QByteArray("/a%01%7F%20b%22%3C%3E");
    // Reserved characters pass through unencoded, because encoding them could change what the path
    // means.
    QTest::newRow("reserved") << QByteArray("/:@!$&'()*+,;=[]") << QByteArray("/:@!$&'()*+,;=[]");
}

void TestRobotsTxt::normalisesPath()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, normalised);
    QCOMPARE(QByteArray::fromStdString(core::NormaliseRobotsPath(view(path))), normalised);
}

void TestRobotsTxt::takesPathOfAddress_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("no path") << QByteArray("http://katalog.pl") << QByteArray("/");
    QTest::newRow("root") << QByteArray("http://katalog.pl/") << QByteArray("/");
    // The slash is supplied when the query follows the host directly, so the result begins with
    // "/" and can be matched against patterns.
    QTest::newRow("query only") << QByteArray("http://katalog.pl?id=5") << QByteArray("/?id=5");
    // The port goes with the host, and the fragment is dropped because it is never part of a
    // request.
    QTest::newRow("path and query") << QByteArray("http://katalog.pl:8080/wpis.php?id=5&kat=2#opis")
                                    << QByteArray("/wpis.php?id=5&kat=2");
    QTest::newRow("not absolute") << QByteArray("wpis.php") << QByteArray();
}

void TestRobotsTxt::takesPathOfAddress()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, path);
    QCOMPARE(QByteArray::fromStdString(core::RobotsPathOf(view(address))), path);
}

void TestRobotsTxt::dropsLineThroughCut()
{
    // The agent line takes 14 bytes and "Disallow: /" another 11, so a cut at 25 falls right after
    // the slash of "/private".
    const QByteArray robots = "User-agent: *\nDisallow: /private\n";
    const std::string_view cutShort = view(robots).substr(0, 25); // "...Disallow: /"
    // Taken as a whole file, the remnant reads "Disallow: /" and closes the entire site. Told of
    // the cut, Parse drops the unfinished line and no rule is left.
    QVERIFY(!core::RobotsRules::Parse(cutShort).Allows("/wpis"));
    QVERIFY(core::RobotsRules::Parse(cutShort, true).Allows("/wpis"));
    // The flag costs a file nothing when its last line is complete: the text ends in a line break,
    // so the rule for /private stays.
    QVERIFY(!core::RobotsRules::Parse(view(robots), true).Allows("/private/1"));
}

void TestRobotsTxt::readsMillionLines()
{
    // A million ten-byte lines make about ten million bytes, well past the limit. Repeated rules
    // are counted one by one, not merged, which lets the count show how much was read.
    std::string robots = "User-agent: *\nDisallow: /wpis\n";
    const std::string_view line = "Allow: /a\n";
    for (int i = 0; i < 1'000'000; ++i)
        robots += line;
    const core::RobotsRules rules = core::RobotsRules::Parse(robots);
    // The rules of the part read, and no more.
    QCOMPARE(rules.RuleCount(), 1 + (core::kMostRobotsTxtBytes - 29) / line.size());
    QVERIFY(!rules.Allows("/wpis"));
    QVERIFY(rules.Allows("/a"));
}

void TestRobotsTxt::readsOnlyFirstPart()
{
    std::string robots = "User-agent: *\nDisallow: /a\n";
    // Padding with line breaks to exactly the limit puts the added Disallow on the first byte that
    // is not read.
    robots.resize(core::kMostRobotsTxtBytes, '\n');
    const std::string beyond = robots + "Disallow: /wpis\n";
    QVERIFY(!core::RobotsRules::Parse(beyond).Allows("/a"));
    QVERIFY(core::RobotsRules::Parse(beyond).Allows("/wpis"));

    // One line of any length, longer than the part read: nothing of it counts.
    std::string longLine = "User-agent: *\nDisallow: /";
    // The growth to 4 MiB adds no line break, so the second line runs on to the end of the text.
    longLine.resize(std::size_t {4} << 20, 'x');
    QVERIFY(core::RobotsRules::Parse(longLine).Allows("/"));
}

void TestRobotsTxt::finishesOnManyStars()
{
    // Backtracking over the stars would take exponential time here.
    std::string robots = "User-agent: *\nDisallow: /";
    for (int i = 0; i < 20000; ++i)
        robots += "*a";
    robots += "b\n";
    for (int i = 0; i < 2000; ++i)
        robots += "Disallow: /*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*ab\n";
    const std::string path = "/" + std::string(8000, 'a');
    // All the patterns end in "b" and the path has none, so each one has to fail, which is the
    // costly case for a matcher that retries its stars.
    QVERIFY(core::RobotsRules::Parse(robots).Allows(path));
    // With a final "b" the short patterns match. The long one still can't: it asks for 20000
    // letters "a" and the path has 8000.
    QVERIFY(!core::RobotsRules::Parse(robots).Allows(path + "b"));
}

// The tests need no application object or event loop. The moc file is included below because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestRobotsTxt)
#include "TestRobotsTxt.moc"
