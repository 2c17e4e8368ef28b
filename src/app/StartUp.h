#pragma once
// The program's two modes once its application object exists, each inside
// the one guard of the start: what the process needs set up first, then the
// main window or the check from the command line. A failure anywhere in it
// is shown, and the program ends.

#include "app/CommandLine.h"

#include <functional>
#include <memory>

class TForm1;

using SetUpStep = std::function<void()>;

// The set-up a real run needs: libcurl's.
void SetUpProcess();

// Sets up, shows the main window and runs the event loop until the window is
// closed; a failure goes into the standard error box. Returns the closed
// window, or none when the start failed: the caller keeps it until the
// workers, which may still reach it, have ended. The exit code is 0 either way.
std::unique_ptr<TForm1> RunWindowMode(const SetUpStep& setUp);

// Sets up and runs the check; a failure goes to standard error. Returns the
// exit code.
int RunBatchMode(const BatchOptions& options, const SetUpStep& setUp);
