// The multi-line box that reports fill: lines queued many a second reach it
// together.

#include "support/GuiTestBase.h"
#include "toolkit/Memo.h"
#include "toolkit/QtText.h"

#include <QSignalSpy>
#include <QTextDocument>

#include <string>
#include <vector>

class TestMemo : public GuiTestBase {
    Q_OBJECT
private slots:
    void queuedLinesReachTheBoxTogether();
};

// Lines that come many a second reach the box in one insertion, in the
// order they came, and the box's own reader sees them at once.
void TestMemo::queuedLinesReachTheBoxTogether()
{
    toolkit::TMemo box;
    toolkit::TMemo* memo = &box;
    QSignalSpy changes(memo->document(), &QTextDocument::contentsChange);
    const std::string longLine(5000, 'x');
    memo->QueueLine("pierwszy");
    memo->QueueLine(longLine);
    memo->QueueLine("trzeci");
    const std::vector<std::string> expected {
        "pierwszy", longLine.substr(0, 2048) + toolkit::FromQString(QStringLiteral(" […]")), "trzeci"};
    QCOMPARE(memo->Lines(), expected);
    QVERIFY(memo->toPlainText().isEmpty());
    QCOMPARE(changes.size(), 0);

    QTRY_COMPARE(memo->toPlainText(), toolkit::ToQString(expected[0] + '\n' + expected[1] + '\n' + expected[2]));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(memo->Lines(), expected);

    // A line appended at once comes after those still queued.
    memo->QueueLine("czwarty");
    memo->AppendLine("piaty");
    QVERIFY(memo->toPlainText().endsWith(QStringLiteral("trzeci\nczwarty\npiaty")));

    // Clearing the box drops what was queued for it.
    memo->QueueLine("stary");
    memo->Clear();
    memo->FlushQueuedLines();
    QVERIFY(memo->toPlainText().isEmpty());
    QVERIFY(memo->Lines().empty());
}

TRAWLIK_WINDOW_TEST_MAIN(TestMemo)
#include "TestMemo.moc"
