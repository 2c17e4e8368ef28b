// The status bar of fixed panels: a text queued many times a second is
// shown, and announced, once.

#include "support/GuiTestBase.h"
#include "toolkit/StatusBar.h"

#include <QLabel>
#include <QSignalSpy>

class TestStatusBar : public GuiTestBase {
    Q_OBJECT
private slots:
    void queuedPanelTextShownOnce();
};

// A panel text set many times a second: the label and its accessible name
// change once, to the latest, and no later flush shows it again; a text set
// at once wins over a queued one.
void TestStatusBar::queuedPanelTextShownOnce()
{
    toolkit::TStatusBar statusBar({250, 150, 150, 60});
    toolkit::TStatusBar* bar = &statusBar;
    QLabel* panel = bar->Panel(2);
    bar->SetPanelText(2, QStringLiteral("Nie: 0 Tak: 0"));
    QSignalSpy shown(bar, &toolkit::TStatusBar::panelTextShown);
    for (int found = 1; found <= 3; ++found)
        bar->QueuePanelText(2, QStringLiteral("Nie: 0 Tak: %1").arg(found));
    QCOMPARE(bar->PanelText(2), QStringLiteral("Nie: 0 Tak: 3"));
    QCOMPARE(panel->text(), QStringLiteral("Nie: 0 Tak: 0"));
    QTRY_COMPARE(panel->text(), QStringLiteral("Nie: 0 Tak: 3"));
    QCOMPARE(panel->accessibleName(), QStringLiteral("Nie: 0 Tak: 3"));
    bar->FlushQueuedTexts();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0][0].toInt(), 2);
    QCOMPARE(shown[0][1].toString(), QStringLiteral("Nie: 0 Tak: 3"));

    bar->QueuePanelText(2, QStringLiteral("Nie: 1 Tak: 3"));
    bar->SetPanelText(2, QStringLiteral("Nie: 9 Tak: 9"));
    bar->FlushQueuedTexts();
    QCOMPARE(panel->text(), QStringLiteral("Nie: 9 Tak: 9"));
    QCOMPARE(bar->PanelText(2), QStringLiteral("Nie: 9 Tak: 9"));
    QCOMPARE(shown.size(), 2);
}

TRAWLIK_WINDOW_TEST_MAIN(TestStatusBar)
#include "TestStatusBar.moc"
