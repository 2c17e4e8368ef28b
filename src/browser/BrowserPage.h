#pragma once
// The page of a browser window: what a directory's scripts may ask of the
// user, and what they may not do at all. A page shows web pages and nothing
// else: it starts no other program, saves no file and gets no device.

#include <QPointer>
#include <QWebEnginePage>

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
    // Nor while one is up.
    bool mayAsk() const;
    // Shows `box` until it is answered or its window goes; its result.
    int ask(QDialog& box);
    void discardIfGone();

    QPointer<QWidget> m_window;
    QPointer<QDialog> m_openBox;
    bool m_windowHidden = false;
    // The engine waits inside a box's answer: the page must not be torn
    // down under it.
    int m_asking = 0;
};
