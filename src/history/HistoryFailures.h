#pragma once
// Every text that a failure of the history reads, in one place: the file's
// code only says which failure it has met and what it saw. Windows-1250
// bytes, like every engine text.

#include "text/Errors.h"

#include <string>
#include <string_view>

namespace history {

enum class FailureKind {
    Database, // SQLite refused: `code` is its result code, `detail` its or the system's words
    FolderNotMade, // `file` is the folder, `detail` the system's words
    Newer, // written by a newer version of the program
    Foreign, // a database, but not a history of this program
    Stranger, // a history with something of another's in it: `detail` names it
    NotRegular, // `code` is the file type (S_IFMT bits) found in its place
    TimedOut, // `code` is the limit in seconds
    Stopped, // nobody waits for the answer any more
};

struct HistoryFailure {
    FailureKind kind = FailureKind::Database;
    std::string file; // as shown, with a companion's suffix
    std::string detail;
    int code = 0;
};

// The failure as the history's messages quote it: it names the file and,
// where the file stays untouched, says so.
std::string FailureText(const HistoryFailure& failure);

// A write that failed, as the message telling of it says, with the
// failure's text (or any other raised text) quoted: a finished sentence.
std::string RecordFailedText(std::string_view failure);
std::string RemoveFailedText(std::string_view failure);

// Why a read brought back no run to show.
enum class ReadMiss {
    Unreadable, // `detail`: the failure's text
    NoEarlierRun, // `detail`: the domain
    RunGone, // removed since it was listed
    RunMissing, // never recorded, or removed
};
enum class TextForm {
    Clause, // lower case, to be quoted in a sentence
    Opening, // a sentence's opening, without its full stop
    Sentence,
};
std::string ReadMissText(ReadMiss miss, std::string_view detail, TextForm form);

// What the history raises: the kind for code, the text for people.
class HistoryError : public text::Exception {
public:
    explicit HistoryError(HistoryFailure failure);
    const HistoryFailure& Failure() const { return m_failure; }

private:
    HistoryFailure m_failure;
};

} // namespace history
