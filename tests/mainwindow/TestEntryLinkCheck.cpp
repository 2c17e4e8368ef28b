// The check of a found entry's own page, as the main window runs it: off at
// first and then sending nothing more; on, one request within the directory
// a found entry, its outcome and anchor text in two columns of their own.

#include "core/ResultColumns.h"
#include "mainwindow/Unit1.h"
#include "net/Global.h"
#include "support/ScriptedHttpServer.h"
#include "support/SettingsFiles.h"
#include "support/WindowTestBase.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Settings.h"

#include <QMenu>
#include <QPushButton>
#include <QSettings>

using testsupport::HttpAnswer;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {

constexpr char kDomain[] = "moja-firma.pl";

// The search's three answers: the form's redirect, the redirect of the
// repeated form, then `resultsPage`.
std::vector<ScriptedAnswer> search(const std::string& resultsPage)
{
    return {{.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: /szukaj"})},
            {.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: /wyniki"})},
            {.bytes = HttpAnswer("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"}, resultsPage)}};
}

// A search whose first entry links to `entryLink`.
std::vector<ScriptedAnswer> searchFinding(const std::string& entryLink)
{
    return search("<p>Wyniki wyszukiwania</p><h2><a href=\"" + entryLink
                  + "\" title=\"Moja Firma\">Moja Firma</a></h2>");
}

std::string entryPage(const std::string& link)
{
    return HttpAnswer("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"},
                      "<html><body><h1>Moja Firma</h1>" + link + "</body></html>");
}

bool columnShown(const TForm1& form, int subItem) { return !form.ListView1->isColumnHidden(subItem + 1); }

} // namespace

class TestEntryLinkCheck : public GuiTestBase {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() override;
    void cleanup() override;

    void offAtFirstAndSendsNothingMore();
    void keptBetweenRuns();
    void entryPageJudged_data();
    void entryPageJudged();
    void nothingSentOffTheDirectory_data();
    void nothingSentOffTheDirectory();
    void laterVerdictClearsTheCells();
    void robotsTxtReadOncePerRun();

private:
    // Loads the one-row list of `directory` and runs it to its end.
    void runDirectory(TForm1& form, const std::string& directory);
};

void TestEntryLinkCheck::initTestCase() { net::GlobalInit(); }

void TestEntryLinkCheck::init()
{
    GuiTestBase::init();
    QSettings().clear();
}

void TestEntryLinkCheck::cleanup()
{
    testsupport::RemoveSettingsFile(toolkit::Settings::FileName());
    GuiTestBase::cleanup();
}

void TestEntryLinkCheck::runDirectory(TForm1& form, const std::string& directory)
{
    pickFileWith(QByteArray::fromStdString(directory) + "\n");
    form.Wgrajadresy1Click();
    form.LabeledEdit1->SetText(QString::fromLatin1(kDomain));
    form.LabeledEdit2->SetText(QStringLiteral("1"));
    form.Button1->click();
    QVERIFY(testsupport::WaitForRunEnd(form));
}

void TestEntryLinkCheck::offAtFirstAndSendsNothingMore()
{
    ScriptedHttpServer server(searchFinding("/wpis/1.html"));
    server.SetFallback({.bytes = entryPage("<a href=\"http://moja-firma.pl/\">Moja</a>")});
    TForm1 form;
    QVERIFY(form.Akcje1->actions().contains(form.Sprawdzajlinki1));
    QCOMPARE(form.Sprawdzajlinki1->text(), QStringLiteral("Sprawdzaj link na stronie wpisu"));
    QVERIFY(form.Sprawdzajlinki1->isCheckable());
    QVERIFY(!form.Sprawdzajlinki1->isChecked());
    QVERIFY(!columnShown(form, core::kEntryLinkColumn));
    QVERIFY(!columnShown(form, core::kAnchorTextColumn));
    QVERIFY(!columnShown(form, core::kLinkAddressColumn));

    runDirectory(form, server.Url("/katalog"));
    QCOMPARE(form.ListView1->SubItem(0, core::kVerdictColumn), std::string("Jest"));
    // The search's three requests and no fourth.
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), std::size_t {3});
    QVERIFY(requests[2].head.starts_with("GET /wyniki "));
    QCOMPARE(form.ListView1->SubItem(0, core::kEntryLinkColumn), std::string());
    QVERIFY(QSettings().allKeys().isEmpty());
    QVERIFY(errors.isEmpty());
}

