#pragma once
// A check run from the command line: the main window's own engine drives the
// list without showing the window, progress goes to standard error and the
// results file to a file or standard output.

#include "app/CommandLine.h"

// Exit codes besides 0 (every row checked).
inline constexpr int kExitListUnreadable = 1;
inline constexpr int kExitBadUsage = 2;
inline constexpr int kExitIncomplete = 3; // results not written, or rows left unchecked
inline constexpr int kExitInterrupted = 130;

// Needs the application object; returns the exit code.
int RunBatch(const BatchOptions& options);
