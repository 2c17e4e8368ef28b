/*
 * Runs HTML pages through core::JudgeEntryPage and compares the outcome words, anchor text and
 * href it reports for one domain. The judge and browserReading tables pair small pages with exact
 * results; the second one also supplies a content type and Link headers. hostilePage feeds huge or
 * malformed pages and checks the outcome and the length limits, while characterReferences calls
 * DecodeCharacterReferences directly. Small helpers build the markup and convert between
 * QByteArray and the standard string types. Expected anchors are Windows-1250 bytes, whatever
 * encoding the page came in.
 */
#include "core/EntryLink.h"
#include "core/EntryLinkOutcome.h"
#include "core/HtmlTokenizer.h"
#include "core/Verdict.h"

#include <QtTest>

#include <string>
#include <vector>

namespace {

// The view owns nothing, so the QByteArray must outlive its use. Passing the size keeps NUL bytes
// inside a page, which a plain char pointer would end at.
std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

// The length is passed here too, so a NUL in a result would show up in the comparison instead of
// cutting it short.
QByteArray bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// Copies each value into a string of its own, so the result doesn't depend on the list it was
// built from.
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
// All three letters before the "w" are outside ASCII, so matching this spelling with kTurtle needs
// case folding that knows the code page.
const QByteArray kTurtleUpper = "\xAF\xD3\xA3W.PL";
const QByteArray kTurtleAscii = "xn--w-uga1v8h.pl";

// The head is closed before the body text starts, so each meta, base or canonical that a row
// passes through here stands in the body and must be honoured there.
QByteArray page(const QByteArray& body)
{
    return "<html><head><title>Wpis</title></head><body>" + body + "</body></html>";
}

// The parts are pasted in unescaped. extra must therefore start with a space, and a double quote
// in href would end the attribute early.
QByteArray linkTo(const QByteArray& href, const QByteArray& text, const QByteArray& extra = {})
{
    return "<a href=\"" + href + "\"" + extra + ">" + text + "</a>";
}

// The outcome's words, its suffixes included.
QByteArray outcomeText(const core::EntryLinkJudgement& judgement)
{
    return bytes(core::EntryLinkOutcomeText(core::OutcomeOfJudgement(judgement)));
}

// ASCII text in UTF-16LE.
QByteArray utf16le(const QByteArray& ascii)
{
    // The low byte comes first, so "M" becomes 4D 00. No byte order mark is written; a row that
    // needs one puts it in front.
    QByteArray out;
    for (const char c : ascii)
        out += QByteArray(1, c) + QByteArray(1, '\0');
    return out;
}

} // namespace

// The slots share no state. Each works on the constants above and on its own table row, so rows
// can be added, moved or run alone.
class TestEntryLink : public QObject {
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void browserReading_data();
    void browserReading();
    void characterReferences_data();
    void characterReferences();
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
    // Rows built here send no robots header. Leaving out anchor and href means both are expected
    // empty, which fits a page where no link is found.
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
    // A subdomain at any depth belongs to the domain, as this row and the next one show. What
    // precedes the domain must end in a dot, which is why "nie-moja-firma.pl" further down is
    // refused.
    row("www subdomain", linkTo("http://www.moja-firma.pl", "W"), followed, "W", "http://www.moja-firma.pl");
    row("deeper subdomain", linkTo("https://sklep.pl.moja-firma.pl/", "S"), followed, "S",
        "https://sklep.pl.moja-firma.pl/");
    row("port", linkTo("http://moja-firma.pl:8080/x", "P"), followed, "P", "http://moja-firma.pl:8080/x");
    row("upper-case scheme and host", linkTo("HTTP://WWW.MOJA-FIRMA.PL/", "U"), followed, "U",
        "HTTP://WWW.MOJA-FIRMA.PL/");
    // The missing scheme is taken from the page's address, here http.
    row("scheme-relative", linkTo("//moja-firma.pl/", "R"), followed, "R", "//moja-firma.pl/");
    row("user name before the host", linkTo("http://ktos@moja-firma.pl/", "K"), followed, "K",
        "http://ktos@moja-firma.pl/");
    row("host with a final dot", linkTo("http://moja-firma.pl./", "D"), followed, "D", "http://moja-firma.pl./");
    // The host is percent-decoded for matching only: %2D is read as "-", yet the reported href
    // keeps the spelling of the page.
    row("percent-encoded host", linkTo("http://moja%2Dfirma.pl/", "E"), followed, "E", "http://moja%2Dfirma.pl/");
    // Surrounding blanks and line breaks are gone from the reported href as well, not just ignored
    // in matching.
    row("blanks around the href", linkTo("  http://moja-firma.pl/ \n", "B"), followed, "B", "http://moja-firma.pl/");
    row("upper-case tags", "<A HREF=\"http://moja-firma.pl/\">T</A>", followed, "T", home);
    row("unquoted attributes", "<a href=http://moja-firma.pl/ rel=nofollow>N</a>", "Link nofollow", "N", home);
    // Character references are decoded before the href is reported, so &amp; comes back as a
    // single "&".
    row("entities in the href", linkTo("http://moja-firma.pl/?a=1&amp;b=2", "A"), followed, "A",
        "http://moja-firma.pl/?a=1&b=2");
    // An area has no content of its own, so its alt text serves as the anchor text.
    row("image map area",
        "<map name=m><area shape=rect coords=0,0,1,1 href=\"http://moja-firma.pl/\" alt=\"Mapa\">"
        "</map>",
        followed, "Mapa", home);

