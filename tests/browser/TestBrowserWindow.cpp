// The browser window against pages that the test serves itself on loopback.
// The engine is slow to start, so the cases are few and each checks much.

#include "browser/BrowserPage.h"
#include "browser/Unit2PrzegladarkaIE.h"
#include "mainwindow/Unit1.h"
#include "support/BoxWatch.h"
#include "support/GuiTestBase.h"
#include "support/IsolatedSettings.h"
#include "support/PageServer.h"
#include "text/Errors.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/LabeledEdit.h"
#include "toolkit/ListView.h"
#include "toolkit/QtText.h"
#include "toolkit/StatusBar.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <utility>

using testsupport::BoxWatch;
using testsupport::PageServer;

namespace {

constexpr int kLoadTimeout = 30000;
// How long a closed window and its box may take to go.
constexpr int kCloseBound = 5000;

// Every page replaces the native value setter of its fields in its own
// world and records what goes through it: a fill that ran in the page's
// world would show up in `seen`.
QByteArray directoryPage(const QByteArray& fieldClass, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Katalog</title><script>\n"
           "var seen = [];\n"
           "var pageState = 'untouched';\n"
           "var native = Object.getOwnPropertyDescriptor("
           + fieldClass
           + ".prototype, 'value');\n"
             "Object.defineProperty("
           + fieldClass
           + ".prototype, 'value', { configurable: true,\n"
             "  get: function () { return native.get.call(this); },\n"
             "  set: function (v) { seen.push(v); native.set.call(this, v); } });\n"
             "</script></head><body>"
           + body + "</body></html>";
}

const QByteArray kHtml = "text/html; charset=utf-8";

const QByteArray kSearchForm
    = "<form action=\"/\" method=\"post\"><input type=\"text\" name=\"keyword\" value=\"preset\">"
      "<input type=\"submit\" name=\"search\" value=\"Szukaj\"></form>";

// The page's answer to a script, or nothing when it does not come in time.
std::optional<QVariant> evaluate(TForm2& form, const QString& script, quint32 world)
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    form.WebBrowser1->page()->runJavaScript(script, world, [answer](const QVariant& value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, kLoadTimeout))
        return std::nullopt;
    return *answer;
}

QVariant fieldValue(TForm2& form)
{
    return evaluate(form, QStringLiteral("document.getElementsByName('keyword')[0].value"),
                    QWebEngineScript::ApplicationWorld)
        .value_or(QVariant());
}

QVariant pageGlobal(TForm2& form, const QString& expression)
{
    return evaluate(form, expression, QWebEngineScript::MainWorld).value_or(QVariant());
}

// The browser windows that exist now, in no particular order.
QList<TForm2*> browserWindows()
{
    QList<TForm2*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TForm2*>(widget))
            windows.append(window);
    return windows;
}

// Presses "IE sprawdz" and returns the one window that this made.
TForm2* pressButton5(TForm1& form)
{
    const QList<TForm2*> before = browserWindows();
    form.Button5->click();
    TForm2* made = nullptr;
    for (TForm2* window : browserWindows()) {
        if (before.contains(window))
            continue;
        if (made)
            return nullptr;
        made = window;
    }
    return made;
}

void selectRow(TForm1& form, int row)
{
    form.ListView1->selectionModel()->select(form.ListView1->Model()->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void pressOk(QDialog* dialog)
{
    QDialogButtonBox* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QVERIFY(buttons->button(QDialogButtonBox::Ok));
    buttons->button(QDialogButtonBox::Ok)->click();
}

// The dialogs on screen now.
qsizetype visibleDialogs()
{
    qsizetype count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(widget) && widget->isVisible())
            ++count;
    return count;
}

// A page that raises a box every second for as long as it runs.
const QByteArray kAlertEverySecond
    = "<!DOCTYPE html><html><head><title>Komunikaty</title></head><body><input name=\"keyword\"><script>\n"
      "var n = 0;\nsetInterval(function () { alert('Komunikat ' + (++n)); }, 1000);\n</script></body></html>";

// How a test closes a browser window.
enum class CloseBy { WindowSystem, KeyInBox, KeyInWindow, Program };

// Presses the keyboard's close in `widget`'s window, made the active one as
// the user's click would.
void pressCloseKey(QWidget* widget)
{
    widget->activateWindow();
    if (QTest::qWaitForWindowActive(widget))
        QTest::keySequence(widget, QKeySequence::Close);
}

// Answers the page's box at once; its offer to stop the page's boxes, when
// it has one, ticked or not.
std::function<void(QDialog*)> answerOk(bool tickOffer = false)
{
    return [tickOffer](QDialog* dialog) {
        if (auto* offer = dialog->findChild<QCheckBox*>())
            offer->setChecked(tickOffer);
        pressOk(dialog);
    };
}

// A page that asks nothing by itself: the tests make it ask.
const QByteArray kQuietPage
    = "<!DOCTYPE html><html><head><title>Pytania</title></head><body><input name=\"keyword\"></body></html>";

// A page whose whole surface is the element `cel`, for a real click to
// hit; `onClick` runs in the page's click handler and tells what came of it
// through report(). `clicks` counts the clicks that reached the page.
QByteArray clickPage(const QByteArray& element, const QByteArray& onClick = {})
{
    return "<!DOCTYPE html><html><head><title>Klik</title><style>#cel { display: block; position: fixed; left: 0; "
           "top: 0; width: 100%; height: 100%; margin: 0; border: 0; }</style><script>\n"
           "var outcome = 'pending';\n"
           "var clicks = 0;\n"
           "function report(value) { outcome = String(value); }\n"
           "</script></head><body><input name=\"keyword\" type=\"hidden\">"
           + element
           + "<script>\n"
             "document.getElementById('cel').addEventListener('click', function (event) {\n"
             "++clicks;\n"
           + onClick + "\n});\n</script></body></html>";
}

// Reports every call as the answer to `script`'s promise.
QByteArray settles(const QByteArray& promise)
{
    return promise + ".then(function () { report('granted'); }, function (e) { report(e.name); });";
}

// A page that, every 20 ms, asks the test's server for /tik/`name`; when
// `endless` is given the page also waits for that resource, which never
// comes, while it loads (`whileLoading`) or after it is in.
QByteArray tickingPage(const QByteArray& name, const QByteArray& endless, bool whileLoading)
{
    QByteArray page = "<!DOCTYPE html><html><head><title>Tyka</title></head><body><input name=\"keyword\">";
    if (!endless.isEmpty() && whileLoading)
        page += "<img src=\"" + endless + "\">";
    page += "<script>\nvar n = 0;\nsetInterval(function () { fetch('/tik/" + name
            + "?' + (++n), { cache: 'no-store' }).catch(function () {}); }, 20);\n";
    if (!endless.isEmpty() && !whileLoading)
        page += "window.addEventListener('load', function () { fetch('" + endless + "').catch(function () {}); });\n";
    return page + "</script></body></html>";
}

// A page that registers a service worker and tells in `outcome` how the
// registration ended. The worker's scope is its own folder: one that did get
// registered leaves the other pages of the test's server alone.
const QByteArray kWorkerPage
    = "<!DOCTYPE html><html><head><title>Pracownik</title></head><body><input name=\"keyword\"><script>\n"
      "var outcome = 'pending';\n"
      "navigator.serviceWorker.register('/pracownik/sw.js').then(function () { outcome = 'registered'; },\n"
      "  function (e) { outcome = e.name; });\n"
      "</script></body></html>";

// A service worker asks for /tik/pracownik every 100 ms for as long as it
// runs, which the engine allows for a while after its page is gone. More
// often, its requests would crowd out those of the other pages of the same
// server.
const QByteArray kWorkerScript = "var n = 0;\nsetInterval(function () { fetch('/tik/pracownik?' + (++n), "
                                 "{ cache: 'no-store' }).catch(function () {}); }, 100);\n";

// Takes every address that a page hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Clicks the middle of what the window's browser shows, as the user would,
// until a page of clickPage() has seen the click: input that reaches the
// engine before the page is on screen may be lost, and on a loaded machine
// that can be well after the load has finished.
bool clickInPage(TForm2& form)
{
    QWidget* surface = form.WebBrowser1->focusProxy();
    if (!surface)
        return false;
    const QDeadlineTimer deadline(kLoadTimeout);
    do {
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, surface->rect().center());
        if (QTest::qWaitFor([&] { return pageGlobal(form, QStringLiteral("clicks")).toInt() > 0; }, 1000))
            return true;
    } while (!deadline.hasExpired());
    return false;
}

} // namespace

