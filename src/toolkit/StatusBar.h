#pragma once
// The status bar of the window's design: fixed panels of text.

#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <initializer_list>
#include <map>
#include <vector>

class QLabel;

namespace toolkit {

// A status bar of fixed-width panels, each a real label, so that screen
// readers find a status bar and read its texts. Install it with
// QMainWindow::setStatusBar.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(std::initializer_list<int> panelWidths, QWidget* parent = nullptr);

    int PanelCount() const { return static_cast<int>(m_panels.size()); }
    void SetPanelText(int index, const QString& text);
    // For a text that changes many times a second: the panel shows the
    // latest within kQueuedTextDelayMs, and a screen reader hears of it
    // once, not of every change.
    void QueuePanelText(int index, const QString& text);
    // Shows the queued texts now.
    void FlushQueuedTexts();
    // The latest text, queued or shown.
    QString PanelText(int index) const;
    QLabel* Panel(int index) const { return m_panels.at(static_cast<size_t>(index)); }

    // Takes `widget` into the space right of the panels; trailing widgets
    // share that space equally, in the order they were added. (QStatusBar's
    // own addWidget would lay its widget over the panels.)
    void AddTrailingWidget(QWidget* widget);

    static constexpr int kHeight = 19;
    static constexpr int kQueuedTextDelayMs = 100;

signals:
    // A panel's label and accessible name have changed: what a screen
    // reader hears of.
    void panelTextShown(int index, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTrailingWidgets();

    std::vector<QLabel*> m_panels;
    std::map<int, QString> m_queued;
    QTimer m_flush;
    int m_panelsEnd = 0;
    std::vector<QPointer<QWidget>> m_trailing;
};

} // namespace toolkit