    // What does not
    row("look-alike with a prefix", linkTo("http://nie-moja-firma.pl/", "X"), none);
    // The domain must end the host name. Here the host goes on with ".obcy.com" and belongs to
    // another site.
    row("look-alike with a suffix", linkTo("http://moja-firma.pl.obcy.com/", "X"), none);
    row("domain in another host's path", linkTo("http://obcy.com/moja-firma.pl", "X"), none);
    // The domain appears in the href, but the scheme is neither http nor https. The data, mailto
    // and ftp rows below are refused for the same reason.
    row("javascript href", linkTo("javascript:location='http://moja-firma.pl/'", "X"), none);
    row("data href", linkTo("data:text/html,&lt;a href=http://moja-firma.pl/&gt;", "X"), none);
    row("mailto href", linkTo("mailto:biuro@moja-firma.pl", "X"), none);
    row("ftp href", linkTo("ftp://moja-firma.pl/", "X"), none);
    // Script content is text to an HTML parser, so a tag written inside a string there opens no
    // element.
    row("link inside a script", "<script>document.write('<a href=\"http://moja-firma.pl/\">X</a>')</script>", none);
    row("link inside a comment", "<!-- <a href=\"http://moja-firma.pl/\">X</a> -->", none);
    row("anchor without href", "<a name=\"http://moja-firma.pl/\">X</a>", none);

    // rel
    row("rel nofollow", linkTo(home, "N", " rel=\"nofollow\""), "Link nofollow", "N", home);
    row("rel UGC in upper case", linkTo(home, "U", " rel=\"UGC\""), "Link ugc", "U", home);
    // With several forbidding tokens, the first in written order names the outcome: Sponsored
    // precedes nofollow here. Case doesn't matter, and a TAB or a double blank separates tokens
    // like a single blank.
    row("rel sponsored among others", linkTo(home, "S", " rel=\"noopener  Sponsored\tnofollow\""), "Link sponsored",
        "S", home);
    row("rel nofollow before ugc", linkTo(home, "N", " rel=\"external NoFollow ugc\""), "Link nofollow", "N", home);
    // Tokens are compared whole, so "nofollower" is not taken for "nofollow".
    row("rel without a forbidding token", linkTo(home, "F", " rel=\"noopener noreferrer nofollower\""), followed, "F",
        home);

    // The best link counts
    row("followed beats an earlier nofollow",
        linkTo(home, "Pierwszy", " rel=nofollow") + linkTo("http://www.moja-firma.pl/", "Drugi"), followed, "Drugi",
        "http://www.moja-firma.pl/");
    // Links of equal rank don't replace each other; the earliest supplies the anchor and href.
    // Only a better one, as in the row before, takes over.
    row("the first of two followed links", linkTo(home, "Pierwszy") + linkTo("http://www.moja-firma.pl/", "Drugi"),
        followed, "Pierwszy", home);
    // A direct link outranks one through a script even when its rel forbids following. The order
    // so far is followed, then nofollow, ugc or sponsored, then redirect.
    row("nofollow beats an earlier redirect",
        linkTo("/out.php?url=moja-firma.pl", "Przez") + linkTo(home, "Wprost", " rel=ugc"), "Link ugc", "Wprost", home);
    row("the first of two nofollow links",
        linkTo(home, "Pierwszy", " rel=sponsored") + linkTo(home, "Drugi", " rel=nofollow"), "Link sponsored",
        "Pierwszy", home);

    // Through the directory's script
    row("redirect, percent-encoded", linkTo("/out.php?url=http%3A%2F%2Fwww.moja-firma.pl%2F", "Przez"), redirect,
        "Przez", "/out.php?url=http%3A%2F%2Fwww.moja-firma.pl%2F");
    row("redirect, plain domain", linkTo("go.php?u=moja-firma.pl", "G"), redirect, "G", "go.php?u=moja-firma.pl");
    // One round of decoding turns %253A into %3A and a second turns that into ":". The domain can
    // be told apart from the text before it only after both rounds.
    row("redirect, encoded twice", linkTo("out.php?url=http%253A%252F%252Fmoja-firma.pl", "G"), redirect, "G",
        "out.php?url=http%253A%252F%252Fmoja-firma.pl");
    // The domain may stand in the path as well as in the query of the directory's own address.
    row("redirect in the path", linkTo("/przejdz/moja-firma.pl", "P"), redirect, "P", "/przejdz/moja-firma.pl");
    row("redirect, absolute to the directory's www host", linkTo("http://WWW.katalog.pl/go.php?u=MOJA-FIRMA.PL", "G"),
        redirect, "G", "http://WWW.katalog.pl/go.php?u=MOJA-FIRMA.PL");
    // Port 80 is the default for http, so writing it out changes nothing.
    row("redirect, absolute on the directory's port written",
        linkTo("http://katalog.pl:80/go.php?u=moja-firma.pl", "G"), redirect, "G",
        "http://katalog.pl:80/go.php?u=moja-firma.pl");
    // The scheme may differ from the page's as long as each side uses its default port. The final
    // dot of the host is ignored too.
    row("redirect over https on its own port", linkTo("https://katalog.pl./go.php?u=moja-firma.pl", "G"), redirect, "G",
        "https://katalog.pl./go.php?u=moja-firma.pl");
    // Another port is another site: the entry page's requests would not go there.
    row("script on another port", linkTo("http://katalog.pl:8080/go.php?u=moja-firma.pl", "X"), none);
    // "8o" ends in a letter, so it is no port number and the address can't be used.
    row("script on a port that is none", linkTo("http://katalog.pl:8o/go.php?u=moja-firma.pl", "X"), none);
    // Everything before the "@" is a user name; the host is obcy.com, which is not the directory.
    row("script behind a user name", linkTo("http://katalog.pl@obcy.com/go.php?u=moja-firma.pl", "X"), none);
    row("redirect naming a look-alike", linkTo("/out.php?url=http%3A%2F%2Fnie-moja-firma.pl%2F", "X"), none);
    // The match needs a boundary on both sides. After "moja-firma.pl" comes ".obcy.com", so a
    // longer host is named; ".html" in the next row rules out a match in the same way.
    row("redirect naming a longer host", linkTo("/out.php?url=moja-firma.pl.obcy.com", "X"), none);
    row("redirect naming a file", linkTo("/wpisy/moja-firma.pl.html", "X"), none);
    // A browser keeps the fragment to itself, so the script would never learn this domain.
    row("redirect naming the domain in the fragment", linkTo("/out.php#moja-firma.pl", "X"), none);
    row("another host's script", linkTo("http://obcy.com/out.php?url=moja-firma.pl", "X"), none);
    // An area counts when it points straight to the domain, as in the image map row, but not when
    // it goes through a script.
    row("an area to the script", "<map><area href=\"/out.php?url=moja-firma.pl\" alt=X></map>", none);

