#pragma once
// The check from the command line once the application object exists,
// inside the one guard of the start: what the process needs set up first,
// then the check. A failure anywhere in it is told, and the program ends.
// The window's mode has the same shape in mainwindow/WindowMode.h.

#include "app/CommandLine.h"

#include <functional>

using SetUpStep = std::function<void()>;

// The set-up a real run needs: libcurl's.
void SetUpProcess();

// Sets up and runs the check; a failure goes to standard error. Returns the
// exit code.
int RunBatchMode(const BatchOptions& options, const SetUpStep& setUp);
