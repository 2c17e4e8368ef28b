#pragma once
// What no save of the program may replace, whatever name the user gives it:
// the history of runs, the files SQLite keeps beside it, and the list being
// checked. The window's saves and the command line's outputs ask the same.

#include "files/SafeFile.h"

#include <optional>

// `list`: the list file as it was loaded, if one was.
files::ProtectedFiles ProtectedFromSaves(const std::optional<files::FileIdentity>& list);