    // Anchor text
    row("image alt", linkTo(home, "<img src=\"logo.png\" alt=\" Moja  firma \">"), followed, "Moja firma", home);
    // Alt text is a fallback: visible text wins even when the image comes first.
    row("text before alt", linkTo(home, "<img src=\"logo.png\" alt=\"Logo\"> Moja firma"), followed, "Moja firma",
        home);
    // An empty alt is passed over, and the search goes on to the next image.
    row("first image with an alt", linkTo(home, "<img src=a.png alt=\"\"><img src=b.png alt=\"Drugi\">"), followed,
        "Drugi", home);
    // No-break spaces, named or numeric, fold together with blanks, TABs and line breaks. The br
    // also counts as a space, so the text and the "o.o." after it don't run together.
    row("whitespace collapsed", linkTo(home, "\r\n  Moja \t<b>firma</b>&nbsp; sp.&#160;z\n<br>o.o.  "), followed,
        "Moja firma sp. z o.o.", home);
    row("line break between words", linkTo(home, "Moja<br>firma"), followed, "Moja firma", home);
    row("text after the link does not count", linkTo(home, "Moja") + " firma", followed, "Moja", home);
    row("script inside the link does not count", linkTo(home, "Moja<script>var x = 1;</script> firma"), followed,
        "Moja firma", home);
    // The raw bytes and the references must meet in one code page: &#x17B; gives \xAF, &oacute;
    // gives \xF3 and &#322; gives \xB3, so both words come out the same.
    row("Polish letters", linkTo(home, "\xAF\xF3\xB3w &#x17B;&oacute;&#322;w"), followed, "\xAF\xF3\xB3w \xAF\xF3\xB3w",
        home);
    // U+4E2D has no byte in Windows-1250, so the anchor shows "?" in its place.
    row("a letter the code page lacks", linkTo(home, "A&#x4E2D;B"), followed, "A?B", home);
    // Control characters show nothing; none reaches the text.
    row("control characters",
        linkTo(home, "A&#1;B\x01"
                     "C\x7F"),
        followed, "ABC", home);
    row("200 characters kept", linkTo(home, QByteArray(200, 'x')), followed, QByteArray(200, 'x'), home);
    // Whitespace is collapsed before the cut. 150 x, one space and 49 y make exactly 200; cutting
    // first would leave room for only 48 y.
    row("longer text cut to 200", linkTo(home, QByteArray(150, 'x') + "  " + QByteArray(150, 'y')), followed,
        QByteArray(150, 'x') + " " + QByteArray(49, 'y'), home);
    const int kept = int(core::kLongestKeptLink);
    row("long href cut as links are", linkTo("http://moja-firma.pl/" + QByteArray(kept, 'q'), "L"), followed, "L",
        "http://moja-firma.pl/" + QByteArray(kept - 21, 'q') + " [\x85]");

    // The page's own charset claims do not matter: the text is already decoded.
    row("meta charset of another code page", "<meta charset=\"iso-8859-2\">" + linkTo(home, "\xAF\xF3\xB3w"), followed,
        "\xAF\xF3\xB3w", home);
    // These three letters have the same bytes in ISO-8859-2 and Windows-1250, so they can't tell
    // the two apart. The charset rows of browserReading use a letter whose byte differs.
    row("meta charset unknown",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-nieznany\">" + linkTo(home, "\xAF\xF3\xB3w"),
        followed, "\xAF\xF3\xB3w", home);

    // noindex
    row("meta robots noindex", "<meta name=\"robots\" content=\"noindex, follow\">" + linkTo(home, "M"),
        "Link dofollow, noindex", "M", home);
    // Name and content are compared without case, and blanks around the value are dropped. "none"
    // stands for noindex and nofollow together.
    row("meta googlebot none", "<meta name=\"GoogleBot\" content=\" NONE \">" + linkTo(home, "M", " rel=nofollow"),
        "Link nofollow, noindex", "M", home);
    // The meta comes after the link, so the suffix can be settled only once the rest of the page
    // has been read.
    row("meta robots in the body", linkTo(home, "M") + "<meta name=ROBOTS content=\"NoIndex\">",
        "Link dofollow, noindex", "M", home);
    row("meta robots index", "<meta name=\"robots\" content=\"index,follow\">" + linkTo(home, "M"), followed, "M",
        home);
    row("meta for another crawler", "<meta name=\"bingbot\" content=\"noindex\">" + linkTo(home, "M"), followed, "M",
        home);
    // The noindex suffix describes the page rather than the link, so it is added even when no link
    // is found.
    row("meta robots noindex without a link", "<meta name=\"robots\" content=\"noindex\">", "Brak linku, noindex");
    row("meta robots noindex on a redirect",
        "<meta name=\"robots\" content=\"noarchive,noindex\">" + linkTo("/out.php?url=moja-firma.pl", "R"),
        "Link przez przekierowanie, noindex", "R", "/out.php?url=moja-firma.pl");

    // The page is the same in each of these rows, one followed link, so a change in the outcome
    // comes from the headers alone.
    const auto headerRow = [&](const char* name, const QByteArrayList& headers, const QByteArray& outcome) {
        QTest::newRow(name) << page(linkTo(home, "H")) << kAddress << kDomain << headers << outcome << QByteArray("H")
                            << home;
    };
    headerRow("header noindex", {"noindex"}, "Link dofollow, noindex");
    headerRow("header none in upper case", {"NONE"}, "Link nofollow, noindex");
    headerRow("header for googlebot", {"googlebot: noarchive, noindex"}, "Link dofollow, noindex");
    headerRow("header for every crawler", {"*: noindex"}, "Link dofollow, noindex");
    // A crawler's name covers the directives after it as well: nofollow here still belongs to
    // otherbot and is ignored.
    headerRow("header for another crawler", {"otherbot: noindex, nofollow"}, followed);
    // The next crawler name ends the reach of the one before. nofollow is skipped for otherbot,
    // while noindex applies to googlebot.
    headerRow("header for another crawler, then googlebot", {"otherbot: nofollow, GoogleBot: noindex"},
              "Link dofollow, noindex");
    // This directive contains colons of its own, in its name part and in the time, and must not be
    // mistaken for a rule that changes the outcome.
    headerRow("header with a dated directive", {"unavailable_after: 25 Jun 2010 15:00:00 PST"}, followed);
    // Several headers add up, so a harmless first one doesn't hide the second.
    headerRow("second header", {"noarchive", "noindex"}, "Link dofollow, noindex");
    // A page-wide nofollow changes the outcome itself, whereas noindex only adds a suffix.
    headerRow("header nofollow without noindex", {"nofollow, noarchive"}, "Link nofollow");