class TestBrowserWindow : public GuiTestBase {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void designedLayoutFollowsTheWindow();
    void screenReadersSeeAWindowAndItsStatusBar();
    void refusesAnAddressThatIsNotAWebPage_data();
    void refusesAnAddressThatIsNotAWebPage();
    void fillsTheFieldExactly_data();
    void fillsTheFieldExactly();
    void pageWithoutAFieldShowsWhyInPanel0_data();
    void pageWithoutAFieldShowsWhyInPanel0();
    void documentThatIsNotHtmlGoesToTheErrorBox();
    void twoWindowsEachFillTheirOwnValueOnEveryLoad();
    void windowGoneBeforeThePageAnswers();
    void answerAboutAReplacedDocumentIsDropped();

    void button5WithoutASelectedRowOnlyWarns();
    void button5OpensAWindowPerPress();
    void button5WithAnAddressTheBrowserRefuses_data();
    void button5WithAnAddressTheBrowserRefuses();

    void hiddenWindowShowsNoBoxOfItsPage_data();
    void hiddenWindowShowsNoBoxOfItsPage();
    void pageBoxHoldsItsWindowOnly_data();
    void pageBoxHoldsItsWindowOnly();
    void boxOpenWhenTheWindowClosesIsCancelled();
    void closingTheWindowClosesItsBox_data();
    void closingTheWindowClosesItsBox();
    void pageBoxOffersToStopThePagesBoxes_data();
    void pageBoxOffersToStopThePagesBoxes();
    void pageCannotAskFasterThanItIsAnswered_data();
    void pageCannotAskFasterThanItIsAnswered();
    void closedWindowRunsNothing_data();
    void closedWindowRunsNothing();
    void closedWindowLeavesNoServiceWorker();
    void pagesStartNothing_data();
    void pagesStartNothing();
    void pageCannotOpenWindows();
    void localPageCannotReadOtherFiles();

private:
    std::unique_ptr<TForm2> openWindow(const QByteArray& path, const QString& value);
    std::optional<qsizetype> requestsWhileTimePasses(const QByteArray& prefix);

    PageServer m_server;
};

void TestBrowserWindow::initTestCase()
{
    QVERIFY(m_server.Start());
    m_server.Add("/katalog", {kHtml, directoryPage("HTMLInputElement", kSearchForm)});
    m_server.Add("/memo",
                 {kHtml, directoryPage("HTMLTextAreaElement", "<textarea name=\"keyword\">preset</textarea>")});
    m_server.Add("/bez-pola", {kHtml, directoryPage("HTMLInputElement", "<form><input name=\"q\"></form>")});
    m_server.Add("/dwa-pola", {kHtml, directoryPage("HTMLInputElement", kSearchForm + kSearchForm)});
    m_server.Add("/formularz", {kHtml, directoryPage("HTMLInputElement", "<form name=\"keyword\"></form>")});
    m_server.Add("/plik", {kHtml, directoryPage("HTMLInputElement", "<input type=\"file\" name=\"keyword\">")});
    m_server.Hold("/wolna");
    m_server.Add("/pytania", {kHtml, kQuietPage});
    m_server.Add("/co-sekunde", {kHtml, kAlertEverySecond});
    m_server.Hold("/bez-konca/w-trakcie");
    m_server.Hold("/bez-konca/po");
    m_server.Add("/tyka/w-trakcie", {kHtml, tickingPage("w-trakcie", "/bez-konca/w-trakcie", true)});
    m_server.Add("/tyka/po", {kHtml, tickingPage("po", "/bez-konca/po", false)});
    m_server.Add("/tyka/swiadek", {kHtml, tickingPage("swiadek", {}, false)});
    m_server.Add("/pracownik/strona", {kHtml, kWorkerPage});
    m_server.Add("/pracownik/sw.js", {"text/javascript", kWorkerScript});
    m_server.Add("/zalacznik", {"text/plain", "z serwera"});
    m_server.AddHeader("/zalacznik", "Content-Disposition: attachment; filename=\"zalacznik.txt\"");
    m_server.Add("/plik.txt", {"text/plain", "z serwera"});
    m_server.Add("/nieznany", {"application/octet-stream", "z serwera"});
    m_server.Add("/dokument.pdf", {"application/pdf", "%PDF-1.4\n%%EOF\n"});
    m_server.Add("/dane.xml", {"application/xml", "<?xml version=\"1.0\"?><katalog><keyword>x</keyword></katalog>"});
}

