// The start of the window mode inside its one guard.

#include "app/StartUp.h"
#include "mainwindow/Unit1.h"
#include "mainwindow/WindowMode.h"
#include "support/GuiTestBase.h"
#include "text/Errors.h"
#include "toolkit/Application.h"
#include "toolkit/QtText.h"

#include <QApplication>
#include <QTimer>

#include <memory>

class TestStartUp : public GuiTestBase {
    Q_OBJECT
private slots:
    void startUpGuard_data();
    void startUpGuard();
};

// The start of the window mode: a failure of the process's set-up, which
// comes after the application object, is shown in the standard error box
// and the program ends with no window; without one the window runs until
// it is closed.
void TestStartUp::startUpGuard_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("set-up fails") << QStringLiteral("Nie można przygotować biblioteki sieciowej");
    QTest::newRow("set-up succeeds") << QString();
}

void TestStartUp::startUpGuard()
{
    QFETCH(QString, failure);
    bool appExisted = false;
    // The window comes up, and the user closes it.
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, this, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<TForm1*>(window) && window->isVisible())
                window->close();
        }
    });
    closer.start();
    const std::unique_ptr<TForm1> window = RunWindowMode([&] {
        appExisted = toolkit::TApplication::Instance() != nullptr;
        if (!failure.isEmpty())
            throw text::Exception(toolkit::FromQString(failure));
    });
    QVERIFY(appExisted);
    if (failure.isEmpty()) {
        QVERIFY(errors.isEmpty());
        QVERIFY(window);
        QVERIFY(!window->isVisible());
    } else {
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].message, failure + '.');
        QCOMPARE(errors[0].caption, toolkit::TApplication::Instance()->Title());
        QVERIFY(!window);
    }
}

TRAWLIK_WINDOW_TEST_MAIN(TestStartUp)
#include "TestStartUp.moc"