    // The domain as typed, the page's address
    const auto domainRow
        = [&](const char* name, const QByteArray& domain, const QByteArray& href, const QByteArray& outcome) {
              // The href is expected back just as the page spells it, whether Unicode or Punycode:
              // both spellings are brought to one form for comparison, not for the report.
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
    // The script's parameter carries UTF-8, %C5%BC%C3%B3%C5%82 for the first three letters, while
    // the domain was typed in Windows-1250. They match only after both are converted.
    domainRow("Unicode domain through the script, UTF-8 encoded", kTurtle,
              "/out.php?url=http%3A%2F%2F%C5%BC%C3%B3%C5%82w.pl", redirect);
    domainRow("Punycode domain through the script, Unicode form", kTurtleAscii, "/out.php?url=%C5%BB%C3%B3%C5%82w.pl",
              redirect);
    domainRow("Unicode domain through the script, Punycode form", kTurtle, "/out.php?url=xn--w-uga1v8h.pl", redirect);
    domainRow("domain typed with www", "www.moja-firma.pl", "http://moja-firma.pl/", followed);
    // Blanks, scheme, final slash and letter case are all removed from what was typed, leaving
    // moja-firma.pl.
    domainRow("domain typed as an address", " http://Moja-Firma.pl/ ", "http://moja-firma.pl/", followed);
    // An empty domain matches nothing. A plain suffix test would accept any host here.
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
    // From here on the local page hides the helper function of that name.
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, domain);
    QFETCH(QByteArrayList, headers);
    QFETCH(QByteArray, outcome);
    QFETCH(QByteArray, anchor);
    QFETCH(QByteArray, href);

    // The empty second argument means no content type was sent, and the empty last one means no
    // Link headers. Robots headers go in between, so the two header lists must not be swapped.
    const core::EntryLinkJudgement judgement
        = core::JudgeEntryPage(view(page), {}, view(address), view(domain), headersOf(headers), {});
    QCOMPARE(outcomeText(judgement), outcome);
    QCOMPARE(bytes(judgement.anchorText), anchor);
    QCOMPARE(bytes(judgement.href), href);
}

