// The check of a found entry's own page, as the main window runs it: off at
// first and then sending nothing more; on, one request within the directory
// a found entry, its outcome and anchor text in two columns of their own,
// which a screen reader meets only while they are shown.

#include "core/ResultColumns.h"
#include "mainwindow/Unit1.h"
#include "net/Global.h"
#include "support/ScriptedHttpServer.h"
#include "support/SettingsFiles.h"
#include "support/WindowTestBase.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/Settings.h"

#include <QAccessible>
#include <QHeaderView>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QSettings>

#include <atomic>
#include <memory>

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

// Shown: a column of the table's model, not hidden by the view.
bool columnShown(const TForm1& form, int subItem)
{
    return subItem + 1 < form.ListView1->model()->columnCount() && !form.ListView1->isColumnHidden(subItem + 1);
}

// The columns as assistive technology meets them: their headers, in order.
QStringList accessibleColumns(TForm1& form)
{
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(form.ListView1);
    if (!view || !view->tableInterface())
        return {QStringLiteral("<no accessible table>")};
    QAccessibleTableInterface* table = view->tableInterface();
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->columnDescription(column);
    return headers;
}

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
    void staleRowAsksNoEntryPage_data();
    void staleRowAsksNoEntryPage();
    void screenReaderMeetsTheShownColumns_data();
    void screenReaderMeetsTheShownColumns();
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
        QCOMPARE(first.ListView1->model()->columnCount(), 6);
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
    // The row keeps the outcome as its kind, and the link's address, for
    // the results file and the history.
    const core::EntryLinkCells kept = form.RunData().Row(0).entryLink;
    QCOMPARE(QByteArray::fromStdString(core::EntryLinkOutcomeText(kept.outcome)), outcome);
    QCOMPARE(QByteArray::fromStdString(kept.anchorText), anchorText);
    QCOMPARE(QByteArray::fromStdString(kept.href), href);
    // The entry page's request, resolved against the results page, and
    // after it only the robots.txt of a judged page: the redirect to the
    // user's site is not followed.
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), std::size_t {judged ? 5u : 4u});
    QVERIFY(requests[3].head.starts_with("GET /wpis/1.html "));
    if (judged)
        QVERIFY(requests[4].head.starts_with("GET /robots.txt "));
    // The row's link is the one the search found, kept whole.
    QCOMPARE(form.RunData().Row(0).link, std::string("/wpis/1.html"));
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
    QVERIFY(form.RunData().Row(0).entryLink == core::EntryLinkCells {});
    QVERIFY(errors.isEmpty());
}

void TestEntryLinkCheck::screenReaderMeetsTheShownColumns_data()
{
    QTest::addColumn<QList<bool>>("turns"); // the option's states in turn, the last one counts
    QTest::addColumn<QStringList>("headers");

    const QStringList parts {QStringLiteral("Sprawdzany adres"), QStringLiteral("Kod HTTP"), QStringLiteral("Czas"),
                             QStringLiteral("Status ")};
    const QStringList withCheck
        = parts + QStringList {QStringLiteral("Link na stronie wpisu"), QStringLiteral("Tekst linku")};
    QTest::newRow("off, the default") << QList<bool> {} << parts;
    QTest::newRow("on") << QList<bool> {true} << withCheck;
    QTest::newRow("on, then off") << QList<bool> {true, false} << parts;
    QTest::newRow("on, off, on again") << QList<bool> {true, false, true} << withCheck;
}

