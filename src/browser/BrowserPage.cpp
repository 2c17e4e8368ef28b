#include "BrowserPage.h"

#include "toolkit/QtText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <algorithm>

namespace {

// A page may pass megabytes to a box; a screenful is all the user can read.
constexpr qsizetype kBoxTextLimit = 2000;
constexpr qsizetype kBoxLineLimit = 25;

std::chrono::milliseconds& leastBoxGap()
{
    static std::chrono::milliseconds gap = BrowserPage::kLeastBoxGap;
    return gap;
}

const QString& boxCaption()
{
    static const QString caption = QStringLiteral("Komunikat strony");
    return caption;
}

// The page's text as it stands, cut to what a box can show.
QString boxText(const QString& text)
{
    qsizetype end = std::min(text.size(), kBoxTextLimit);
    qsizetype lines = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++lines == kBoxLineLimit) {
            end = i;
            break;
        }
    }
    return toolkit::Shortened(text, end);
}

// Never read as markup.
void setPlainText(QMessageBox& box, const QString& text)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(boxText(text));
}

// A service worker outlives the page that registered it: the engine keeps it
// running, and fetching, for a while after its window is closed and the page
// discarded, and a window closed by the user must stop everything. Checking
// a directory by hand needs no worker, so none is ever registered: its
// script is refused before it leaves the browser. The worker's requests
// belong to no page, so only the profile sees them, never a page's own
// interceptor.
class NoServiceWorkers : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker)
            info.block(true);
    }
};

// The engine's default profile keeps nothing on disk and lives until the
// last page is gone, which a profile of our own, destroyed with the
// application object, would not guarantee for the windows that object owns.
// Every page of the program shares it, so the refusals below cover them all,
// and they are in place before the first page exists.
QWebEngineProfile* sharedProfile()
{
    static QWebEngineProfile* const profile = [] {
        QWebEngineProfile* shared = QWebEngineProfile::defaultProfile();
        // A page saves nothing on the user's disk, whatever it announces.
        QObject::connect(shared, &QWebEngineProfile::downloadRequested, shared,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        shared->setUrlRequestInterceptor(new NoServiceWorkers(shared));
        return shared;
    }();
    return profile;
}

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

BrowserPage::BrowserPage(QWidget* window, QObject* parent) : QWebEnginePage(sharedProfile(), parent), m_window(window)
{
    QWebEngineSettings* page = settings();
    // Nothing would show a new window, nor own it.
    page->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // A directory page saved to disk must not read the user's other files.
    page->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // An address the engine cannot show itself would go to another program.
    page->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // The clipboard, the screen and the window frame are the user's, not the
    // page's; a document the engine cannot show is a download, refused.
    for (const auto attribute :
         {QWebEngineSettings::JavascriptCanAccessClipboard, QWebEngineSettings::JavascriptCanPaste,
          QWebEngineSettings::ScreenCaptureEnabled, QWebEngineSettings::FullScreenSupportEnabled,
          QWebEngineSettings::AllowWindowActivationFromJavaScript, QWebEngineSettings::PluginsEnabled,
          QWebEngineSettings::PdfViewerEnabled, QWebEngineSettings::NavigateOnDropEnabled})
        page->setAttribute(attribute, false);

    // No device, no notification, no pointer lock, no full screen, no
    // handler for a scheme and no file of the user's: nobody asked the user,
    // and the page is a directory's, not the user's.
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });

    connect(this, &QWebEnginePage::visibleChanged, this, &BrowserPage::discardIfGone);
}

void BrowserPage::WindowHidden()
{
    m_windowHidden = true;
    if (m_openBox)
        m_openBox->reject();
    // Nobody will see the rest: a resource that never ends would keep the
    // load, and with it the page's scripts, going for as long as the program
    // runs.
    triggerAction(Stop);
    discardIfGone();
}

void BrowserPage::discardIfGone()
{
    // Discarded rather than frozen: a frozen page keeps its document, and
    // with it whatever the page has piled up, in the renderer. The engine
    // discards only a page that is not shown, which the view reports a
    // little after the window is hidden.
    if (m_windowHidden && m_asking == 0 && !isVisible() && lifecycleState() != LifecycleState::Discarded)
        setLifecycleState(LifecycleState::Discarded);
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/, bool /*isMainFrame*/)
{
    // Any other scheme reads local files, runs an address as script or is
    // handed to another program, in a frame as much as in the page; and a
    // closed window loads nothing more.
    return !m_windowHidden && isWebScheme(url);
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType /*type*/) { return nullptr; }