void TestEntryLinkCheck::keptBetweenRuns()
{
    {
        TForm1 first;
        first.Sprawdzajlinki1->trigger();
        QVERIFY(first.Sprawdzajlinki1->isChecked());
        QVERIFY(columnShown(first, core::kEntryLinkColumn));
        QVERIFY(columnShown(first, core::kAnchorTextColumn));
        // The link's address is the results file's, never a column.
        QVERIFY(!columnShown(first, core::kLinkAddressColumn));
    }
    {
        TForm1 second;
        QVERIFY(second.Sprawdzajlinki1->isChecked());
        second.Sprawdzajlinki1->trigger();
        QVERIFY(!columnShown(second, core::kEntryLinkColumn));
    }
    TForm1 third;
    QVERIFY(!third.Sprawdzajlinki1->isChecked());
    // Only this run of the program: nothing stored.
    third.UseVerifyLinksForThisRun(true);
    QCOMPARE(QSettings().value(QStringLiteral("VerifyEntryLinks")).toString(), QStringLiteral("false"));
    QVERIFY(errors.isEmpty());
}

void TestEntryLinkCheck::entryPageJudged_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("outcome");
    QTest::addColumn<QByteArray>("anchorText");
    QTest::addColumn<QByteArray>("href");
    QTest::addColumn<bool>("judged"); // then the host's robots.txt is asked after the page

    QTest::newRow("followed") << QByteArray::fromStdString(
        entryPage("<a href=\"https://www.moja-firma.pl/oferta\">Moja <b>Firma</b></a>"))
                              << QByteArray("Link dofollow") << QByteArray("Moja Firma")
                              << QByteArray("https://www.moja-firma.pl/oferta") << true;
    QTest::newRow("nofollow, noindex by header")
        << QByteArray::fromStdString(HttpAnswer("HTTP/1.1 200 OK", {"X-Robots-Tag: noindex"},
                                                "<a rel=\"NoFollow\" href=\"http://moja-firma.pl\">strona</a>"))
        << QByteArray("Link nofollow, noindex") << QByteArray("strona") << QByteArray("http://moja-firma.pl") << true;
    QTest::newRow("markup in the anchor text stays text")
        << QByteArray::fromStdString(entryPage("<a href=\"http://moja-firma.pl\">&lt;b&gt;x&lt;/b&gt;</a>"))
        << QByteArray("Link dofollow") << QByteArray("<b>x</b>") << QByteArray("http://moja-firma.pl") << true;
    QTest::newRow("no link") << QByteArray::fromStdString(entryPage("<p>moja-firma.pl</p>")) << QByteArray("Brak linku")
                             << QByteArray() << QByteArray() << true;
    QTest::newRow("404") << QByteArray::fromStdString(HttpAnswer("HTTP/1.1 404 Not Found", {}, "brak"))
                         << QByteArray("Strona wpisu: HTTP/1.1 404 Not Found") << QByteArray() << QByteArray() << false;
    QTest::newRow("redirect to the domain")
        << QByteArray::fromStdString(HttpAnswer("HTTP/1.1 301 Moved", {"Location: http://www.moja-firma.pl/"}))
        << QByteArray("Link przez przekierowanie") << QByteArray() << QByteArray("http://www.moja-firma.pl/") << false;
}

void TestEntryLinkCheck::entryPageJudged()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, outcome);
    QFETCH(QByteArray, anchorText);
    QFETCH(QByteArray, href);
    QFETCH(bool, judged);

    ScriptedHttpServer server(searchFinding("/wpis/1.html"));
    server.Append({.bytes = answer.toStdString()});
    server.Append({.bytes = HttpAnswer("HTTP/1.1 404 Not Found")});
    TForm1 form;
    form.UseVerifyLinksForThisRun(true);
    runDirectory(form, server.Url("/katalog"));

    const toolkit::TListView& table = *form.ListView1;
    QCOMPARE(table.SubItem(0, core::kVerdictColumn), std::string("Jest"));
    QCOMPARE(QByteArray::fromStdString(table.SubItem(0, core::kEntryLinkColumn)), outcome);
    QCOMPARE(QByteArray::fromStdString(table.SubItem(0, core::kAnchorTextColumn)), anchorText);
    QCOMPARE(QByteArray::fromStdString(table.SubItem(0, core::kLinkAddressColumn)), href);
    // The entry page's request, resolved against the results page, and
    // after it only the robots.txt of a judged page: the redirect to the
    // user's site is not followed.
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), std::size_t {judged ? 5u : 4u});
    QVERIFY(requests[3].head.starts_with("GET /wpis/1.html "));
    if (judged)
        QVERIFY(requests[4].head.starts_with("GET /robots.txt "));
    // The row's link is the one the search found, kept whole.
    QCOMPARE(table.RowData(0), std::string("/wpis/1.html"));
    QVERIFY(errors.isEmpty());
}

// A hostile directory cannot point the program at other hosts: a server on
// another port of the same address stands for them, and hears nothing.
void TestEntryLinkCheck::nothingSentOffTheDirectory_data()
{
    QTest::addColumn<QByteArray>("entryLink"); // "%1": the other server's address
    QTest::addColumn<bool>("viaRedirect");
    QTest::newRow("another port") << QByteArray("%1/wpis") << false;
    QTest::newRow("file:") << QByteArray("file:///etc/passwd") << false;
    QTest::newRow("javascript:") << QByteArray("javascript:alert(1)") << false;
    QTest::newRow("data:") << QByteArray("data:text/html,<a href=http://moja-firma.pl>x</a>") << false;
    QTest::newRow("another address") << QByteArray("http://127.0.0.2/wpis") << false;
    QTest::newRow("redirect to another port") << QByteArray("%1/wpis") << true;
}

