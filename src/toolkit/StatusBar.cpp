#include "StatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace toolkit {

TStatusBar::TStatusBar(std::initializer_list<int> panelWidths, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(Height);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    int index = 0;
    for (int width : panelWidths) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(index++));
        // Fixed in both directions: a new text then does not invalidate the
        // window's layout, which would be laid out again after every report.
        panel->setFixedSize(width, Height);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(panel);
        m_panels.push_back(panel);
    }
    layout->addStretch(1);
}

void TStatusBar::SetPanelText(int index, const QString& text)
{
    QLabel* panel = Panel(index);
    panel->setText(text);
    panel->setAccessibleName(text);
}

QString TStatusBar::PanelText(int index) const { return Panel(index)->text(); }

} // namespace toolkit
