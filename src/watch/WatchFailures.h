#pragma once
// Every text of a watched-domains file that could not be read or written,
// or of a domain that cannot be watched, in one place: the reader and the
// writer only say which problem they met. Windows-1250 bytes, like every
// engine text.

#include "text/Errors.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace watch {

enum class WatchProblem {
    // the file as a whole
    CannotOpen, // the system's reason follows
    SymbolicLink,
    NotRegularFile, // a FIFO, a device, a folder
    ForeignFile, // another user's
    TooLarge,
    TooManyDomains,
    NewerVersion, // written by a later Trawlik
    ChangedMeanwhile, // by another hand since it was read
    // one line
    NulByte, // no text file: the rest would be lost by a write
    BadVersionLine,
    MissingFields,
    DomainTooShort,
    DomainHasBlanks, // a blank, a control character or ';' inside
    DomainHasNoIdnaForm,
    DomainNotInCodePage, // a character the program cannot search for
    UnknownListKind,
    UnknownChoice, // neither "tak" nor "nie"
    ListNotAbsolute,
    ListHasControls,
    RepeatedDomain,
};

// A problem, the line it was met on (0: the file as a whole) and the line
// that the same domain stood on first, for a repeated one.
struct WatchFailure {
    WatchProblem problem = WatchProblem::CannotOpen;
    std::size_t line = 0;
    std::size_t firstLine = 0;
    int error = 0; // errno, for CannotOpen
};

// The reason alone, in a whole sentence: what a dialog shows under a field
// it refuses, and what the file's message puts after the line.
std::string ProblemText(const WatchFailure& failure);

// The whole message of a file not read: its name (the file system's bytes,
// shown as text), the line, the reason, and that it was left as it is.
std::string ReadFailedText(std::string_view fileName, const WatchFailure& failure);

// The whole message of a file not written; `reason` is Windows-1250.
std::string WriteFailedText(std::string_view fileName, std::string_view reason);

class WatchError : public text::Exception {
public:
    WatchError(const WatchFailure& failure, const std::string& message) : text::Exception(message), m_failure(failure)
    { }
    const WatchFailure& Failure() const { return m_failure; }

private:
    WatchFailure m_failure;
};

} // namespace watch
