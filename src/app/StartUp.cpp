// The start of the check from the command line and its guard; the window's
// is mainwindow/WindowMode.*.
#include "StartUp.h"

#include "app/BatchMode.h"
#include "net/Global.h"
#include "toolkit/Application.h"

#include <cstdio>

void SetUpProcess() { net::GlobalInit(); }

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
