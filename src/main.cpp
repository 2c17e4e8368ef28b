#include "Shutdown.h"
#include "Unit1.h"
#include "net/HttpClient.h"
#include "toolkit/Application.h"

#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

bool displayAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

} // namespace

int main(int argc, char* argv[])
{
    if (!displayAvailable()) {
        std::fputs("Trawlik needs a graphical display: set DISPLAY or WAYLAND_DISPLAY (or run it under Xvfb).\n",
                   stderr);
        return 1;
    }
    net::GlobalInit();
    // Where QSettings keeps the https option, the program's one setting.
    QCoreApplication::setOrganizationName(QStringLiteral("Trawlik"));
    QCoreApplication::setApplicationName(QStringLiteral("Trawlik"));
    toolkit::TApplication app(argc, argv);
    std::unique_ptr<TForm1> Form1;
    try {
        Form1 = std::make_unique<TForm1>();
        QObject::connect(Form1.get(), &TForm1::closed, &app, &QCoreApplication::quit);
        Form1->show();
        app.exec();
    } catch (...) {
        app.ShowException(std::current_exception());
    }
    // Workers stuck where nothing can reach them must not hold the program:
    // the user has closed it.
    if (!EndWorkersForExit(std::chrono::milliseconds(1500))) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