void TestBrowserWindow::cleanupTestCase()
{
    toolkit::TApplication::Instance()->SetErrorSink({});
    toolkit::SetMessageSink({});
}

std::unique_ptr<TForm2> TestBrowserWindow::openWindow(const QByteArray& path, const QString& value)
{
    auto form = std::make_unique<TForm2>();
    form->StatusBar1->SetPanelText(2, value);
    form->Navigate(m_server.Url(path));
    form->show();
    return form;
}

// How many requests for `prefix` come in while a page that runs meanwhile
// asks its server many times over; nothing when that page stalls. A closed
// page, even were its timers slowed down as a hidden page's are, would have
// asked at least once. Requests it made before it was discarded may still be
// on their way to the server on a busy machine: the witness's first ones
// give them time to arrive before the count starts.
std::optional<qsizetype> TestBrowserWindow::requestsWhileTimePasses(const QByteArray& prefix)
{
    const QByteArray witnessTicks = "/tik/swiadek?";
    const qsizetype witnessedBefore = m_server.Requests(witnessTicks);
    const auto witness = openWindow("/tyka/swiadek", QStringLiteral("x"));
    if (!QTest::qWaitFor([&] { return m_server.Requests(witnessTicks) >= witnessedBefore + 25; }, kLoadTimeout))
        return std::nullopt;
    const qsizetype before = m_server.Requests(prefix);
    const qsizetype witnessed = m_server.Requests(witnessTicks);
    if (!QTest::qWaitFor([&] { return m_server.Requests(witnessTicks) >= witnessed + 150; }, kLoadTimeout))
        return std::nullopt;
    return m_server.Requests(prefix) - before;
}

void TestBrowserWindow::designedLayoutFollowsTheWindow()
{
    TForm2 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Przeglądarka"));
    QVERIFY(form.isWindow());
    QVERIFY(!form.WebBrowser1->accessibleName().isEmpty());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.pos(), QPoint(0, 0));
    QCOMPARE(form.size(), QSize(711, 557));
    QCOMPARE(form.WebBrowser1->geometry(), QRect(0, 0, 711, 538));
    QCOMPARE(form.StatusBar1->geometry(), QRect(0, 538, 711, 19));
    QCOMPARE(form.StatusBar1->PanelCount(), 3);
    QCOMPARE(form.StatusBar1->Panel(0)->width(), 150);
    QCOMPARE(form.StatusBar1->Panel(1)->width(), 200);
    QCOMPARE(form.StatusBar1->Panel(2)->width(), 150);

    form.resize(900, 700);
    QTRY_COMPARE(form.WebBrowser1->geometry(), QRect(0, 0, 900, 681));
    QCOMPARE(form.StatusBar1->geometry(), QRect(0, 681, 900, 19));

    // Closing only hides: the application keeps the window until the end.
    QVERIFY(!form.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(form.close());
    QVERIFY(form.isHidden());
}

void TestBrowserWindow::screenReadersSeeAWindowAndItsStatusBar()
{
    TForm2 form;
    const QStringList texts {QStringLiteral("Wczytano..."), QString(), QStringLiteral("<i>katalog</i>.pl")};
    for (int panel = 0; panel < texts.size(); ++panel)
        form.StatusBar1->SetPanelText(panel, texts[panel]);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form.StatusBar1);
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::StatusBar);
    QCOMPARE(bar->parent()->object(), &form);
    for (int panel = 0; panel < texts.size(); ++panel) {
        QAccessibleInterface* label = bar->child(panel);
        QVERIFY(label);
        QCOMPARE(label->object(), form.StatusBar1->Panel(panel));
        QCOMPARE(label->role(), QAccessible::StaticText);
        QCOMPARE(label->text(QAccessible::Name), texts[panel]);
        QCOMPARE(form.StatusBar1->Panel(panel)->textFormat(), Qt::PlainText);
    }
}

void TestBrowserWindow::refusesAnAddressThatIsNotAWebPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("no scheme") << QStringLiteral("katalog.pl/");
    QTest::newRow("malformed") << QStringLiteral("http://[katalog");
    QTest::newRow("no host") << QStringLiteral("http:///katalog");
    QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("file, upper case") << QStringLiteral("FILE:///etc/hostname");
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)");
    QTest::newRow("data") << QStringLiteral("data:text/html,<b>x</b>");
    QTest::newRow("about") << QStringLiteral("about:blank");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/");
    QTest::newRow("source view") << QStringLiteral("view-source:http://127.0.0.1/");
}

void TestBrowserWindow::refusesAnAddressThatIsNotAWebPage()
{
    QFETCH(QString, address);
    TForm2 form;
    try {
        form.Navigate(address);
        QFAIL("the address was accepted");
    } catch (const text::Exception& failure) {
        const QString message = toolkit::ToQString(failure.what());
        QVERIFY(!message.isEmpty());
        QVERIFY2(message.contains(address), qPrintable(message));
    }
    QVERIFY(form.WebBrowser1->url().isEmpty());
}

void TestBrowserWindow::fillsTheFieldExactly_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("value");
    QTest::newRow("domain") << QByteArray("/katalog") << QStringLiteral("katalog-testowy.pl");
    QTest::newRow("empty") << QByteArray("/katalog") << QString();
    QTest::newRow("quotes and script")
        << QByteArray("/katalog")
        << QStringLiteral(
               "a\"b'c\\d\\\"</script><script>document.title='zmieniony'</script>"
               "\"); document.title = 'zmieniony'; (\"' + (document.title = 'zmieniony') + '"
               "${document.title = 'zmieniony'}` \\u0022 <!-- '; pageState = 'zmieniony'; ' zażółć.pl \U0001F600");
    // A text input drops line breaks by its own rules; a text area keeps them.
    QTest::newRow("line breaks") << QByteArray(
        "/memo") << QStringLiteral("pierwsza\n\"); document.title = 'zmieniony'; //\n\u2028druga\u2029\ttrzecia\\n");
}

