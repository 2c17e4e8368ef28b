#pragma once
// The page of a browser window: what a directory's scripts may ask of the
// user, and what they may not do at all.

#include <QPointer>
#include <QWebEnginePage>

class QDialog;

class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    // The page's boxes belong to `window` and to nothing else.
    BrowserPage(QWidget* window, QObject* parent);

    // The window was closed or hidden by the program: it will not be shown
    // again, so the page asks nothing more and, once its document is in,
    // stops running.
    void WindowHidden();

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    // A box is shown only while the window is: a closed window is never shown
    // again, and a box of its own would wait for an answer nobody can give.
    bool mayAsk() const;
    // Shows `box` until it is answered; its result.
    int ask(QDialog& box);
    void restIfIdle();

    QPointer<QWidget> m_window;
    QPointer<QDialog> m_openBox;
    // A page is made to load a document: until the first one is in, a load
    // is under way even though the engine has not said so yet.
    bool m_loading = true;
    bool m_windowHidden = false;
};