void TestEntryLink::browserReading_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArrayList>("robotsTags");
    QTest::addColumn<QByteArrayList>("links");
    QTest::addColumn<QByteArray>("outcome");
    QTest::addColumn<QByteArray>("anchor");
    QTest::addColumn<QByteArray>("href");

    const QByteArray home = "http://moja-firma.pl/";
    const QByteArray link = linkTo(home, "M");
    const QByteArray followed = "Link dofollow";
    const QByteArray nofollow = "Link nofollow";
    const QByteArray hidden = "Link ukryty";
    const QByteArray none = "Brak linku";
    const QByteArray other = "Link dofollow, inny adres kanoniczny";
    // A page and its outcome; its one link, when it has one, is "M" to home.
    const auto row = [&](const char* name, const QByteArray& body, const QByteArray& outcome,
                         const QByteArrayList& robotsTags = {}, const QByteArrayList& links = {}) {
        // Tests the start of the text, since a page without a link can still carry suffixes, as in
        // "Brak linku, inny adres kanoniczny".
        const bool linked = !outcome.startsWith("Brak");
        QTest::newRow(name) << page(body) << QByteArray() << robotsTags << links << outcome
                            << (linked ? QByteArray("M") : QByteArray()) << (linked ? home : QByteArray());
    };
    const auto meta = [](const QByteArray& name, const QByteArray& content) {
        return "<meta name=\"" + name + "\" content=\"" + content + "\">";
    };

    // Page-wide robots rules
    row("meta robots nofollow", meta("robots", "nofollow") + link, nofollow);
    row("meta googlebot, commas, upper case", meta("googlebot", "NOINDEX,NOFOLLOW") + link, "Link nofollow, noindex");
    row("meta robots none", meta("robots", "none") + link, "Link nofollow, noindex");
    // Blanks alone separate the directives as well as commas do.
    row("meta robots, blanks only", meta("robots", "noindex  nofollow") + link, "Link nofollow, noindex");
    // The rule stands after the link and still applies to it, so a link can't be given its final
    // outcome at the moment it is read.
    row("meta robots nofollow after the link", link + meta("robots", "nofollow"), nofollow);
    row("meta for another crawler", meta("bingbot", "nofollow, noindex") + link, followed);
    row("header nofollow", link, nofollow, {"nofollow"});
    row("header googlebot: nofollow", link, nofollow, {"googlebot: nofollow"});
    row("header for another crawler", link, followed, {"otherbot: noindex, nofollow"});
    // The page-wide rule affects only links that would be followed. One with its own forbidding
    // token keeps that token's name.
    row("page nofollow leaves a link's own rel", meta("robots", "nofollow") + linkTo(home, "M", " rel=ugc"),
        "Link ugc");
    QTest::newRow("page nofollow leaves a redirect a redirect")
        << page(meta("robots", "nofollow") + linkTo("/out.php?url=moja-firma.pl", "M")) << QByteArray()
        << QByteArrayList() << QByteArrayList() << QByteArray("Link przez przekierowanie") << QByteArray("M")
        << QByteArray("/out.php?url=moja-firma.pl");

    // <base href>
    QTest::newRow("base to the domain, relative link")
        << page("<base href=\"http://moja-firma.pl/\">" + linkTo("index.html", "M")) << QByteArray() << QByteArrayList()
        << QByteArrayList() << followed << QByteArray("M") << QByteArray("index.html");
    // The base governs links that come before it too. "index.html" must therefore be kept
    // unresolved until the base is known.
    QTest::newRow("base after the link") << page(linkTo("index.html", "M") + "<base href=\"http://moja-firma.pl/\">")
                                         << QByteArray() << QByteArrayList() << QByteArrayList() << followed
                                         << QByteArray("M") << QByteArray("index.html");
    // A base without href doesn't use up the place of the first base. The next one counts, and its
    // missing scheme comes from the page's address.
    QTest::newRow("base without href, then one with")
        << page("<base target=_blank><base href=\"//moja-firma.pl/\">" + linkTo("index.html", "M")) << QByteArray()
        << QByteArrayList() << QByteArrayList() << followed << QByteArray("M") << QByteArray("index.html");
    // The link now leads to inny.pl/out.php, and a script on another host is no redirect of this
    // directory.
    row("base off the directory, relative script link",
        "<base href=\"http://inny.pl/\">" + linkTo("out.php?url=moja-firma.pl", "X"), none);
    row("only the first base counts",
        "<base href=\"/katalog/\"><base href=\"http://moja-firma.pl/\">" + linkTo("index.html", "X"), none);
    row("javascript base", "<base href=\"javascript:void(0)\">" + linkTo("out.php?url=moja-firma.pl", "X"), none);
    row("base leaves absolute links", "<base href=\"http://inny.pl/\">" + link, followed);
    QTest::newRow("base on the directory's www host")
        << page("<base href=\"http://www.katalog.pl/\">" + linkTo("out.php?url=moja-firma.pl", "M")) << QByteArray()
        << QByteArrayList() << QByteArrayList() << QByteArray("Link przez przekierowanie") << QByteArray("M")
        << QByteArray("out.php?url=moja-firma.pl");
    // The base carries port 8080 over to the relative link, which then falls under the rule that
    // another port is another site.
    row("base on the directory's other port",
        "<base href=\"http://www.katalog.pl:8080/\">" + linkTo("out.php?url=moja-firma.pl", "X"), none);

    // rel tokens
    row("rel nofollow with a comma", linkTo(home, "M", " rel=\"nofollow,noopener\""), nofollow);
    // A comma separates rel tokens here just as a blank does.
    row("rel ugc after a comma and a blank", linkTo(home, "M", " rel=\"noopener, ugc\""), "Link ugc");

    // Text, not markup
    for (const char* element :
         {"template", "textarea", "title", "script", "style", "xmp", "iframe", "noembed", "noframes"}) {
        // Except for the template, whose content is parsed but stays inert, the content of these
        // elements is plain text to an HTML parser. Either way the markup inside gives no link.
        const QByteArray tag = element;
        QTest::newRow(("link inside " + tag).constData())
            << page("<" + tag + ">" + link + "</" + tag + ">") << QByteArray() << QByteArrayList() << QByteArrayList()
            << none << QByteArray() << QByteArray();
    }
    row("link after a textarea", "<textarea></textarea>" + link, followed);
    // The inner <a> is text and opens nothing. The end tag is recognised in upper case and despite
    // its attribute, so the link that follows is real.
    row("link after a textarea's end tag with attributes", "<textarea><a></TEXTAREA foo=bar>" + link, followed);
    // plaintext can't be closed: everything up to the end of the page is text.
    row("link inside plaintext", "<plaintext>" + link, none);
    // Outside svg and math this opens a bogus comment that ends at the first ">", the one closing
    // the link's start tag. What remains is "M" and a stray end tag.
    row("link inside CDATA", "<![CDATA[" + link + "]]>", none);
    // Inside svg it is a real CDATA section, so the whole link is text up to "]]>".
    row("link inside CDATA in svg", "<svg><![CDATA[" + link + "]]></svg>", none);
    row("link inside a comment closed by --!>", "<!-- " + link + " --!>", none);
    // This is a complete, empty comment. Waiting for a later "-->" would swallow the link.
    row("link after <!-->", "<!-->" + link, followed);
    row("<!--> does not hide a meta robots", "<!-->" + meta("robots", "noindex") + link, "Link dofollow, noindex");
    row("<!---> does not hide a meta robots", "<!--->" + meta("robots", "noindex") + link, "Link dofollow, noindex");
    // After "<!--" a nested <script> makes the first </script> close only the inner level. The
    // link is thus still script text, and the last end tag closes the element.
    row("link inside a script's escaped script", "<script><!--<script></script>" + link + "--></script>", none);
    // The string never contains a full end tag, so the script runs on to the real one.
    row("link after a script that writes an end tag", "<script>var s = '</scr' + 'ipt>';</script>" + link, followed);
    // The same tag name gives text in HTML but an ordinary element in svg, so the tokenizer has to
    // know which of the two it is in.
    row("link inside svg title is markup", "<svg><title>" + link + "</title></svg>", followed);

    // Hidden links
    row("link inside noscript", "<noscript>" + link + "</noscript>", hidden);
    row("hidden ancestor", "<div hidden><p>" + link + "</p></div>", hidden);
    // The link's own style counts too. Property names are compared without case, and blanks around
    // the colon are ignored.
    row("display:none on the link", linkTo(home, "M", " style=\"color: red; DISPLAY : none\""), hidden);
    row("visibility:hidden !important on an ancestor",
        "<span style=\"visibility:hidden !important\">" + link + "</span>", hidden);
    row("display:none hidden in a comment", "<div style=\"display:/**/none\">" + link + "</div>", hidden);
    // The last declaration of a property wins, as in CSS.
    row("display:none overridden", "<div style=\"display:none; display:block\">" + link + "</div>", followed);
    row("link after the hidden element", "<div hidden></div>" + link, followed);
    // A div start tag closes an open paragraph, so the link stands beside the hidden element
    // rather than in it.
    row("hidden paragraph closed by a div", "<p hidden>Tekst<div>" + link + "</div>", followed);
    // HTML parsing moves content that isn't allowed directly in a table to a place before it, and
    // the link is visible there.
    row("hidden table, link fostered out of it", "<table style=\"display:none\">" + link + "</table>", followed);
    // page() has already opened a body. The attributes of a second body tag are added to the
    // existing one, which hides everything in it.
    row("hidden body", "<body hidden>" + link, hidden);
    // Being hidden takes precedence over being a redirect, but the anchor and href are still
    // reported.
    QTest::newRow("hidden redirect") << page("<div hidden>" + linkTo("/out.php?url=moja-firma.pl", "M") + "</div>")
                                     << QByteArray() << QByteArrayList() << QByteArrayList() << hidden
                                     << QByteArray("M") << QByteArray("/out.php?url=moja-firma.pl");
    row("visible link beats a hidden one", "<noscript>" + linkTo(home, "N") + "</noscript>" + link, followed);
    // Visibility is weighed before rel: a link that can be seen but not followed beats one that
    // could be followed but is hidden.
    row("visible nofollow beats a hidden followed one",
        "<div hidden>" + linkTo(home, "H") + "</div>" + linkTo(home, "M", " rel=nofollow"), nofollow);
    row("hidden text inside a visible link is no anchor text", linkTo(home, "M<span hidden> ukryty</span>"), followed);
    // Anchors can't nest. The second start tag ends the first link, so its text is "M" alone and
    // not part of "Inny M".
    row("a link inside an open link closes it", "<a href=\"http://inny.pl/\">Inny " + link, followed);

    // Canonical
    const auto canonical = [](const QByteArray& href) { return "<link rel=\"canonical\" href=\"" + href + "\">"; };
    row("canonical of the page itself", canonical("http://katalog.pl/wpis/123") + link, followed);
    // Case of scheme and host, the default port and the fragment make no difference when addresses
    // are compared.
    row("canonical in another spelling", canonical("HTTP://Katalog.PL:80/wpis/123#opis") + link, followed);
    // "123" resolved against /wpis/123 replaces the last path segment and gives the page's own
    // address.
    row("relative canonical of the page itself", canonical("123") + link, followed);
    row("canonical of another page", canonical("/wpis/124") + link, other);
    // The query is part of the address, so this names another page.
    row("canonical with a query", canonical("http://katalog.pl/wpis/123?s=1") + link, other);
    row("canonical on another port", canonical("http://katalog.pl:8080/wpis/123") + link, other);
    row("canonical among rel tokens", "<link rel=\"alternate canonical\" href=\"/inny\">" + link, other);
    row("canonical resolved against the base", "<base href=\"http://katalog.pl/inne/\">" + canonical("123") + link,
        other);
    row("canonical inside a template", "<template>" + canonical("/inny") + "</template>" + link, followed);
    // Both suffixes can appear, noindex first.
    row("canonical and noindex", meta("robots", "noindex") + canonical("/inny") + link,
        "Link dofollow, noindex, inny adres kanoniczny");
    row("canonical on a page without a link", canonical("/inny"), "Brak linku, inny adres kanoniczny");
    row("Link header, another page", link, other, {}, {"<http://katalog.pl/inny>; rel=\"canonical\""});
    row("Link header, the page itself", link, followed, {}, {"<http://katalog.pl/wpis/123>; rel=canonical"});
    // One header may list several links separated by commas; the rel of each decides, not its
    // position.
    row("Link header, canonical second", link, other, {},
        {"<http://katalog.pl/style.css>; rel=preload, </wpis/9>; rel=\"canonical\""});
    row("Link header of another rel", link, followed, {}, {"</inny>; rel=\"alternate\""});

    // Charsets: only the labels browsers know
    const auto charsetRow = [&](const char* name, const QByteArray& body, const QByteArray& contentType,
                                const QByteArray& outcome, const QByteArray& anchor) {
        // The body isn't wrapped by page(), because the row's encoding has to cover the complete
        // input.
        const bool linked = !outcome.startsWith("Brak");
        QTest::newRow(name) << body << contentType << QByteArrayList() << QByteArrayList() << outcome << anchor
                            << (linked ? home : QByteArray());
    };
    charsetRow("EBCDIC is not decoded",
               "\x4C\x81\x40\x88\x99\x85\x86\x7E\x7F\x88\xA3\xA3\x97\x7A\x61\x61\x94\x96\x91\x81\x60\x86\x89\x99"
               "\x94\x81\x4B\x97\x93\x61\x7F\x6E\xE7\x4C\x61\x81\x6E",
               "text/html; charset=IBM037", none, {});
    // Each character is followed by three NULs. Undecoded, "<" is followed by a NUL instead of a
    // letter, so no tag opens.
    charsetRow("UTF-32 is not decoded",
               [] {
                   QByteArray out;
                   for (const char c : linkTo("http://moja-firma.pl/", "M"))
                       out += QByteArray(1, c) + QByteArray(3, '\0');
                   return out;
               }(),
               "text/html; charset=UTF-32", none, {});
    // No content type is given; the bytes FF FE alone identify the encoding.
    charsetRow("UTF-16 with its byte order mark", "\xFF\xFE" + utf16le(link), {}, followed, "M");
    charsetRow("UTF-16LE named by the header", utf16le(link), "text/html; charset=utf-16le", followed, "M");
    // The last letter is \xA1 in ISO-8859-2 and \xA5 in Windows-1250, which shows that the text
    // really was converted. Quotes around the label are accepted.
    charsetRow("ISO-8859-2 by the header", linkTo(home, "\xAF\xF3\xB3w \xA1"), "text/html; charset=\"ISO-8859-2\"",
               followed, "\xAF\xF3\xB3w \xA5");
    charsetRow("UTF-8 by the header", linkTo(home, "\xC5\xBB\xC3\xB3\xC5\x82w"), "text/html;charset=utf-8", followed,
               "\xAF\xF3\xB3w");
    charsetRow("meta charset", "<meta charset=\"iso-8859-2\">" + linkTo(home, "\xA1"), {}, followed, "\xA5");
    charsetRow("meta http-equiv",
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">" + linkTo(home, "\xA5"),
               {}, followed, "\xA5");
    // Read by the meta, \xA5 would be another letter and come out as \xBC. It stays \xA5 because
    // the header has the last word.
    charsetRow("the header before the meta", "<meta charset=\"iso-8859-2\">" + linkTo(home, "\xA5"),
               "text/html; charset=windows-1250", followed, "\xA5");
    // An unknown label is ignored rather than fatal. The two bytes are then recognised as UTF-8
    // and give one letter.
    charsetRow("unknown label, UTF-8 bytes", linkTo(home, "\xC5\xBB"), "text/html; charset=x-nieznany", followed,
               "\xAF");
    // Browsers map this label to the replacement encoding, which yields no page text at all, so
    // there is no link to find.
    charsetRow("replacement encoding", link, "text/html; charset=iso-2022-kr", none, {});
    // Browsers treat latin1 as Windows-1252, where \x80 is the euro sign. Windows-1250 has that
    // sign at the same byte.
    charsetRow("Windows-1252 for latin1", linkTo(home, "\x80"), "text/html; charset=latin1", followed, "\x80");

    // Character references that decode to what matters
    QTest::newRow("NUL reference in the href, kept as U+FFFD")
        << page(linkTo("http://moja-firma.pl/&#0;", "M")) << QByteArray() << QByteArrayList() << QByteArrayList()
        << followed << QByteArray("M") << QByteArray("http://moja-firma.pl/?");
    // References are decoded before the scheme is looked at: &#106; is "j", and the href becomes a
    // javascript address.
    row("reference spelling javascript:", linkTo("&#106;avascript:location='http://moja-firma.pl/'", "X"), none);
    // &#x69; is "i", so the host is inny.pl and the domain is merely in its path.
    row("reference spelling another host", linkTo("http://&#x69;nny.pl/moja-firma.pl", "X"), none);
    QTest::newRow("reference spelling the scheme's colon")
        << page(linkTo("http&colon;//moja-firma.pl/", "M")) << QByteArray() << QByteArrayList() << QByteArrayList()
        << followed << QByteArray("M") << QByteArray("http://moja-firma.pl/");
}

