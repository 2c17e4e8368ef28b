#include "Unit2PrzegladarkaIE.h"

#include "browser/BrowserPage.h"
#include "text/Errors.h"
#include "toolkit/Application.h"
#include "toolkit/QtText.h"
#include "toolkit/StatusBar.h"

#include <QHideEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace {

// The domain is the user's text: it reaches the page's script engine only as
// a string literal in which every character that could end the literal, a
// line or the surrounding markup is a \u escape. The result is ASCII and
// valid as JSON too.
QString scriptStringLiteral(const QString& text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('"');
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        const bool plain = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z')
                           || (unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'-' || unit == u'_'
                           || unit == u' ';
        if (plain)
            literal += ch;
        else
            literal += QStringLiteral("\\u%1").arg(static_cast<unsigned>(unit), 4, 16, QLatin1Char('0'));
    }
    literal += QLatin1Char('"');
    return literal;
}

// The chain document -> all -> keyword -> value, run in the application's
// isolated world: the page's own scripts can neither see the value nor
// intercept the write through replaced setters. Every outcome comes back as
// data; nothing of the page is trusted to throw across the boundary.
const char* const FillFunction = R"js(
(function (value) {
    'use strict';
    var doc = window.document;
    if (!(doc instanceof HTMLDocument) || !('all' in doc))
        return { outcome: 'notHtml', detail: String(doc && doc.contentType) };
    var found = doc.all.namedItem('keyword');
    if (found === null)
        return { outcome: 'noElement' };
    if (!(found instanceof Element))
        return { outcome: 'severalElements' };
    if (!('value' in found))
        return { outcome: 'notAField' };
    try {
        found.value = value;
    } catch (e) {
        return { outcome: 'writeFailed', detail: String((e && e.message) || e) };
    }
    return { outcome: 'filled' };
})
)js";

QString fillScript(const QString& value)
{
    return QString::fromLatin1(FillFunction).trimmed() + QLatin1Char('(') + scriptStringLiteral(value)
           + QLatin1Char(')');
}

[[noreturn]] void Fail(const QString& message) { throw text::Exception(toolkit::FromQString(message)); }

} // namespace

TForm2::TForm2(QWidget* parent)
    : QMainWindow(parent),
      WebBrowser1(new QWebEngineView(this)),
      StatusBar1(new toolkit::TStatusBar({150, 200, 150}, this))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Przeglądarka"));

    m_page = new BrowserPage(this, WebBrowser1);
    WebBrowser1->setPage(m_page);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setAccessibleName(QStringLiteral("Strona katalogu"));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    setCentralWidget(WebBrowser1);
    setStatusBar(StatusBar1);

    resize(711, 557);
    move(0, 0);

    // The keyboard closes the window as its title bar does (a page's box
    // takes the same keys while it is up).
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);

    // A new load makes any fill still under way speak of a document that is
    // being replaced: its answer, empty or not, no longer concerns the window.
    connect(WebBrowser1, &QWebEngineView::loadStarted, this, [this] { ++m_fillSerial; });
    toolkit::ConnectHandler(WebBrowser1, &QWebEngineView::loadFinished, this,
                            [this] { WebBrowser1DocumentComplete(); });
}

TForm2::~TForm2()
{
    // The page may answer pending fills, or report a load, while it is torn
    // down: the window must still be whole then and must not take them up.
    ++m_fillSerial;
    disconnect(WebBrowser1, nullptr, this, nullptr);
    delete WebBrowser1;
    WebBrowser1 = nullptr;
    m_page = nullptr;
}

void TForm2::Navigate(const QString& address)
{
    const QUrl url(address);
    // The engine would accept a relative or malformed address silently and
    // show an empty page; the user is better served by being told.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        Fail(QStringLiteral("Przeglądarka nie może otworzyć adresu \"%1\": to nie jest pełny adres strony "
                            "(np. http://katalog.pl/)")
                 .arg(address));
    // A directory is a web page; any other scheme reaches local files, runs
    // script or hands the address to another program.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        Fail(QStringLiteral("Przeglądarka nie może otworzyć adresu \"%1\": otwiera tylko adresy http:// i https://")
                 .arg(address));
    // The engine reports the start of the load later, and an answer about
    // the document being replaced may come back before that.
    ++m_fillSerial;
    WebBrowser1->load(url);
}

void TForm2::hideEvent(QHideEvent* event)
{
    // Hidden by the program or closed by the user, not minimised. The window
    // is never shown again: no document of it is seen, none is filled.
    if (!event->spontaneous() && m_page) {
        ++m_fillSerial;
        disconnect(WebBrowser1, &QWebEngineView::loadFinished, this, nullptr);
        m_page->WindowHidden();
    }
    QMainWindow::hideEvent(event);
}

void TForm2::WebBrowser1DocumentComplete()
{
    StatusBar1->SetPanelText(0, QStringLiteral("Wczytano..."));
    const quint64 fill = ++m_fillSerial;
    const QPointer<TForm2> window(this);
    WebBrowser1->page()->runJavaScript(fillScript(StatusBar1->PanelText(2)), QWebEngineScript::ApplicationWorld,
                                       [window, fill](const QVariant& answer) {
                                           if (!window || window->m_fillSerial != fill)
                                               return;
                                           toolkit::RunHandler([&] { window->FillAnswered(answer); });
                                       });
}

void TForm2::FillAnswered(const QVariant& answer)
{
    const QVariantMap result = answer.toMap();
    const QString outcome = result.value(QStringLiteral("outcome")).toString();
    const QString detail = result.value(QStringLiteral("detail")).toString();

    if (outcome == QLatin1String("filled"))
        return;
    if (outcome == QLatin1String("notHtml"))
        Fail(QStringLiteral("Wczytany dokument nie jest stroną HTML (typ %1)").arg(detail));

    QString why;
    if (outcome == QLatin1String("noElement"))
        why = QStringLiteral("Strona nie ma elementu o nazwie keyword");
    else if (outcome == QLatin1String("severalElements"))
        why = QStringLiteral("Strona ma kilka elementów o nazwie keyword");
    else if (outcome == QLatin1String("notAField"))
        why = QStringLiteral("Element o nazwie keyword nie przyjmuje wartości");
    else if (outcome == QLatin1String("writeFailed"))
        why = QStringLiteral("Nie można wpisać wartości do elementu keyword: ") + detail;
    else
        // No answer at all while this document is still the current one.
        Fail(QStringLiteral("Nie można odczytać dokumentu wczytanej strony"));
    StatusBar1->SetPanelText(0, why);
}