// Hidden columns would still be read out, empty, after the shown ones: the
// accessible table holds exactly what the eye sees, at the same widths.
void TestEntryLinkCheck::screenReaderMeetsTheShownColumns()
{
    QFETCH(QList<bool>, turns);
    QFETCH(QStringList, headers);

    ScriptedHttpServer server(searchFinding("/wpis/1.html"));
    server.Append({.bytes = entryPage("<a href=\"http://moja-firma.pl/\">Moja</a>")});
    TForm1 form;
    for (const bool on : turns)
        form.UseVerifyLinksForThisRun(on);
    runDirectory(form, server.Url("/katalog"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(accessibleColumns(form), headers);
    QCOMPARE(form.ListView1->model()->columnCount(), headers.size());
    const std::vector<int> widths {300, 200, 80, 100, 170, 200};
    for (int column = 0; column < headers.size(); ++column) {
        QVERIFY(!form.ListView1->isColumnHidden(column));
        QCOMPARE(form.ListView1->columnWidth(column), widths[static_cast<std::size_t>(column)]);
    }
    // The row's cells as a screen reader reads them, the verdict and, with
    // the check, its outcome.
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(form.ListView1)->tableInterface();
    QCOMPARE(table->rowCount(), 1);
    QAccessibleInterface* verdict = table->cellAt(0, 1 + core::kVerdictColumn);
    QVERIFY(verdict);
    QCOMPARE(verdict->text(QAccessible::Name), QStringLiteral("Jest"));
    if (headers.size() > 4) {
        QAccessibleInterface* outcome = table->cellAt(0, 1 + core::kEntryLinkColumn);
        QVERIFY(outcome);
        QCOMPARE(outcome->text(QAccessible::Name), QStringLiteral("Link dofollow"));
    }
    QVERIFY(!table->cellAt(0, headers.size()));
    QVERIFY(errors.isEmpty());
}

// A worker whose row stopped being the run's while its search was under
// way, by a new Start or a new list, leaves that row's entry page alone.
void TestEntryLinkCheck::staleRowAsksNoEntryPage_data()
{
    QTest::addColumn<bool>("restart");
    QTest::addColumn<int>("entryRequests");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<QByteArray>("outcome");
    // Only the new run's worker asks for the page.
    QTest::newRow("run started over") << true << 1 << QByteArray("Jest") << QByteArray("Link dofollow");
    // The new list's row, not yet checked.
    QTest::newRow("list reloaded") << false << 0 << QByteArray(core::kNotCheckedText.data()) << QByteArray();
}

void TestEntryLinkCheck::staleRowAsksNoEntryPage()
{
    QFETCH(bool, restart);
    QFETCH(int, entryRequests);
    QFETCH(QByteArray, verdict);
    QFETCH(QByteArray, outcome);

    ScriptedHttpServer server(searchFinding("/wpis/1.html"));
    for (ScriptedAnswer& answer : searchFinding("/wpis/1.html"))
        server.Append(std::move(answer));
    server.SetFallback({.bytes = entryPage("<a href=\"http://moja-firma.pl/\">Moja</a>")});
    const QByteArray list = QByteArray::fromStdString(server.Url("/katalog")) + "\n";
    TForm1 form;
    form.UseVerifyLinksForThisRun(true);
    // The change comes on the UI thread once the first search has its
    // answer: the worker's row is then between its verdict and its entry
    // page.
    const auto changed = std::make_shared<std::atomic<bool>>(false);
    form.Search = [this, &form, restart, list, changed, search = form.Search](const std::string& address,
                                                                              const std::string& domain) {
        ExchangeResult result = search(address, domain);
        if (!changed->exchange(true))
            QMetaObject::invokeMethod(
                &form,
                [&] {
                    if (restart) {
                        form.Button1->click();
                    } else {
                        pickFileWith(list);
                        form.Wgrajadresy1Click();
                    }
                },
                Qt::BlockingQueuedConnection);
        return result;
    };
    runDirectory(form, list.chopped(1).toStdString());

    int asked = 0;
    for (const auto& request : server.Requests())
        asked += request.RequestLine().starts_with("GET /wpis/1.html ") ? 1 : 0;
    QCOMPARE(asked, entryRequests);
    QCOMPARE(QByteArray::fromStdString(form.ListView1->SubItem(0, core::kVerdictColumn)), verdict);
    QCOMPARE(QByteArray::fromStdString(form.ListView1->SubItem(0, core::kEntryLinkColumn)), outcome);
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