void TestBrowserWindow::fillsTheFieldExactly()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, value);
    auto form = openWindow(path, value);

    QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);
    // Scripts run in the order they were sent: the fill went before this read.
    QCOMPARE(fieldValue(*form), QVariant(value));
    QCOMPARE(pageGlobal(*form, QStringLiteral("document.title")), QVariant(QStringLiteral("Katalog")));
    QCOMPARE(pageGlobal(*form, QStringLiteral("seen.length")), QVariant(0));
    QCOMPARE(pageGlobal(*form, QStringLiteral("pageState")), QVariant(QStringLiteral("untouched")));
    QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."));
    QCOMPARE(form->StatusBar1->PanelText(2), value);
    QVERIFY(errors.isEmpty());
}

void TestBrowserWindow::pageWithoutAFieldShowsWhyInPanel0_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("no element") << QByteArray("/bez-pola") << QStringLiteral("Strona nie ma elementu o nazwie keyword");
    QTest::newRow("two elements") << QByteArray("/dwa-pola")
                                  << QStringLiteral("Strona ma kilka elementów o nazwie keyword");
    QTest::newRow("not a field") << QByteArray("/formularz")
                                 << QStringLiteral("Element o nazwie keyword nie przyjmuje wartości");
    QTest::newRow("write refused") << QByteArray("/plik")
                                   << QStringLiteral("Nie można wpisać wartości do elementu keyword: ");
}

void TestBrowserWindow::pageWithoutAFieldShowsWhyInPanel0()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, message);
    auto form = openWindow(path, QStringLiteral("katalog-testowy.pl"));

    QTRY_VERIFY_WITH_TIMEOUT(form->StatusBar1->PanelText(0).startsWith(message), kLoadTimeout);
    QVERIFY(errors.isEmpty());
    if (path == "/dwa-pola") {
        const auto untouched
            = evaluate(*form,
                       QStringLiteral("Array.prototype.every.call(document.getElementsByName('keyword'),"
                                      " function (e) { return e.value === 'preset'; })"),
                       QWebEngineScript::ApplicationWorld);
        QCOMPARE(untouched.value_or(QVariant()), QVariant(true));
    }
}

void TestBrowserWindow::documentThatIsNotHtmlGoesToTheErrorBox()
{
    auto form = openWindow("/dane.xml", QStringLiteral("katalog-testowy.pl"));

    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, kLoadTimeout);
    QCOMPARE(errors.front().caption, toolkit::TApplication::Instance()->Title());
    QVERIFY2(errors.front().message.contains(QStringLiteral("HTML")), qPrintable(errors.front().message));
    QCOMPARE(form->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."));
    QVERIFY(form->isVisible());
}

void TestBrowserWindow::twoWindowsEachFillTheirOwnValueOnEveryLoad()
{
    auto first = openWindow("/katalog", QStringLiteral("pierwsza.pl"));
    auto second = openWindow("/katalog", QStringLiteral("druga.pl"));
    QTRY_COMPARE_WITH_TIMEOUT(first->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(second->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);
    QCOMPARE(fieldValue(*first), QVariant(QStringLiteral("pierwsza.pl")));
    QCOMPARE(fieldValue(*second), QVariant(QStringLiteral("druga.pl")));

    // A link followed inside a window is a new document and a new fill.
    QSignalSpy loaded(first->WebBrowser1, &QWebEngineView::loadFinished);
    pageGlobal(*first, QStringLiteral("location.href = '/memo'"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, kLoadTimeout);
    QCOMPARE(first->WebBrowser1->url().path(), QStringLiteral("/memo"));
    QCOMPARE(fieldValue(*first), QVariant(QStringLiteral("pierwsza.pl")));
    QCOMPARE(fieldValue(*second), QVariant(QStringLiteral("druga.pl")));
    QVERIFY(errors.isEmpty());
}

void TestBrowserWindow::windowGoneBeforeThePageAnswers()
{
    auto doomed = std::make_unique<TForm2>();
    doomed->StatusBar1->SetPanelText(2, QStringLiteral("katalog-testowy.pl"));
    QPointer<TForm2> watch(doomed.get());
    // Connected after the window's own handler: the fill has been sent when
    // the window goes.
    connect(doomed->WebBrowser1, &QWebEngineView::loadFinished, doomed.get(), &QObject::deleteLater);
    doomed->Navigate(m_server.Url("/dane.xml"));
    static_cast<void>(doomed.release()); // its deleteLater owns it now
    QTRY_VERIFY_WITH_TIMEOUT(!watch, kLoadTimeout);

    // A full round trip through another window lets any late answer arrive.
    auto witness = openWindow("/katalog", QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(witness->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);
    QCOMPARE(fieldValue(*witness), QVariant(QStringLiteral("x")));
    QVERIFY(errors.isEmpty());
}

void TestBrowserWindow::answerAboutAReplacedDocumentIsDropped()
{
    TForm2 form;
    form.StatusBar1->SetPanelText(2, QStringLiteral("katalog-testowy.pl"));
    QSignalSpy started(form.WebBrowser1, &QWebEngineView::loadStarted);
    // Connected after the window's own handler: the fill for the XML
    // document is under way when the next load starts.
    bool first = true;
    connect(form.WebBrowser1, &QWebEngineView::loadFinished, &form, [&] {
        if (std::exchange(first, false))
            form.Navigate(m_server.Url("/wolna"));
    });
    form.Navigate(m_server.Url("/dane.xml"));
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, kLoadTimeout);

    // The XML document is still the one shown while the next load waits for
    // its answer; a script sent now runs after the fill and comes back after it.
    QCOMPARE(
        evaluate(form, QStringLiteral("document.contentType"), QWebEngineScript::ApplicationWorld).value_or(QVariant()),
        QVariant(QStringLiteral("application/xml")));
    QVERIFY(errors.isEmpty());
    QCOMPARE(form.StatusBar1->PanelText(0), QStringLiteral("Wczytano..."));
}

void TestBrowserWindow::button5WithoutASelectedRowOnlyWarns()
{
    TForm1 form;
    form.ListView1->AddRow(m_server.Url("/katalog").toStdString(), {"---", "---", "---"});
    form.LabeledEdit1->SetText(QStringLiteral("katalog-testowy.pl"));
    const qsizetype windows = browserWindows().size();

    form.Button5->click();

    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.front().caption, QStringLiteral("Komunikat"));
    QCOMPARE(messages.front().text, QStringLiteral("Proszę wybrać adres"));
    QVERIFY(messages.front().warning);
    QCOMPARE(browserWindows().size(), windows);
    QVERIFY(errors.isEmpty());
}

void TestBrowserWindow::button5OpensAWindowPerPress()
{
    TForm1 form;
    const QString address = m_server.Url("/katalog");
    form.ListView1->AddRow(address.toStdString(), {"---", "---", "---"});
    selectRow(form, 0);
    form.LabeledEdit1->SetText(QStringLiteral(" \t pierwsza.pl  "));

    QPointer<TForm2> first = pressButton5(form);
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), QStringLiteral("Strona: ") + address);
    QCOMPARE(first->StatusBar1->PanelText(2), QStringLiteral("pierwsza.pl"));
    QVERIFY(first->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(first->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);
    QCOMPARE(fieldValue(*first), QVariant(QStringLiteral("pierwsza.pl")));

    // Closed, the window stays hidden; the next press makes another one,
    // which fills what the box holds now and leaves the first alone.
    QVERIFY(first->close());
    form.LabeledEdit1->SetText(QStringLiteral("druga.pl"));
    QPointer<TForm2> second = pressButton5(form);
    QVERIFY(second);
    QVERIFY(second != first);
    QVERIFY(second->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(second->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);
    QCOMPARE(fieldValue(*second), QVariant(QStringLiteral("druga.pl")));
    QVERIFY(first);
    QVERIFY(first->isHidden());
    QCOMPARE(first->StatusBar1->PanelText(2), QStringLiteral("pierwsza.pl"));
    QCOMPARE(first->WebBrowser1->page()->lifecycleState(), QWebEnginePage::LifecycleState::Discarded);
    QVERIFY(messages.isEmpty());
    QVERIFY(errors.isEmpty());
}

void TestBrowserWindow::button5WithAnAddressTheBrowserRefuses_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("no scheme") << QStringLiteral("katalog.pl/");
    QTest::newRow("file") << QStringLiteral("file:///etc");
}