void TestEntryLinkCheck::nothingSentOffTheDirectory()
{
    QFETCH(QByteArray, entryLink);
    QFETCH(bool, viaRedirect);

    ScriptedHttpServer other({{.bytes = entryPage("<a href=\"http://moja-firma.pl\">x</a>")}});
    const std::string target = QString::fromLatin1(entryLink).arg(QString::fromStdString(other.Url(""))).toStdString();
    ScriptedHttpServer server(searchFinding(viaRedirect ? "/wpis/1.html" : target));
    if (viaRedirect)
        server.Append({.bytes = HttpAnswer("HTTP/1.1 302 Found", {"Location: " + target})});
    TForm1 form;
    form.UseVerifyLinksForThisRun(true);
    runDirectory(form, server.Url("/katalog"));

    QCOMPARE(form.ListView1->SubItem(0, core::kVerdictColumn), std::string("Jest"));
    QCOMPARE(form.ListView1->SubItem(0, core::kEntryLinkColumn), std::string("Strona wpisu poza katalogiem"));
    QCOMPARE(other.ConnectionCount(), std::size_t {0});
    QCOMPARE(server.Requests().size(), std::size_t {viaRedirect ? 4u : 3u});
    QVERIFY(errors.isEmpty());
}

// A row checked in one run and "Nie" in the next shows no outcome of the
// earlier run beside its new verdict.
void TestEntryLinkCheck::laterVerdictClearsTheCells()
{
    ScriptedHttpServer server(searchFinding("/wpis/1.html"));
    server.Append({.bytes = entryPage("<a href=\"http://moja-firma.pl\">Moja</a>")});
    server.Append({.bytes = HttpAnswer("HTTP/1.1 404 Not Found")});
    for (ScriptedAnswer& answer : search("Wyniki wyszukiwania: brak danych"))
        server.Append(std::move(answer));
    TForm1 form;
    form.UseVerifyLinksForThisRun(true);
    runDirectory(form, server.Url("/katalog"));
    QCOMPARE(form.ListView1->SubItem(0, core::kEntryLinkColumn), std::string("Link dofollow"));

    form.Button1->click();
    QVERIFY(testsupport::WaitForRunEnd(form));
    QCOMPARE(form.ListView1->SubItem(0, core::kVerdictColumn), std::string("Nie"));
    QCOMPARE(form.ListView1->SubItem(0, core::kEntryLinkColumn), std::string());
    QCOMPARE(form.ListView1->SubItem(0, core::kAnchorTextColumn), std::string());
    QCOMPARE(form.ListView1->SubItem(0, core::kLinkAddressColumn), std::string());
    QVERIFY(errors.isEmpty());
}

// Two rows of one host in each of two runs: the host's robots.txt is read
// once a run, and a page it forbids says so after its link's outcome.
void TestEntryLinkCheck::robotsTxtReadOncePerRun()
{
    ScriptedHttpServer server;
    for (int run = 0; run < 2; ++run) {
        for (int row = 0; row < 2; ++row) {
            for (ScriptedAnswer& answer : searchFinding("/wpis/1.html"))
                server.Append(std::move(answer));
            server.Append({.bytes = entryPage("<a href=\"http://moja-firma.pl\">Moja</a>")});
            if (row == 0)
                server.Append({.bytes = HttpAnswer("HTTP/1.1 200 OK", {"Content-Type: text/plain"},
                                                   "User-agent: *\nDisallow: /wpis/\n")});
        }
    }
    TForm1 form;
    form.UseVerifyLinksForThisRun(true);
    pickFileWith(QByteArray::fromStdString(server.Url("/katalog") + "\n" + server.Url("/katalog2") + "\n"));
    form.Wgrajadresy1Click();
    form.LabeledEdit1->SetText(QString::fromLatin1(kDomain));
    form.LabeledEdit2->SetText(QStringLiteral("1"));
    for (int run = 0; run < 2; ++run) {
        form.Button1->click();
        QVERIFY(testsupport::WaitForRunEnd(form));
        for (int row = 0; row < 2; ++row)
            QCOMPARE(form.ListView1->SubItem(row, core::kEntryLinkColumn),
                     std::string("Link dofollow, zablokowana w robots.txt"));
    }
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), std::size_t {18});
    for (const std::size_t robots : {4u, 13u})
        QVERIFY(requests[robots].head.starts_with("GET /robots.txt "));
    QVERIFY(errors.isEmpty());
}

TRAWLIK_WINDOW_TEST_MAIN(TestEntryLinkCheck)
#include "TestEntryLinkCheck.moc"
