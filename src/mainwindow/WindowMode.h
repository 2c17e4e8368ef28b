#pragma once
// The program's window mode once its application object exists, inside the
// one guard of the start: what the process needs set up first, then the main
// window. A failure anywhere in it is shown, and the program ends.

#include <functional>
#include <memory>

class TForm1;

// Sets up, shows the main window and runs the event loop until the window is
// closed; a failure goes into the standard error box. Returns the closed
// window, or none when the start failed: the caller keeps it until the
// workers, which may still reach it, have ended. The exit code is 0 either way.
std::unique_ptr<TForm1> RunWindowMode(const std::function<void()>& setUp);
