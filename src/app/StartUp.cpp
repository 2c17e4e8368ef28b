// The start of the program's two modes and the one guard around each.
#include "StartUp.h"

#include "app/BatchMode.h"
#include "mainwindow/Unit1.h"
#include "net/Global.h"
#include "toolkit/Application.h"

#include <cstdio>

void SetUpProcess() { net::GlobalInit(); }

std::unique_ptr<TForm1> RunWindowMode(const SetUpStep& setUp)
{
    toolkit::TApplication* app = toolkit::TApplication::Instance();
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

int RunBatchMode(const BatchOptions& options, const SetUpStep& setUp)
{
    try {
        setUp();
        return RunBatch(options);
    } catch (...) {
        const QString message
            = toolkit::TApplication::WithFullStop(toolkit::TApplication::MessageFor(std::current_exception()));
        std::fprintf(stderr, "Trawlik: %s\n", qPrintable(message));
        return kExitIncomplete;
    }
}