void TestBrowserWindow::button5WithAnAddressTheBrowserRefuses()
{
    QFETCH(QString, address);
    TForm1 form;
    form.ListView1->AddRow(address.toStdString(), {"---", "---", "---"});
    selectRow(form, 0);
    form.LabeledEdit1->SetText(QStringLiteral("katalog-testowy.pl"));

    QPointer<TForm2> refused = pressButton5(form);

    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.front().message.contains(address), qPrintable(errors.front().message));
    QVERIFY(refused);
    QVERIFY(refused->isHidden());
    QCOMPARE(refused->windowTitle(), QStringLiteral("Przeglądarka"));
}

void TestBrowserWindow::hiddenWindowShowsNoBoxOfItsPage_data()
{
    // A window never shown: its page runs and is filled, but nobody sees it.
    // A closed window's page runs nothing at all (closedWindowRunsNothing).
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariant>("answer");
    QTest::newRow("alert") << QStringLiteral("alert('<b>x</b>'); 'dalej'") << QVariant(QStringLiteral("dalej"));
    QTest::newRow("alert every turn") << QStringLiteral("for (var i = 0; i < 20; ++i) alert(i); 'dalej'")
                                      << QVariant(QStringLiteral("dalej"));
    QTest::newRow("confirm") << QStringLiteral("confirm('Dalej?')") << QVariant(false);
    QTest::newRow("prompt") << QStringLiteral("String(prompt('Ile?', '5'))") << QVariant(QStringLiteral("null"));
}

void TestBrowserWindow::hiddenWindowShowsNoBoxOfItsPage()
{
    QFETCH(QString, script);
    QFETCH(QVariant, answer);
    TForm2 form;
    form.StatusBar1->SetPanelText(2, QStringLiteral("x"));
    form.Navigate(m_server.Url("/pytania"));
    QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);
    QVERIFY(form.isHidden());

    BoxWatch boxes;
    QCOMPARE(pageGlobal(form, script), answer);
    QCOMPARE(boxes.seen.size(), 0);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestBrowserWindow::pageBoxHoldsItsWindowOnly_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("answer");
    const QString markup = QStringLiteral("<b>Uwaga</b> &amp; <img src=x onerror=alert(2)>\ndruga linia");
    const QString quoted = QStringLiteral("'<b>Uwaga</b> &amp; <img src=x onerror=alert(2)>\\ndruga linia'");
    QTest::newRow("alert") << QStringLiteral("alert(%1); 'dalej'").arg(quoted) << markup
                           << QVariant(QStringLiteral("dalej"));
    QTest::newRow("confirm") << QStringLiteral("confirm(%1)").arg(quoted) << markup << QVariant(true);
    QTest::newRow("prompt") << QStringLiteral("prompt(%1, 'domyślna')").arg(quoted) << markup
                            << QVariant(QStringLiteral("wpisana"));
    // A box shows a screenful of what the page gives, and says it is cut.
    QTest::newRow("long text") << QStringLiteral("alert('x'.repeat(100000)); 'dalej'")
                               << QString(2000, QLatin1Char('x')) + QChar(0x2026) << QVariant(QStringLiteral("dalej"));
    QTest::newRow("many lines") << QStringLiteral("confirm('a\\n'.repeat(1000))")
                                << QStringLiteral("a\n").repeated(24) + QStringLiteral("a") + QChar(0x2026)
                                << QVariant(true);
}

