#include "core/EntryLink.h"
#include "core/Verdict.h"

#include <QtTest>

#include <string>
#include <vector>

namespace {

std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

QByteArray bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

std::vector<std::string> headersOf(const QByteArrayList& values)
{
    std::vector<std::string> headers;
    for (const QByteArray& value : values)
        headers.emplace_back(view(value));
    return headers;
}

const QByteArray kAddress = "http://katalog.pl/wpis/123";
const QByteArray kDomain = "moja-firma.pl";
// "żółw.pl" in Windows-1250, in upper case, and its Punycode form.
const QByteArray kTurtle = "\xBF\xF3\xB3w.pl";
const QByteArray kTurtleUpper = "\xAF\xD3\xA3W.PL";
const QByteArray kTurtleAscii = "xn--w-uga1v8h.pl";

QByteArray page(const QByteArray& body)
{
    return "<html><head><title>Wpis</title></head><body>" + body + "</body></html>";
}

QByteArray linkTo(const QByteArray& href, const QByteArray& text, const QByteArray& extra = {})
{
    return "<a href=\"" + href + "\"" + extra + ">" + text + "</a>";
}

} // namespace

class TestEntryLink : public QObject {
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void hostilePage_data();
    void hostilePage();
};

void TestEntryLink::judge_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("domain");
    QTest::addColumn<QByteArrayList>("headers");
    QTest::addColumn<QByteArray>("outcome");
    QTest::addColumn<QByteArray>("anchor");
    QTest::addColumn<QByteArray>("href");

    const QByteArray home = "http://moja-firma.pl/";
    const QByteArray followed = "Link dofollow";
    const QByteArray none = "Brak linku";
    const QByteArray redirect = "Link przez przekierowanie";
    const auto row = [&](const char* name, const QByteArray& body, const QByteArray& outcome,
                         const QByteArray& anchor = {}, const QByteArray& href = {}) {
        QTest::newRow(name) << page(body) << kAddress << kDomain << QByteArrayList() << outcome << anchor << href;
    };

    // What counts as a link to the domain
    row("domain only in the text", "<p>Strona: moja-firma.pl, http://moja-firma.pl/</p>", none);
    row("followed link", linkTo(home, "Moja firma"), followed, "Moja firma", home);
    row("another site first, the domain later",
        linkTo("http://inny.pl/", "Inny") + linkTo("https://moja-firma.pl/o-nas", "O nas"), followed, "O nas",
        "https://moja-firma.pl/o-nas");
    row("www subdomain", linkTo("http://www.moja-firma.pl", "W"), followed, "W", "http://www.moja-firma.pl");
    row("deeper subdomain", linkTo("https://sklep.pl.moja-firma.pl/", "S"), followed, "S",
        "https://sklep.pl.moja-firma.pl/");
    row("port", linkTo("http://moja-firma.pl:8080/x", "P"), followed, "P", "http://moja-firma.pl:8080/x");
    row("upper-case scheme and host", linkTo("HTTP://WWW.MOJA-FIRMA.PL/", "U"), followed, "U",
        "HTTP://WWW.MOJA-FIRMA.PL/");
    row("scheme-relative", linkTo("//moja-firma.pl/", "R"), followed, "R", "//moja-firma.pl/");
    row("user name before the host", linkTo("http://ktos@moja-firma.pl/", "K"), followed, "K",
        "http://ktos@moja-firma.pl/");
    row("host with a final dot", linkTo("http://moja-firma.pl./", "D"), followed, "D", "http://moja-firma.pl./");
    row("percent-encoded host", linkTo("http://moja%2Dfirma.pl/", "E"), followed, "E", "http://moja%2Dfirma.pl/");
    row("blanks around the href", linkTo("  http://moja-firma.pl/ \n", "B"), followed, "B", "http://moja-firma.pl/");
    row("upper-case tags", "<A HREF=\"http://moja-firma.pl/\">T</A>", followed, "T", home);
    row("unquoted attributes", "<a href=http://moja-firma.pl/ rel=nofollow>N</a>", "Link nofollow", "N", home);
    row("entities in the href", linkTo("http://moja-firma.pl/?a=1&amp;b=2", "A"), followed, "A",
        "http://moja-firma.pl/?a=1&b=2");
    row("image map area",
        "<map name=m><area shape=rect coords=0,0,1,1 href=\"http://moja-firma.pl/\" alt=\"Mapa\">"
        "</map>",
        followed, "Mapa", home);

    // What does not
    row("look-alike with a prefix", linkTo("http://nie-moja-firma.pl/", "X"), none);
    row("look-alike with a suffix", linkTo("http://moja-firma.pl.obcy.com/", "X"), none);
    row("domain in another host's path", linkTo("http://obcy.com/moja-firma.pl", "X"), none);
    row("javascript href", linkTo("javascript:location='http://moja-firma.pl/'", "X"), none);
    row("data href", linkTo("data:text/html,&lt;a href=http://moja-firma.pl/&gt;", "X"), none);
    row("mailto href", linkTo("mailto:biuro@moja-firma.pl", "X"), none);
    row("ftp href", linkTo("ftp://moja-firma.pl/", "X"), none);
    row("link inside a script", "<script>document.write('<a href=\"http://moja-firma.pl/\">X</a>')</script>", none);
    row("link inside a comment", "<!-- <a href=\"http://moja-firma.pl/\">X</a> -->", none);
    row("anchor without href", "<a name=\"http://moja-firma.pl/\">X</a>", none);

    // rel
    row("rel nofollow", linkTo(home, "N", " rel=\"nofollow\""), "Link nofollow", "N", home);
    row("rel UGC in upper case", linkTo(home, "U", " rel=\"UGC\""), "Link ugc", "U", home);
    row("rel sponsored among others", linkTo(home, "S", " rel=\"noopener  Sponsored\tnofollow\""), "Link sponsored",
        "S", home);
    row("rel nofollow before ugc", linkTo(home, "N", " rel=\"external NoFollow ugc\""), "Link nofollow", "N", home);
    row("rel without a forbidding token", linkTo(home, "F", " rel=\"noopener noreferrer nofollower\""), followed, "F",
        home);

    // The best link counts
    row("followed beats an earlier nofollow",
        linkTo(home, "Pierwszy", " rel=nofollow") + linkTo("http://www.moja-firma.pl/", "Drugi"), followed, "Drugi",
        "http://www.moja-firma.pl/");
    row("the first of two followed links", linkTo(home, "Pierwszy") + linkTo("http://www.moja-firma.pl/", "Drugi"),
        followed, "Pierwszy", home);
    row("nofollow beats an earlier redirect",
        linkTo("/out.php?url=moja-firma.pl", "Przez") + linkTo(home, "Wprost", " rel=ugc"), "Link ugc", "Wprost", home);
    row("the first of two nofollow links",
        linkTo(home, "Pierwszy", " rel=sponsored") + linkTo(home, "Drugi", " rel=nofollow"), "Link sponsored",
        "Pierwszy", home);

    // Through the directory's script
    row("redirect, percent-encoded", linkTo("/out.php?url=http%3A%2F%2Fwww.moja-firma.pl%2F", "Przez"), redirect,
        "Przez", "/out.php?url=http%3A%2F%2Fwww.moja-firma.pl%2F");
    row("redirect, plain domain", linkTo("go.php?u=moja-firma.pl", "G"), redirect, "G", "go.php?u=moja-firma.pl");
    row("redirect, encoded twice", linkTo("out.php?url=http%253A%252F%252Fmoja-firma.pl", "G"), redirect, "G",
        "out.php?url=http%253A%252F%252Fmoja-firma.pl");
    row("redirect in the path", linkTo("/przejdz/moja-firma.pl", "P"), redirect, "P", "/przejdz/moja-firma.pl");
    row("redirect, absolute to the directory's www host", linkTo("http://WWW.katalog.pl/go.php?u=MOJA-FIRMA.PL", "G"),
        redirect, "G", "http://WWW.katalog.pl/go.php?u=MOJA-FIRMA.PL");
    row("redirect naming a look-alike", linkTo("/out.php?url=http%3A%2F%2Fnie-moja-firma.pl%2F", "X"), none);
    row("redirect naming a longer host", linkTo("/out.php?url=moja-firma.pl.obcy.com", "X"), none);
    row("redirect naming a file", linkTo("/wpisy/moja-firma.pl.html", "X"), none);
    row("redirect naming the domain in the fragment", linkTo("/out.php#moja-firma.pl", "X"), none);
    row("another host's script", linkTo("http://obcy.com/out.php?url=moja-firma.pl", "X"), none);
    row("an area to the script", "<map><area href=\"/out.php?url=moja-firma.pl\" alt=X></map>", none);

    // Anchor text
    row("image alt", linkTo(home, "<img src=\"logo.png\" alt=\" Moja  firma \">"), followed, "Moja firma", home);
    row("text before alt", linkTo(home, "<img src=\"logo.png\" alt=\"Logo\"> Moja firma"), followed, "Moja firma",
        home);
    row("first image with an alt", linkTo(home, "<img src=a.png alt=\"\"><img src=b.png alt=\"Drugi\">"), followed,
        "Drugi", home);
    row("whitespace collapsed", linkTo(home, "\r\n  Moja \t<b>firma</b>&nbsp; sp.&#160;z\n<br>o.o.  "), followed,
        "Moja firma sp. z o.o.", home);
    row("line break between words", linkTo(home, "Moja<br>firma"), followed, "Moja firma", home);
    row("text after the link does not count", linkTo(home, "Moja") + " firma", followed, "Moja", home);
    row("script inside the link does not count", linkTo(home, "Moja<script>var x = 1;</script> firma"), followed,
        "Moja firma", home);
    row("Polish letters", linkTo(home, "\xAF\xF3\xB3w &#x17B;&oacute;&#322;w"), followed, "\xAF\xF3\xB3w \xAF\xF3\xB3w",
        home);
    row("a letter the code page lacks", linkTo(home, "A&#x4E2D;B"), followed, "A?B", home);
    // Control characters show nothing; none reaches the text.
    row("control characters",
        linkTo(home, "A&#1;B\x01"
                     "C\x7F"),
        followed, "ABC", home);
    row("200 characters kept", linkTo(home, QByteArray(200, 'x')), followed, QByteArray(200, 'x'), home);
    row("longer text cut to 200", linkTo(home, QByteArray(150, 'x') + "  " + QByteArray(150, 'y')), followed,
        QByteArray(150, 'x') + " " + QByteArray(49, 'y'), home);
    const int kept = int(core::kLongestKeptLink);
    row("long href cut as links are", linkTo("http://moja-firma.pl/" + QByteArray(kept, 'q'), "L"), followed, "L",
        "http://moja-firma.pl/" + QByteArray(kept - 21, 'q') + " [\x85]");

    // The page's own charset claims do not matter: the text is already decoded.
    row("meta charset of another code page", "<meta charset=\"iso-8859-2\">" + linkTo(home, "\xAF\xF3\xB3w"), followed,
        "\xAF\xF3\xB3w", home);
    row("meta charset unknown",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-nieznany\">" + linkTo(home, "\xAF\xF3\xB3w"),
        followed, "\xAF\xF3\xB3w", home);

    // noindex
    row("meta robots noindex", "<meta name=\"robots\" content=\"noindex, follow\">" + linkTo(home, "M"),
        "Link dofollow, noindex", "M", home);
    row("meta googlebot none", "<meta name=\"GoogleBot\" content=\" NONE \">" + linkTo(home, "M", " rel=nofollow"),
        "Link nofollow, noindex", "M", home);
    row("meta robots in the body", linkTo(home, "M") + "<meta name=ROBOTS content=\"NoIndex\">",
        "Link dofollow, noindex", "M", home);
    row("meta robots index", "<meta name=\"robots\" content=\"index,follow\">" + linkTo(home, "M"), followed, "M",
        home);
    row("meta for another crawler", "<meta name=\"bingbot\" content=\"noindex\">" + linkTo(home, "M"), followed, "M",
        home);
    row("meta robots noindex without a link", "<meta name=\"robots\" content=\"noindex\">", "Brak linku, noindex");
    row("meta robots noindex on a redirect",
        "<meta name=\"robots\" content=\"noarchive,noindex\">" + linkTo("/out.php?url=moja-firma.pl", "R"),
        "Link przez przekierowanie, noindex", "R", "/out.php?url=moja-firma.pl");

    const auto headerRow = [&](const char* name, const QByteArrayList& headers, const QByteArray& outcome) {
        QTest::newRow(name) << page(linkTo(home, "H")) << kAddress << kDomain << headers << outcome << QByteArray("H")
                            << home;
    };
    headerRow("header noindex", {"noindex"}, "Link dofollow, noindex");
    headerRow("header none in upper case", {"NONE"}, "Link nofollow, noindex");
    headerRow("header for googlebot", {"googlebot: noarchive, noindex"}, "Link dofollow, noindex");
    headerRow("header for every crawler", {"*: noindex"}, "Link dofollow, noindex");
    headerRow("header for another crawler", {"otherbot: noindex, nofollow"}, followed);
    headerRow("header for another crawler, then googlebot", {"otherbot: nofollow, GoogleBot: noindex"},
              "Link dofollow, noindex");
    headerRow("header with a dated directive", {"unavailable_after: 25 Jun 2010 15:00:00 PST"}, followed);
    headerRow("second header", {"noarchive", "noindex"}, "Link dofollow, noindex");
    headerRow("header nofollow without noindex", {"nofollow, noarchive"}, "Link nofollow");

    // The domain as typed, the page's address
    const auto domainRow
        = [&](const char* name, const QByteArray& domain, const QByteArray& href, const QByteArray& outcome) {
              QTest::newRow(name) << page(linkTo(href, "D")) << kAddress << domain << QByteArrayList() << outcome
                                  << (outcome == none ? QByteArray() : QByteArray("D"))
                                  << (outcome == none ? QByteArray() : href);
          };
    domainRow("Unicode domain, Unicode href", kTurtle, "http://" + kTurtle + "/", followed);
    domainRow("Unicode domain, Punycode href", kTurtle, "http://" + kTurtleAscii + "/", followed);
    domainRow("Punycode domain, Unicode href", kTurtleAscii, "http://www." + kTurtle + "/", followed);
    domainRow("Punycode domain, Punycode href in upper case", kTurtleAscii, "http://XN--W-UGA1V8H.PL/", followed);
    domainRow("upper-case Unicode domain, Unicode href", kTurtleUpper, "http://" + kTurtle + "/", followed);
    domainRow("Unicode domain, upper-case Unicode href", kTurtle, "http://" + kTurtleUpper + "/", followed);
    domainRow("Unicode domain, a look-alike", kTurtle, "http://\xBF\xF3\xB3w-2.pl/", none);
    domainRow("Unicode domain through the script, UTF-8 encoded", kTurtle,
              "/out.php?url=http%3A%2F%2F%C5%BC%C3%B3%C5%82w.pl", redirect);
    domainRow("Punycode domain through the script, Unicode form", kTurtleAscii, "/out.php?url=%C5%BB%C3%B3%C5%82w.pl",
              redirect);
    domainRow("Unicode domain through the script, Punycode form", kTurtle, "/out.php?url=xn--w-uga1v8h.pl", redirect);
    domainRow("domain typed with www", "www.moja-firma.pl", "http://moja-firma.pl/", followed);
    domainRow("domain typed as an address", " http://Moja-Firma.pl/ ", "http://moja-firma.pl/", followed);
    domainRow("empty domain", "", "http://moja-firma.pl/", none);

    QTest::newRow("relative href on an https page")
        << page(linkTo("//moja-firma.pl/", "S")) << QByteArray("https://katalog.pl/") << kDomain << QByteArrayList()
        << followed << QByteArray("S") << QByteArray("//moja-firma.pl/");
    QTest::newRow("scheme without slashes is relative on a page of that scheme")
        << page(linkTo("http:moja-firma.pl", "S")) << kAddress << kDomain << QByteArrayList() << redirect
        << QByteArray("S") << QByteArray("http:moja-firma.pl");
    QTest::newRow("scheme without slashes is a host on a page of another")
        << page(linkTo("http:moja-firma.pl", "S")) << QByteArray("https://katalog.pl/") << kDomain << QByteArrayList()
        << followed << QByteArray("S") << QByteArray("http:moja-firma.pl");
}