void TestEntryLink::browserReading()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArrayList, robotsTags);
    QFETCH(QByteArrayList, links);
    QFETCH(QByteArray, outcome);
    QFETCH(QByteArray, anchor);
    QFETCH(QByteArray, href);

    // The address and domain are fixed for this table; the content type and both header lists vary
    // by row.
    const core::EntryLinkJudgement judgement = core::JudgeEntryPage(
        view(page), view(contentType), view(kAddress), view(kDomain), headersOf(robotsTags), headersOf(links));
    QCOMPARE(outcomeText(judgement), outcome);
    QCOMPARE(bytes(judgement.anchorText), anchor);
    QCOMPARE(bytes(judgement.href), href);
}

void TestEntryLink::characterReferences_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QByteArray>("decoded");

    QTest::newRow("none") << QByteArray("wpis.php?id=5") << QByteArray("wpis.php?id=5");
    QTest::newRow("&amp;") << QByteArray("wpis.php?id=5&amp;kat=2") << QByteArray("wpis.php?id=5&kat=2");
    QTest::newRow("decimal") << QByteArray("wpis.php?id=5&#38;kat=2") << QByteArray("wpis.php?id=5&kat=2");
    QTest::newRow("hexadecimal") << QByteArray("wpis.php?id=5&#x26;kat=2") << QByteArray("wpis.php?id=5&kat=2");
    // In an attribute value, a reference without ";" stays as written when "=" follows, since it
    // is then more likely a parameter name. At the end of the value, as in the next row, it is
    // decoded.
    QTest::newRow("&amp without ';' before '='") << QByteArray("a.php?x=1&amp=2") << QByteArray("a.php?x=1&amp=2");
    QTest::newRow("&amp without ';' at the end") << QByteArray("a.php?x=1&amp") << QByteArray("a.php?x=1&");
    QTest::newRow("unknown name") << QByteArray("a.php?x=1&kat=2") << QByteArray("a.php?x=1&kat=2");
    QTest::newRow("a letter of the code page") << QByteArray("wpis/&oacute;") << QByteArray("wpis/\xF3");
    // A link has to remain usable, so a letter without a byte in the code page is written as
    // percent-encoded UTF-8, E4 B8 AD, instead of the "?" used for anchor text.
    QTest::newRow("a letter the code page lacks") << QByteArray("wpis/&#x4E2D;") << QByteArray("wpis/%E4%B8%AD");
    // A reference to NUL stands for U+FFFD, whose UTF-8 bytes are EF BF BD.
    QTest::newRow("NUL") << QByteArray("wpis/&#0;") << QByteArray("wpis/%EF%BF%BD");
    // The number 80 is read as a Windows-1252 byte, the euro sign, which has the same byte in
    // Windows-1250.
    QTest::newRow("C1 as Windows-1252") << QByteArray("wpis/&#x80;") << QByteArray("wpis/\x80");
    QTest::newRow("Windows-1250 bytes kept") << QByteArray("wpis/\xB9&amp;") << QByteArray("wpis/\xB9&");
}