void TestBrowserWindow::pageBoxHoldsItsWindowOnly()
{
    QFETCH(QString, script);
    QFETCH(QString, text);
    QFETCH(QVariant, answer);
    TForm1 mainWindow;
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    auto form = openWindow("/pytania", QStringLiteral("x"));
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);

    qsizetype messagesWhileAsked = -1;
    bool pageTookInputWhileAsked = true;
    QWindow* modalWhileAsked = nullptr;
    BoxWatch boxes([&](QDialog* dialog) {
        pageTookInputWhileAsked = form->WebBrowser1->isEnabled();
        modalWhileAsked = QGuiApplication::modalWindow();
        // The main window takes a click while the page waits for its answer.
        // The click goes through the window system's way in, where a window
        // that a modal box blocks loses it.
        QTest::mouseClick(mainWindow.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          mainWindow.Button5->mapTo(&mainWindow, mainWindow.Button5->rect().center()));
        messagesWhileAsked = messages.size();
        if (auto* field = dialog->findChild<QLineEdit*>())
            field->setText(QStringLiteral("wpisana"));
        pressOk(dialog);
    });
    QCOMPARE(pageGlobal(*form, script), answer);

    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(messagesWhileAsked, 1);
    QCOMPARE(messages.front().text, QStringLiteral("Proszę wybrać adres"));
    // No window is blocked by a modal box, which would keep the window
    // system's close from the page's window; the page itself takes no input
    // until its box is answered.
    QCOMPARE(boxes.seen.front().modality, Qt::NonModal);
    QCOMPARE(modalWhileAsked, nullptr);
    QVERIFY(!pageTookInputWhileAsked);
    QVERIFY(form->WebBrowser1->isEnabled());
    QCOMPARE(boxes.seen.front().owner, form.get());
    QCOMPARE(boxes.seen.front().checkBoxes, QStringList());
    QVERIFY2(boxes.seen.front().plainTexts.contains(text), qPrintable(boxes.seen.front().plainTexts.join('|')));
    QCOMPARE(boxes.seen.front().markupTexts, QStringList());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestBrowserWindow::boxOpenWhenTheWindowClosesIsCancelled()
{
    auto form = openWindow("/pytania", QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);

    BoxWatch boxes([&](QDialog* dialog) {
        if (form->isVisible())
            form->close();
        else
            dialog->reject();
    });
    // The page is given up once it is out of the box, so the script's
    // answer may never come back; when it does, it is no consent.
    std::optional<QVariant> answer;
    form->WebBrowser1->page()->runJavaScript(QStringLiteral("[confirm('Dalej?'), String(prompt('Ile?', '5'))].join()"),
                                             QWebEngineScript::MainWorld,
                                             [&answer](const QVariant& value) { answer = value; });
    QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser1->page()->lifecycleState(), QWebEnginePage::LifecycleState::Discarded,
                              kLoadTimeout);
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY(form->isHidden());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    if (answer && answer->isValid())
        QCOMPARE(*answer, QVariant(QStringLiteral("false,null")));
}

void TestBrowserWindow::closingTheWindowClosesItsBox_data()
{
    QTest::addColumn<CloseBy>("closeBy");
    QTest::newRow("window manager") << CloseBy::WindowSystem;
    QTest::newRow("keyboard in the box") << CloseBy::KeyInBox;
    QTest::newRow("keyboard in the window") << CloseBy::KeyInWindow;
    QTest::newRow("close()") << CloseBy::Program;
}

void TestBrowserWindow::closingTheWindowClosesItsBox()
{
    QFETCH(CloseBy, closeBy);
    auto form = openWindow("/co-sekunde", QStringLiteral("x"));
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    bool closeTried = false;
    bool closeTaken = false;
    BoxWatch boxes([&](QDialog* dialog) {
        if (closeTried || !form->isVisible()) {
            dialog->reject();
            return;
        }
        closeTried = true;
        switch (closeBy) {
        case CloseBy::WindowSystem:
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(form->windowHandle());
            break;
        case CloseBy::KeyInBox:
            pressCloseKey(dialog);
            break;
        case CloseBy::KeyInWindow:
            pressCloseKey(form.get());
            break;
        case CloseBy::Program:
            form->close();
            break;
        }
        // A close that did not take leaves the box up, and the test with it:
        // answered here, it fails below instead.
        closeTaken = form->isHidden();
        if (!closeTaken)
            dialog->reject();
    });
    QTRY_VERIFY_WITH_TIMEOUT(closeTried, kLoadTimeout);
    QVERIFY(closeTaken);
    QTRY_COMPARE_WITH_TIMEOUT(visibleDialogs(), 0, kCloseBound);
    // Given up, the page raises nothing more: one box in all.
    QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser1->page()->lifecycleState(), QWebEnginePage::LifecycleState::Discarded,
                              kLoadTimeout);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(visibleDialogs(), 0);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestBrowserWindow::pageBoxOffersToStopThePagesBoxes_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<qsizetype>("shown");
    // Five alerts, then a question: the fourth box and every later one offer
    // to stop the page's boxes; ticked, nothing more is shown and the
    // question is answered as cancelled.
    QTest::newRow("offer ticked") << true << QVariant(QStringLiteral("false,null")) << qsizetype(4);
    QTest::newRow("offer left") << false << QVariant(QStringLiteral("true,5")) << qsizetype(7);
}

void TestBrowserWindow::pageBoxOffersToStopThePagesBoxes()
{
    QFETCH(bool, tick);
    QFETCH(QVariant, answer);
    QFETCH(qsizetype, shown);
    BrowserPage::SetLeastBoxGap(std::chrono::milliseconds::zero());
    const auto restoreGap = qScopeGuard([] { BrowserPage::SetLeastBoxGap(std::chrono::milliseconds(-1)); });
    auto form = openWindow("/pytania", QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);

    BoxWatch boxes(answerOk(tick));
    QCOMPARE(pageGlobal(*form, QStringLiteral("for (var i = 0; i < 5; ++i) alert(i);"
                                              "[confirm('Dalej?'), String(prompt('Ile?', '5'))].join()")),
             answer);
    QCOMPARE(boxes.seen.size(), shown);
    const QStringList offer {QStringLiteral("Nie pokazuj kolejnych komunikatów tej strony")};
    for (qsizetype i = 0; i < boxes.seen.size(); ++i)
        QCOMPARE(boxes.seen.at(i).checkBoxes, i < BrowserPage::kBoxesBeforeOffer ? QStringList() : offer);
    // The page asks nothing more of a user who said so, later too.
    if (tick)
        QCOMPARE(pageGlobal(*form, QStringLiteral("alert('znowu'); 'dalej'")), QVariant(QStringLiteral("dalej")));
    QCOMPARE(boxes.seen.size(), shown);
    QCOMPARE(visibleDialogs(), 0);
}