void TestEntryLink::judge()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, domain);
    QFETCH(QByteArrayList, headers);
    QFETCH(QByteArray, outcome);
    QFETCH(QByteArray, anchor);
    QFETCH(QByteArray, href);

    const core::EntryLinkJudgement judgement
        = core::JudgeEntryPage(view(page), {}, view(address), view(domain), headersOf(headers), {});
    QCOMPARE(bytes(core::EntryLinkOutcomeText(judgement)), outcome);
    QCOMPARE(bytes(judgement.anchorText), anchor);
    QCOMPARE(bytes(judgement.href), href);
}

void TestEntryLink::hostilePage_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("outcome");

    const QByteArray home = "<a href=\"http://moja-firma.pl/\">Moja firma</a>";
    const QByteArray other = "<a href=\"http://inny.pl/\">Inny</a>\n";
    constexpr int kMany = 100000;

    QTest::newRow("nested 100 000 deep, the link inside")
        << QByteArray("<div>").repeated(kMany) + home << QByteArray("Link dofollow");
    QTest::newRow("nested 100 000 deep, closed by as many strays")
        << home + QByteArray("<span>").repeated(kMany) + QByteArray("</b>").repeated(kMany)
        << QByteArray("Link dofollow");
    QTest::newRow("100 000 anchors nested")
        << QByteArray("<a href=x>").repeated(kMany) + home << QByteArray("Link dofollow");
    QTest::newRow("100 000 links to another site before the domain's")
        << other.repeated(kMany) + home << QByteArray("Link dofollow");
    QTest::newRow("100 000 links to the domain, nofollow")
        << QByteArray("<a href=\"http://moja-firma.pl/\" rel=nofollow>N</a>").repeated(kMany)
        << QByteArray("Link nofollow");
    QTest::newRow("NUL inside an earlier href")
        << QByteArray("<a href=\"http://moja\0-firma.pl/\">X</a>", 38) + home << QByteArray("Link dofollow");
    QTest::newRow("NUL bytes everywhere")
        << QByteArray(1 << 20, '\0') + home + QByteArray(1000, '\0') << QByteArray("Link dofollow");
    QTest::newRow("8 MiB of ampersands after the link")
        << home + QByteArray(8 << 20, '&') << QByteArray("Link dofollow");
    QTest::newRow("8 MiB of tags") << QByteArray("<p>").repeated((7 << 20) / 3) + home << QByteArray("Link dofollow");
    QTest::newRow("href of nearly 8 MiB")
        << "<a href=\"http://moja-firma.pl/" + QByteArray((8 << 20) - 100, 'q') + "\">L</a>"
        << QByteArray("Link dofollow");
    QTest::newRow("unterminated attribute")
        << "<a href=\"http://moja-firma.pl/ rel=nofollow>X</a>" + other << QByteArray("Link dofollow");
    QTest::newRow("unterminated comment") << "<!-- " + home << QByteArray("Brak linku");
    QTest::newRow("link past the judged length")
        << QByteArray(int(core::kLongestJudgedPage), ' ') + home << QByteArray("Brak linku");
    QTest::newRow("every byte") << [] {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all += char(i);
        return all.repeated(1000) + "<a href=\"http://moja-firma.pl/\">X</a>";
    }() << QByteArray("Link dofollow");
}

void TestEntryLink::hostilePage()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, outcome);

    const core::EntryLinkJudgement judgement
        = core::JudgeEntryPage(view(page), {}, view(kAddress), view(kDomain), {}, {});
    QCOMPARE(bytes(core::EntryLinkOutcomeText(judgement)), outcome);
    QVERIFY(judgement.anchorText.size() <= core::kLongestAnchorText);
    QVERIFY(judgement.href.size() <= core::kLongestKeptLink + 6);
}

QTEST_APPLESS_MAIN(TestEntryLink)
#include "TestEntryLink.moc"
