#pragma once
// What window tests share: the application object the program runs with,
// settings of their own, message and error boxes recorded instead of shown, a
// stand-in for the open-file dialog, and list files written on the fly.

#include "support/IsolatedSettings.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"

#include <QTemporaryDir>
#include <QTest>
#include <optional>

class WindowTest : public QObject {
public:
    struct ErrorRecord {
        QString caption;
        QString message;
    };

protected:
    // Call from init(): starts every test with no boxes seen and no file picked.
    void resetRecords()
    {
        messages.clear();
        errors.clear();
        pickedFile.reset();
        toolkit::SetMessageSink([this](const toolkit::MessageRecord& record) { messages.append(record); });
        toolkit::TApplication::Instance()->SetErrorSink(
            [this](const QString& caption, const QString& message) { errors.append({caption, message}); });
        toolkit::TOpenDialog::SetChooser([this] { return pickedFile; });
    }

    // Writes a list file and makes the open-file dialog pick it.
    QString pickFileWith(const QByteArray& bytes, const QString& name = QStringLiteral("lista.txt"))
    {
        const QString path = tempDir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        pickedFile = path;
        return path;
    }

    QList<toolkit::MessageRecord> messages;
    QList<ErrorRecord> errors;
    std::optional<QString> pickedFile;
    QTemporaryDir tempDir;
};

// A main() that runs a window test under the program's own application object.
#define TRAWLIK_WINDOW_TEST_MAIN(TestClass)                                                                            \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        toolkit::TApplication app(argc, argv);                                                                         \
        IsolatedSettings settings;                                                                                     \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
