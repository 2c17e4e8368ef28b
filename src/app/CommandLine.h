#pragma once
// The program's arguments. With --domain and --list the check runs from the
// command line without a window; without any option of ours the window
// starts as ever, and Qt's own arguments go to Qt.

#include "text/Utf8String.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct BatchOptions {
    std::string domain; // as given: bytes in the system's encoding; the first when several
    // Every --domain in the order given, the first included: more than one
    // makes a pass of several domains over the list.
    std::vector<std::string> domains;
    // Seconds between the starts of two exchanges with one directory host,
    // in a pass of several domains.
    int hostDelay = 1;
    std::string listFile; // as given
    bool orbisk = false; // the list is an Orbisk export
    int workers = 10;
    bool https = false;
    bool verifyLinks = false; // the page of every entry found is checked
    std::string csvFile; // empty or "-": standard output
    // Whether this run is recorded in the history; unset: as the window's
    // option was last left. --history and --changes record it, --no-history
    // wins over both and leaves the file as it is.
    std::optional<bool> recordHistory;
    std::string changesFile; // empty: none; "-": standard output
    int retries = 0; // further passes over the rows without a verdict
    std::string reportFile; // empty: none; the PDF report, written after the run is recorded
};

inline constexpr int kMaxBatchWorkers = 1000;
inline constexpr int kMaxBatchRetries = 100;
inline constexpr int kMaxHostDelay = 60;

struct CommandLine {
    enum class Mode {
        Window, // no option of ours: the window starts
        Batch, // a check from the command line with `batch`
        Help, // the usage goes to standard output
        Version, // "Trawlik X.Y.Z" goes to standard output
        BadUsage, // `error` says what is wrong
    };
    Mode mode = Mode::Window;
    BatchOptions batch;
    text::Utf8String error; // Polish
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text, Polish, UTF-8, ending in a line break.
std::string_view Usage();
