#pragma once
// The browser window: one directory opened in an embedded browser, its
// search field filled with the searched domain after every finished load
// until the window is closed.

#include <QMainWindow>

class BrowserPage;
class QVariant;
class QWebEngineView;

namespace toolkit {
class TStatusBar;
}

class TForm2 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    QWebEngineView* WebBrowser1;
    toolkit::TStatusBar* StatusBar1;

    // Opens `address` as it stands; raises a failure when the browser
    // refuses it.
    void Navigate(const QString& address);

    void WebBrowser1DocumentComplete();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // Runs on the UI thread once the page has answered a fill.
    void FillAnswered(const QVariant& answer);

    // Only the answer to the latest fill may touch the window, and only
    // until another load is asked for or starts: any other answer speaks of
    // a document that is gone.
    quint64 m_fillSerial = 0;
    BrowserPage* m_page = nullptr;
};