void BrowserPage::SetLeastBoxGap(std::chrono::milliseconds gap)
{
    leastBoxGap() = gap < std::chrono::milliseconds::zero() ? kLeastBoxGap : gap;
}

bool BrowserPage::mayAsk() const
{
    if (!m_window || !m_window->isVisible() || m_boxesStopped || m_asking > 0)
        return false;
    return !m_sinceLastBox.isValid() || std::chrono::milliseconds(m_sinceLastBox.elapsed()) >= leastBoxGap();
}

QCheckBox* BrowserPage::stopOffer(QDialog& box) const
{
    if (m_boxesShown < kBoxesBeforeOffer)
        return nullptr;
    return new QCheckBox(QStringLiteral("Nie pokazuj kolejnych komunikatów tej strony"), &box);
}

int BrowserPage::ask(QDialog& box, const QCheckBox* offer)
{
    // Not modal in Qt's sense: the window system's close of a window that a
    // modal box blocks never reaches the window, and a page that asks again
    // and again would keep its window open for good. The box stays above
    // its own window, whose page takes no input until the box is answered;
    // closing the window answers the box as cancelled (WindowHidden). The
    // main window and the other browser windows go on working meanwhile.
    box.setWindowModality(Qt::NonModal);
    auto* closeWindow = new QShortcut(QKeySequence::Close, &box);
    connect(closeWindow, &QShortcut::activated, m_window.data(), &QWidget::close);
    const QPointer<QWebEngineView> view(QWebEngineView::forPage(this));
    if (view)
        view->setEnabled(false);
    QEventLoop answered;
    connect(&box, &QDialog::finished, &answered, &QEventLoop::quit);
    m_openBox = &box;
    ++m_asking;
    ++m_boxesShown;
    box.show();
    // A box answered while it was being shown has already said so.
    if (box.isVisible())
        answered.exec();
    --m_asking;
    m_openBox = nullptr;
    m_sinceLastBox.start();
    if (offer && offer->isChecked())
        m_boxesStopped = true;
    if (view)
        view->setEnabled(true);
    // A window closed while the page waited gives its page up once the
    // engine is out of the box's call.
    if (m_windowHidden)
        QMetaObject::invokeMethod(this, &BrowserPage::discardIfGone, Qt::QueuedConnection);
    return box.result();
}

void BrowserPage::javaScriptAlert(const QUrl& /*securityOrigin*/, const QString& msg)
{
    if (!mayAsk())
        return;
    QMessageBox box(QMessageBox::Information, boxCaption(), QString(), QMessageBox::Ok, m_window);
    setPlainText(box, msg);
    QCheckBox* offer = stopOffer(box);
    box.setCheckBox(offer);
    ask(box, offer);
}

bool BrowserPage::javaScriptConfirm(const QUrl& /*securityOrigin*/, const QString& msg)
{
    if (!mayAsk())
        return false;
    QMessageBox box(QMessageBox::Question, boxCaption(), QString(), QMessageBox::Ok | QMessageBox::Cancel, m_window);
    setPlainText(box, msg);
    QCheckBox* offer = stopOffer(box);
    box.setCheckBox(offer);
    ask(box, offer);
    // A box closed from outside has no button clicked: that is no consent.
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

bool BrowserPage::javaScriptPrompt(const QUrl& /*securityOrigin*/, const QString& msg, const QString& defaultValue,
                                   QString* result)
{
    if (!mayAsk())
        return false;
    QDialog box(m_window);
    box.setWindowTitle(boxCaption());
    auto* question = new QLabel(&box);
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    question->setText(boxText(msg));
    auto* answer = new QLineEdit(defaultValue.left(kBoxTextLimit), &box);
    question->setBuddy(answer);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(question);
    layout->addWidget(answer);
    QCheckBox* offer = stopOffer(box);
    if (offer)
        layout->addWidget(offer);
    layout->addWidget(buttons);
    if (ask(box, offer) != QDialog::Accepted)
        return false;
    *result = answer->text();
    return true;
}
