#pragma once
// The base of the window tests: message and error boxes recorded instead of
// shown, a stand-in for the open-file dialog, list files written on the fly,
// and a check that no thread a test started outlives it. QtTest runs init()
// before and cleanup() after every test function; an override calls the
// base's init() first and its cleanup() last.

#include "support/IsolatedSettings.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

class GuiTestBase : public QObject {
    Q_OBJECT
public:
    struct ErrorRecord {
        QString caption;
        QString message;
    };

protected slots:
    // Nothing recorded and no file picked.
    virtual void init();
    // Every thread object of the test has ended, and the history's work.
    virtual void cleanup();

protected:
    // Writes a list file and makes the open-file dialog pick it.
    QString pickFileWith(const QByteArray& bytes, const QString& name = QStringLiteral("lista.txt"));

    QList<toolkit::MessageRecord> messages;
    QList<ErrorRecord> errors;
    std::optional<QString> pickedFile;
    QTemporaryDir tempDir;
};

// A main() that runs a window test under the program's own application object,
// with settings of its own so that no test reads or writes the user's.
#define TRAWLIK_WINDOW_TEST_MAIN(TestClass)                                                                            \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        toolkit::TApplication app(argc, argv);                                                                         \
        IsolatedSettings settings;                                                                                     \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