void TestEntryLink::characterReferences()
{
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, decoded);

    QCOMPARE(bytes(core::DecodeCharacterReferences(view(link))), decoded);
}

void TestEntryLink::hostilePage_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("outcome");

    const QByteArray home = "<a href=\"http://moja-firma.pl/\">Moja firma</a>";
    const QByteArray other = "<a href=\"http://inny.pl/\">Inny</a>\n";
    // Large enough that work growing with the square of the count would reach 10^10 steps and make
    // the test visibly stall. No row measures time itself.
    constexpr int kMany = 100000;

    QTest::newRow("nested 100 000 deep, the link inside")
        << QByteArray("<div>").repeated(kMany) + home << QByteArray("Link dofollow");
    // No b element is open, so none of the end tags closes anything. Searching all the open spans
    // for each of them would be the quadratic case.
    QTest::newRow("nested 100 000 deep, closed by as many strays")
        << home + QByteArray("<span>").repeated(kMany) + QByteArray("</b>").repeated(kMany)
        << QByteArray("Link dofollow");
    // Each start tag closes the anchor before it, so the depth stays small although the page reads
    // as nested.
    QTest::newRow("100 000 anchors nested")
        << QByteArray("<a href=x>").repeated(kMany) + home << QByteArray("Link dofollow");
    QTest::newRow("100 000 links to another site before the domain's")
        << other.repeated(kMany) + home << QByteArray("Link dofollow");
    QTest::newRow("100 000 links to the domain, nofollow")
        << QByteArray("<a href=\"http://moja-firma.pl/\" rel=nofollow>N</a>").repeated(kMany)
        << QByteArray("Link nofollow");
    // The length 38 is spelled out because the literal holds a NUL. Without it the array would end
    // after 20 bytes, in the middle of the host.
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
    // The open quote runs on to the next quote, the one after href= in the second link.
    // rel=nofollow is thus inside the value and forbids nothing, while the host is still
    // moja-firma.pl.
    QTest::newRow("unterminated attribute")
        << "<a href=\"http://moja-firma.pl/ rel=nofollow>X</a>" + other << QByteArray("Link dofollow");
    // A comment without an end reaches to the end of the page and takes the link with it.
    QTest::newRow("unterminated comment") << "<!-- " + home << QByteArray("Brak linku");
    // The blanks fill the judged length exactly, so the link begins just past it and is not read.
    QTest::newRow("link past the judged length")
        << QByteArray(int(core::kLongestJudgedPage), ' ') + home << QByteArray("Brak linku");
    QTest::newRow("1.6 million distinct attributes, the href last") << [] {
        QByteArray tag = "<a";
        // Four characters each, the first no letter: none is "href".
        constexpr char kFirst[] = "0123456789_-";
        constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        // The first character takes i % 12 and the three letters spell i / 12 in base 52, so 13
        // gives "1baa". That allows 12 * 52^3 = 1687296 spellings, more than the 1600000 needed,
        // and none repeats.
        for (int i = 0; i < 1600000; ++i) {
            tag += ' ';
            tag += kFirst[i % 12];
            for (int n = i / 12, k = 0; k < 3; ++k, n /= 52)
                tag += kLetters[n % 52];
        }
        return tag + " href=\"http://moja-firma.pl/\">X</a>";
    }() << QByteArray("Link dofollow");
    QTest::newRow("100 000 unclosed tables")
        << QByteArray("<table>").repeated(kMany) + home << QByteArray("Link dofollow");
    QTest::newRow("100 000 unclosed fonts")
        << QByteArray("<font>").repeated(kMany) + home << QByteArray("Link dofollow");
    QTest::newRow("100 000 unclosed table, a and font")
        << QByteArray("<table><a href=x><font>").repeated(kMany) + home << QByteArray("Link dofollow");
    // Closing a before the div inside it makes an HTML parser split and reopen formatting
    // elements. The link has to survive 100000 rounds of that.
    QTest::newRow("100 000 misnested a, b and div")
        << QByteArray("<a href=x><b><div></a></b>").repeated(kMany) + home << QByteArray("Link dofollow");
    // "index.html" is a link to the domain only if the very first base is used; any of the later
    // ones would lead to inny.pl.
    QTest::newRow("thousands of bases, the first counts")
        << "<base href=\"http://moja-firma.pl/\">" + QByteArray("<base href=\"http://inny.pl/\">").repeated(kMany)
               + "<a href=\"index.html\">X</a>"
        << QByteArray("Link dofollow");
    // Directives from all the metas are combined: the many "index" values don't cancel the one
    // nofollow at the end.
    QTest::newRow("thousands of meta robots, the last nofollow")
        << QByteArray("<meta name=robots content=index>").repeated(kMany) + "<meta name=robots content=nofollow>" + home
        << QByteArray("Link nofollow");
    QTest::newRow("thousands of canonicals of the page itself")
        << QByteArray("<link rel=canonical href=\"/wpis/123\">").repeated(kMany) + home << QByteArray("Link dofollow");
    QTest::newRow("canonical of nearly 8 MiB")
        << "<link rel=canonical href=\"http://katalog.pl/" + QByteArray((8 << 20) - 200, 'q') + "\">" + home
        << QByteArray("Link dofollow, inny adres kanoniczny");
    // The deciding token is the last one, so the list has to be read through to its end.
    QTest::newRow("meta robots of 100 000 tokens")
        << "<meta name=robots content=\"" + QByteArray("index, ").repeated(kMany) + "nofollow\">" + home
        << QByteArray("Link nofollow");
    QTest::newRow("hidden nesting 100 000 deep")
        << QByteArray("<div hidden>").repeated(kMany) + home << QByteArray("Link ukryty");
    // The hidden span lies below 100000 open divs. Even where nesting is too deep to be recorded
    // in full, hiding still has to take effect.
    QTest::newRow("hidden past the kept depth")
        << QByteArray("<div>").repeated(kMany) + "<span hidden>" + home << QByteArray("Link ukryty");
    // As many end tags as start tags leave no hidden element open, so the link is visible again.
    QTest::newRow("hidden nesting closed again")
        << QByteArray("<div hidden>").repeated(kMany) + QByteArray("</div>").repeated(kMany) + home
        << QByteArray("Link dofollow");
    // None of the three references ends in ";". Each stops at the next "&", and looking one up
    // must not involve scanning the rest of the page.
    QTest::newRow("8 MiB of references")
        << home + QByteArray("&CounterClockwiseContourIntegral&#x1F600&amp").repeated((8 << 20) / 46)
        << QByteArray("Link dofollow");
    // In this sequence "<" is followed by "=", which opens no tag, so the real link after the 1000
    // repeats is still found.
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

    // With no content type and no headers, the page's bytes alone decide the outcome.
    const core::EntryLinkJudgement judgement
        = core::JudgeEntryPage(view(page), {}, view(kAddress), view(kDomain), {}, {});
    QCOMPARE(outcomeText(judgement), outcome);
    // The limits are checked on each row, since a huge page must not lead to a huge result.
    QVERIFY(judgement.anchorText.size() <= core::kLongestAnchorText);
    // The cut mark comes on top of the kept length. It takes 4 bytes in the long href row of
    // judge, which the allowance of 6 covers.
    QVERIFY(judgement.href.size() <= core::kLongestKeptLink + 6);
}

QTEST_APPLESS_MAIN(TestEntryLink)
#include "TestEntryLink.moc"
