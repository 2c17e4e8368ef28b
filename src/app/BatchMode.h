#pragma once
// A check run from the command line: the main window's own engine drives the
// list without showing the window, progress goes to standard error and the
// results file to a file or standard output.

#include "app/CommandLine.h"

// Exit codes besides 0 (every row checked).
inline constexpr int kExitListUnreadable = 1;
inline constexpr int kExitBadUsage = 2;
inline constexpr int kExitIncomplete = 3; // results not written, rows left unchecked, or a failed write
// Stopped by SIGINT, SIGTERM or SIGHUP: this plus the signal's number, as a
// shell reports a program ended by it (130, 143, 129).
inline constexpr int kExitBySignal = 128;

// Needs the application object; returns the exit code.
int RunBatch(const BatchOptions& options);
