// The start of the window mode and its guard.
#include "WindowMode.h"

#include "mainwindow/Unit1.h"
#include "toolkit/Application.h"

std::unique_ptr<TForm1> RunWindowMode(const std::function<void()>& setUp)
{
    toolkit::TApplication* app = toolkit::TApplication::Instance();
    // Declared outside the try block, so a window already built still reaches the caller when show
    // or the event loop throws; a throw from setUp or the constructor leaves it null.
    std::unique_ptr<TForm1> Form1;
    try {
        setUp();
        Form1 = std::make_unique<TForm1>();
        QObject::connect(Form1.get(), &TForm1::closed, app, &QCoreApplication::quit);
        Form1->show();
        toolkit::TApplication::exec();
    } catch (...) {
        app->ShowException(std::current_exception());
    }
    return Form1;
}
