#include "StatusBar.h"

#include <QLabel>

namespace toolkit {

namespace {

constexpr int kGap = 2;

} // namespace

// QStatusBar's own layout keeps a margin above and below its items that a
// bar 19 high has no room for; the panels are placed here instead, and the
// bar's layout holds nothing.
TStatusBar::TStatusBar(std::initializer_list<int> panelWidths, QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    setFixedHeight(Height);
    int index = 0;
    int x = 0;
    for (int width : panelWidths) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(index++));
        // Fixed in both directions: a new text then does not invalidate the
        // window's layout, which would be laid out again after every report.
        panel->setFixedSize(width, Height);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        panel->move(x, 0);
        x += width + kGap;
        m_panels.push_back(panel);
    }
}

void TStatusBar::SetPanelText(int index, const QString& text)
{
    QLabel* panel = Panel(index);
    panel->setText(text);
    panel->setAccessibleName(text);
}

QString TStatusBar::PanelText(int index) const { return Panel(index)->text(); }

} // namespace toolkit
