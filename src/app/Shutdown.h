#pragma once
// The end of the workers at the program's end, in both modes.

#include <chrono>

// Ends every worker at the end of the program, before the main window goes:
// no further step reaches the UI thread, running transfers are aborted, and
// the workers are awaited. False when some worker did not end in time.
[[nodiscard]] bool EndWorkersForExit(std::chrono::milliseconds timeout);
