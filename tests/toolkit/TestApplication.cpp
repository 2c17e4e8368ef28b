// The application object's services for every window: the title it takes
// from the program's path, and the standard error box with its full stop.

#include "support/GuiTestBase.h"
#include "text/Errors.h"
#include "toolkit/Application.h"

class TestApplication : public GuiTestBase {
    Q_OBJECT
private slots:
    void title_data();
    void title();
    void errorBoxFullStop_data();
    void errorBoxFullStop();
    void errorBoxForFailures();
};

void TestApplication::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("program") << "/usr/bin/Trawlik"
                             << "Trawlik";
    QTest::newRow("upper case") << "/opt/TRAWLIK"
                                << "Trawlik";
    // The folder and the extension go, and a name all in capitals keeps only its first:
    // TRAWLIK.EXE becomes Trawlik.
    QTest::newRow("extension") << "C:/x/TRAWLIK.EXE"
                               << "Trawlik";
    // A name in small letters stays as it is; no capital is added.
    QTest::newRow("lower case") << "trawlik"
                                << "trawlik";
}

void TestApplication::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(toolkit::TApplication::TitleFromPath(path), title);
}

// The rows agree with one rule: a full stop is added when the last character sorts after the full
// stop itself, 0x2E. So "!" (0x21) and ")" (0x29) get none, while letters and digits do.
void TestApplication::errorBoxFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "abc"
                            << "abc.";
    QTest::newRow("digit") << "1"
                           << "1.";
    QTest::newRow("full stop") << "abc."
                               << "abc.";
    QTest::newRow("exclamation sorts before") << "abc!"
                                              << "abc!";
    QTest::newRow("bracket sorts before") << "(x)"
                                          << "(x)";
    // The slash is 0x2F, right after the full stop, so it gets one although it is punctuation.
    QTest::newRow("slash sorts after") << "a/"
                                       << "a/.";
    QTest::newRow("Polish letter") << QStringLiteral("zażółć") << QStringLiteral("zażółć.");
    // With no last character to look at, the text stays empty and gains no lone full stop.
    QTest::newRow("empty") << ""
                           << "";
}

void TestApplication::errorBoxFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(toolkit::TApplication::WithFullStop(message), shown);
}

void TestApplication::errorBoxForFailures()
{
    // A handler's failure is shown and goes no further; the loop goes on.
    toolkit::RunHandler([] { throw text::Exception("Przerwano"); });
    // An int carries no message, yet it must be caught too; its box is shown with an empty text.
    toolkit::RunHandler([] { throw 42; });
    // Checked before the entries are read by index below, which follow the order in which the
    // handlers failed.
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors[0].message, QStringLiteral("Przerwano."));
    QCOMPARE(errors[1].message, QString());
    QCOMPARE(errors[0].caption, toolkit::TApplication::Instance()->Title());
}

TRAWLIK_WINDOW_TEST_MAIN(TestApplication)
#include "TestApplication.moc"
