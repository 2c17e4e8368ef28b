#pragma once
// The browser window: one directory opened in an embedded browser, its
// search field filled with the searched domain after every finished load.

#include <QWidget>

class QWebEngineView;

namespace toolkit {
class TStatusBar;
}

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QWebEngineView* WebBrowser1;
    toolkit::TStatusBar* StatusBar1;

    // Opens `address` as it stands; raises a failure when the browser
    // refuses it.
    void Navigate(const QString& address);

    void WebBrowser1DocumentComplete();
};
