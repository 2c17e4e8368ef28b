#include "BrowserPage.h"

#include "toolkit/QtText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <algorithm>

namespace {

// A page may pass megabytes to a box; a screenful is all the user can read.
constexpr qsizetype kBoxTextLimit = 2000;
constexpr qsizetype kBoxLineLimit = 25;

const QString& BoxCaption()
{
    static const QString caption = QStringLiteral("Komunikat strony");
    return caption;
}

// The page's text as it stands, cut to what a box can show.
QString BoxText(const QString& text)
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
void SetPlainText(QMessageBox& box, const QString& text)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(BoxText(text));
}

} // namespace

BrowserPage::BrowserPage(QWidget* window, QObject* parent) : QWebEnginePage(parent), m_window(window)
{
    QWebEngineSettings* page = settings();
    // Nothing would show a new window, nor own it.
    page->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // A directory page saved to disk must not read the user's other files.
    page->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);

    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    // Queued: the window's fill of the document goes first.
    connect(
        this, &QWebEnginePage::loadFinished, this,
        [this] {
            m_loading = false;
            restIfIdle();
        },
        Qt::QueuedConnection);
    connect(this, &QWebEnginePage::visibleChanged, this, &BrowserPage::restIfIdle);
}

void BrowserPage::WindowHidden()
{
    m_windowHidden = true;
    if (m_openBox)
        m_openBox->reject();
    restIfIdle();
}

void BrowserPage::restIfIdle()
{
    // A page that alerts, reloads or navigates on a timer would otherwise go
    // on for as long as the program runs, with nobody to see it. A document
    // still loading is let in first: it gets its fill like any other.
    if (m_windowHidden && !m_loading && !isVisible() && m_window && !m_window->isVisible()
        && lifecycleState() == LifecycleState::Active)
        setLifecycleState(LifecycleState::Frozen);
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType) { return nullptr; }

bool BrowserPage::mayAsk() const { return m_window && m_window->isVisible(); }

int BrowserPage::ask(QDialog& box)
{
    // Modal to its own window only: the main window and the other browser
    // windows go on working while the page waits for its answer.
    box.setWindowModality(Qt::WindowModal);
    m_openBox = &box;
    const int answer = box.exec();
    m_openBox = nullptr;
    return answer;
}

void BrowserPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    if (!mayAsk())
        return;
    QMessageBox box(QMessageBox::Information, BoxCaption(), QString(), QMessageBox::Ok, m_window);
    SetPlainText(box, msg);
    ask(box);
}

bool BrowserPage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    if (!mayAsk())
        return false;
    QMessageBox box(QMessageBox::Question, BoxCaption(), QString(), QMessageBox::Ok | QMessageBox::Cancel, m_window);
    SetPlainText(box, msg);
    ask(box);
    // A box closed from outside has no button clicked: that is no consent.
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

bool BrowserPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result)
{
    if (!mayAsk())
        return false;
    QDialog box(m_window);
    box.setWindowTitle(BoxCaption());
    auto* question = new QLabel(&box);
    question->setTextFormat(Qt::PlainText);
    question->setWordWrap(true);
    question->setText(BoxText(msg));
    auto* answer = new QLineEdit(defaultValue.left(kBoxTextLimit), &box);
    question->setBuddy(answer);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(question);
    layout->addWidget(answer);
    layout->addWidget(buttons);
    if (ask(box) != QDialog::Accepted)
        return false;
    *result = answer->text();
    return true;
}
