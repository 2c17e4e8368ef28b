#pragma once

#include <QWidget>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class QLabel;

namespace toolkit {

// A status bar of fixed-width panels, each a real label, so that screen
// readers read its texts. Texts are Windows-1250.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    TStatusBar(std::initializer_list<int> panelWidths, QWidget* parent = nullptr);

    int PanelCount() const { return static_cast<int>(m_panels.size()); }
    void SetPanelText(int index, std::string_view text);
    std::string PanelText(int index) const;
    QLabel* Panel(int index) const { return m_panels.at(static_cast<size_t>(index)); }

    static constexpr int Height = 19;

private:
    std::vector<QLabel*> m_panels;
};

} // namespace toolkit
