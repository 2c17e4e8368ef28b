#include "Application.h"

#include "toolkit/Dialogs.h"
#include "toolkit/QtText.h"

#include <QFileInfo>
#include <QWidget>

namespace toolkit {

namespace {

// The embedded browser shares its graphics context with the application;
// Qt asks for that before the application object exists.
int& prepared(int& argc)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return argc;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(prepared(argc), argv)
{
    // The main window decides when the program ends; hidden browser windows
    // must not keep it alive, nor end it.
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication()
{
    // Owned windows go before the application object they depend on.
    m_owned.clear();
}

TApplication* TApplication::Instance() { return static_cast<TApplication*>(QCoreApplication::instance()); }

QString TApplication::TitleFromPath(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString TApplication::Title() const { return TitleFromPath(applicationFilePath()); }

QString TApplication::MessageFor(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ToQString(e.what());
    } catch (...) {
        return QString();
    }
}

QString TApplication::WithFullStop(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void TApplication::ShowException(const std::exception_ptr& error)
{
    const QString message = WithFullStop(MessageFor(error));
    if (m_errorSink) {
        m_errorSink(Title(), message);
        return;
    }
    ExecPlainTextBox(QMessageBox::Critical, Title(), message, activeWindow());
}

void TApplication::Adopt(QWidget* window) { m_owned.emplace_back(window); }

void RunHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        TApplication::Instance()->ShowException(std::current_exception());
    }
}

} // namespace toolkit