void TestBrowserWindow::pageCannotAskFasterThanItIsAnswered_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<qsizetype>("shown");
    // A gap far longer than the test: what follows an answer at once is
    // answered as cancelled without a box.
    QTest::newRow("alert, then alert") << 600000 << QStringLiteral("alert(1); alert(2); 'dalej'")
                                       << QVariant(QStringLiteral("dalej")) << qsizetype(1);
    QTest::newRow("alert, then confirm") << 600000 << QStringLiteral("alert(1); String(confirm('Dalej?'))")
                                         << QVariant(QStringLiteral("false")) << qsizetype(1);
    QTest::newRow("confirm, then prompt")
        << 600000 << QStringLiteral("[confirm('Dalej?'), String(prompt('Ile?', '5'))].join()")
        << QVariant(QStringLiteral("true,null")) << qsizetype(1);
    // Without a gap every box is shown.
    QTest::newRow("no gap") << 0 << QStringLiteral("alert(1); [confirm('Dalej?'), prompt('Ile?', '5')].join()")
                            << QVariant(QStringLiteral("true,5")) << qsizetype(3);
}

void TestBrowserWindow::pageCannotAskFasterThanItIsAnswered()
{
    QFETCH(int, gapMs);
    QFETCH(QString, script);
    QFETCH(QVariant, answer);
    QFETCH(qsizetype, shown);
    BrowserPage::SetLeastBoxGap(std::chrono::milliseconds(gapMs));
    const auto restoreGap = qScopeGuard([] { BrowserPage::SetLeastBoxGap(std::chrono::milliseconds(-1)); });
    auto form = openWindow("/pytania", QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);

    BoxWatch boxes(answerOk());
    QCOMPARE(pageGlobal(*form, script), answer);
    QCOMPARE(boxes.seen.size(), shown);
    QCOMPARE(visibleDialogs(), 0);
}

void TestBrowserWindow::closedWindowRunsNothing_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("whileLoading");
    QTest::newRow("still loading") << QByteArray("w-trakcie") << true;
    QTest::newRow("loaded, a request open") << QByteArray("po") << false;
}

void TestBrowserWindow::closedWindowRunsNothing()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, whileLoading);
    const QByteArray endless = "/bez-konca/" + name;
    const QByteArray ticks = "/tik/" + name + "?";
    auto form = openWindow("/tyka/" + name, QStringLiteral("zamknięte.pl"));
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    if (!whileLoading)
        QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.OpenHeld(endless), 1, kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_server.Requests(ticks) >= 3, kLoadTimeout);
    const QString panel0 = form->StatusBar1->PanelText(0);

    QVERIFY(form->close());
    // The load ends: the browser gives up the request that never ends.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.OpenHeld(endless), 0, kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser1->page()->lifecycleState(), QWebEnginePage::LifecycleState::Discarded,
                              kLoadTimeout);

    const std::optional<qsizetype> later = requestsWhileTimePasses(ticks);
    QVERIFY2(later, "the witness page stalled");
    QCOMPARE(*later, 0);
    QCOMPARE(m_server.OpenHeld(endless), 0);
    // A closed window fills nothing: a document that came in after the
    // close would have set panel 0.
    QCOMPARE(form->StatusBar1->PanelText(0), panel0);
    QCOMPARE(form->StatusBar1->PanelText(2), QStringLiteral("zamknięte.pl"));
    QVERIFY(form->isHidden());
    QVERIFY(errors.isEmpty());
}

void TestBrowserWindow::closedWindowLeavesNoServiceWorker()
{
    const QByteArray ticks = "/tik/pracownik?";
    auto form = openWindow("/pracownik/strona", QStringLiteral("x"));
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);
    // Closed once the page knows how its registration ended: a worker that
    // was registered starts on its own, without the page.
    QTRY_VERIFY_WITH_TIMEOUT(pageGlobal(*form, QStringLiteral("outcome")) != QVariant(QStringLiteral("pending")),
                             kLoadTimeout);
    const QVariant outcome = pageGlobal(*form, QStringLiteral("outcome"));

    QVERIFY(form->close());
    QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser1->page()->lifecycleState(), QWebEnginePage::LifecycleState::Discarded,
                              kLoadTimeout);
    const std::optional<qsizetype> later = requestsWhileTimePasses(ticks);
    QVERIFY2(later, "the witness page stalled");
    QCOMPARE(*later, 0);
    // No worker was ever there: its script never left the browser.
    QCOMPARE(outcome, QVariant(QStringLiteral("TypeError")));
    QCOMPARE(m_server.Requests("/pracownik/sw.js"), 0);
    QCOMPARE(m_server.Requests(ticks), 0);
    QVERIFY(errors.isEmpty());
}

