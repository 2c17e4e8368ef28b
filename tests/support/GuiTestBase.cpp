#include "GuiTestBase.h"

#include "history/JobQueue.h"
#include "toolkit/Thread.h"

#include <QFile>
#include <chrono>

void GuiTestBase::init()
{
    messages.clear();
    errors.clear();
    pickedFile.reset();
    toolkit::SetMessageSink([this](const toolkit::MessageRecord& record) { messages.append(record); });
    toolkit::TApplication::Instance()->SetErrorSink([this](const QString& caption, const QString& message) {
        errors.append({caption, message});
    });
    toolkit::TOpenDialog::SetChooser([this] { return pickedFile; });
}

void GuiTestBase::cleanup()
{
    // A thread that never ends would hold up the program's exit; the event
    // loop turns meanwhile, so that endings waiting for the UI thread get it.
    QTRY_VERIFY2(toolkit::TThread::WaitForAll(std::chrono::milliseconds(0)), "a thread of this test has not ended");
    // Nor may a recording of its runs go on into the next test.
    QVERIFY2(history::JobQueue::Instance().WaitIdle(std::chrono::seconds(30)), "the history is still being written");
}

QString GuiTestBase::pickFileWith(const QByteArray& bytes, const QString& name)
{
    QString path = tempDir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    pickedFile = path;
    return path;
}
