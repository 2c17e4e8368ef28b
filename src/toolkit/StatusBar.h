#pragma once

#include <QPointer>
#include <QStatusBar>
#include <initializer_list>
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
    QString PanelText(int index) const;
    QLabel* Panel(int index) const { return m_panels.at(static_cast<size_t>(index)); }

    // Takes `widget` into the space right of the panels; trailing widgets
    // share that space equally, in the order they were added. (QStatusBar's
    // own addWidget would lay its widget over the panels.)
    void AddTrailingWidget(QWidget* widget);

    static constexpr int kHeight = 19;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTrailingWidgets();

    std::vector<QLabel*> m_panels;
    int m_panelsEnd = 0;
    std::vector<QPointer<QWidget>> m_trailing;
};

} // namespace toolkit