void TestBrowserWindow::pagesStartNothing_data()
{
    QTest::addColumn<QByteArray>("page");
    // What the page's script reports of the click; empty when the click is
    // a navigation or a download, which the page does not see end.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("download");

    const QByteArray button = "<button id=\"cel\">x</button>";
    const auto link = [](const QByteArray& attributes) { return "<a id=\"cel\" " + attributes + ">x</a>"; };
    QTest::newRow("link to an unknown scheme") << clickPage(link("href=\"foo://x/\"")) << QString() << false;
    QTest::newRow("mail link") << clickPage(link("href=\"mailto:katalog@127.0.0.1\"")) << QString() << false;
    QTest::newRow("address set by a click handler")
        << clickPage(button, "location = 'foo://z-skryptu/';") << QString() << false;
    QTest::newRow("attachment") << clickPage(link("href=\"/zalacznik\"")) << QString() << true;
    QTest::newRow("download link") << clickPage(link("href=\"/plik.txt\" download=\"pobrany.txt\"")) << QString()
                                   << true;
    QTest::newRow("unknown type") << clickPage(link("href=\"/nieznany\"")) << QString() << true;
    QTest::newRow("document the browser does not show")
        << clickPage(link("href=\"/dokument.pdf\"")) << QString() << true;
    QTest::newRow("location") << clickPage(
        button, "navigator.geolocation.getCurrentPosition(function () { report('granted'); }, "
                "function (e) { report('denied ' + e.code); });")
                              << QStringLiteral("denied 1") << false;
    QTest::newRow("notifications") << clickPage(button, "Notification.requestPermission().then(report, report);")
                                   << QStringLiteral("denied") << false;
    QTest::newRow("screen") << clickPage(button, settles("navigator.mediaDevices.getDisplayMedia({ video: true })"))
                            << QStringLiteral("NotAllowedError") << false;
    QTest::newRow("clipboard write") << clickPage(button, settles("navigator.clipboard.writeText('ze strony')"))
                                     << QStringLiteral("NotAllowedError") << false;
    QTest::newRow("clipboard read") << clickPage(button, settles("navigator.clipboard.readText()"))
                                    << QStringLiteral("NotAllowedError") << false;
    QTest::newRow("pointer lock") << clickPage(
        button, "document.addEventListener('pointerlockerror', function () { report('denied'); });\n"
                "document.addEventListener('pointerlockchange', function () { report('granted'); });\n"
                "event.target.requestPointerLock();")
                                  << QStringLiteral("denied") << false;
    QTest::newRow("full screen") << clickPage(button, settles("document.documentElement.requestFullscreen()"))
                                 << QStringLiteral("TypeError") << false;
}

void TestBrowserWindow::pagesStartNothing()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, outcome);
    QFETCH(bool, download);
    static int pages = 0;
    const QByteArray path = "/klik/" + QByteArray::number(++pages);
    m_server.Add(path, {kHtml, page});

    UrlCatcher desktop;
    const QStringList schemes {"foo", "mailto", "http", "https", "file"};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    const auto unset = qScopeGuard([&] {
        for (const QString& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    });

    auto form = openWindow(path, QStringLiteral("x"));
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);

    QWebEngineProfile* profile = form->WebBrowser1->page()->profile();
    QVERIFY(profile->isOffTheRecord());
    QTemporaryDir downloads;
    QVERIFY(downloads.isValid());
    profile->setDownloadPath(downloads.path());
    QList<QWebEngineDownloadRequest::DownloadState> asked;
    const QMetaObject::Connection seen
        = connect(profile, &QWebEngineProfile::downloadRequested, this,
                  [&](QWebEngineDownloadRequest* request) { asked.append(request->state()); });
    const auto disconnectSeen = qScopeGuard([&] { disconnect(seen); });
    // A refused address, like one handed over, ends its load at once.
    qsizetype ended = 0;
    connect(
        form->WebBrowser1->page(), &QWebEnginePage::loadingChanged, form.get(),
        [&](const QWebEngineLoadingInfo& info) { ended += info.status() != QWebEngineLoadingInfo::LoadStartedStatus; });

    QVERIFY2(clickInPage(*form), "the page never saw the click");
    if (!outcome.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(pageGlobal(*form, QStringLiteral("outcome")) != QVariant(QStringLiteral("pending")),
                                 kLoadTimeout);
        QCOMPARE(pageGlobal(*form, QStringLiteral("outcome")), QVariant(outcome));
    } else if (download) {
        QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), kLoadTimeout);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(ended > 0, kLoadTimeout);
    }
    QCOMPARE(desktop.opened, QList<QUrl>());
    for (const auto state : asked)
        QCOMPARE(state, QWebEngineDownloadRequest::DownloadCancelled);
    QCOMPARE(QDir(downloads.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QCOMPARE(form->WebBrowser1->url(), QUrl(m_server.Url(path)));
    QVERIFY(form->isVisible());
    QVERIFY(errors.isEmpty());
}

void TestBrowserWindow::pageCannotOpenWindows()
{
    auto form = openWindow("/pytania", QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar1->PanelText(0), QStringLiteral("Wczytano..."), kLoadTimeout);
    const qsizetype windows = QApplication::topLevelWidgets().size();

    QCOMPARE(pageGlobal(*form, QStringLiteral("String(window.open('/katalog', '_blank'))")),
             QVariant(QStringLiteral("null")));
    QCOMPARE(pageGlobal(*form, QStringLiteral("String(window.open('/katalog', 'nowe', 'width=200'))")),
             QVariant(QStringLiteral("null")));
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QCOMPARE(form->WebBrowser1->url().path(), QStringLiteral("/pytania"));
}

void TestBrowserWindow::localPageCannotReadOtherFiles()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile secret(folder.filePath(QStringLiteral("sekret.txt")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    QVERIFY(secret.write("tajne") > 0);
    secret.close();
    QFile page(folder.filePath(QStringLiteral("strona.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    QVERIFY(page.write("<!DOCTYPE html><html><body><script>\n"
                       "var outcome = 'pending';\n"
                       "var request = new XMLHttpRequest();\n"
                       "request.onload = function () { outcome = 'read: ' + request.responseText; };\n"
                       "request.onerror = function () { outcome = 'refused'; };\n"
                       "try { request.open('GET', 'sekret.txt'); request.send(); }\n"
                       "catch (e) { outcome = 'refused'; }\n"
                       "</script></body></html>")
            > 0);
    page.close();

    // Navigate takes no file address, and the browser loads none by any
    // other way either: the page saved to disk never runs.
    TForm2 form;
    QSignalSpy loaded(form.WebBrowser1, &QWebEngineView::loadFinished);
    form.WebBrowser1->load(QUrl::fromLocalFile(page.fileName()));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kLoadTimeout);
    QCOMPARE(loaded.front().front(), QVariant(false));
    QCOMPARE(pageGlobal(form, QStringLiteral("typeof outcome")), QVariant(QStringLiteral("undefined")));
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox refuses to start as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    toolkit::TApplication app(argc, argv);
    IsolatedSettings settings;
    TestBrowserWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestBrowserWindow.moc"
