#pragma once
// The page of a browser window: what a directory's scripts may ask of the
// user, and what they may not do at all. A page shows web pages and nothing
// else: it starts no other program, saves no file and gets no device.

#include <QElapsedTimer>
#include <QPointer>
#include <QWebEnginePage>
#include <chrono>

class QCheckBox;
class QDialog;

class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    // The page's boxes belong to `window` and to nothing else.
    BrowserPage(QWidget* window, QObject* parent);

    // The window was closed or hidden by the program: it will not be shown
    // again, so the page asks nothing more, stops loading at once and gives
    // its document up.
    void WindowHidden();

    // From the box after this many on, a page's box offers to stop the
    // page's boxes for as long as its window is open.
    static constexpr int kBoxesBeforeOffer = 3;
    // A box that a page raises sooner than this after its previous box was
    // answered is answered as cancelled without being shown: nobody reads a
    // box and answers it faster, and a page asking again at once would
    // otherwise keep its box up for good.
    static constexpr std::chrono::milliseconds kLeastBoxGap {1000};
    // For tests: the gap in place of kLeastBoxGap; a negative one restores it.
    static void SetLeastBoxGap(std::chrono::milliseconds gap);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    // A box is shown only while the window is: a closed window is never shown
    // again, and a box of its own would wait for an answer nobody can give.
    // Nor when the user stopped the page's boxes, nor sooner than the least
    // gap after the last one, nor while one is up.
    bool mayAsk() const;
    // The check box that stops the page's boxes, owned by `box`, once the
    // page has shown enough of them; none before.
    QCheckBox* stopOffer(QDialog& box) const;
    // Shows `box` until it is answered or its window goes; its result.
    int ask(QDialog& box, const QCheckBox* offer);
    void discardIfGone();

    QPointer<QWidget> m_window;
    QPointer<QDialog> m_openBox;
    bool m_windowHidden = false;
    int m_boxesShown = 0;
    bool m_boxesStopped = false;
    // Since the last box was answered; invalid before the first.
    QElapsedTimer m_sinceLastBox;
    // The engine waits inside a box's answer: the page must not be torn
    // down under it.
    int m_asking = 0;
};
