#pragma once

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

    static constexpr int Height = 19;

private:
    std::vector<QLabel*> m_panels;
};

} // namespace toolkit
