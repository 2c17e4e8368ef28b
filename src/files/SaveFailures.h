#pragma once
// Every text that a failed save reads, in one place: the writer only says
// which refusal it has met. Windows-1250 bytes, like every engine text.

#include <string>
#include <string_view>

namespace files {

enum class SaveRefusal {
    ForeignLinkInSharedFolder, // a link that another user planted in /tmp
    NotFileFifoOrDevice, // a socket, a block device
    ListBeingChecked, // the save would overwrite the list of the run
    NoFifoReader,
    ChangedWhileOpening, // what was checked is no longer what opens
    HistoryFile, // the save would overwrite the history of runs
    HistoryCompanion, // or a file that SQLite keeps beside it
    ForeignFileInStickyFolder, // a sticky folder lets only the owner replace it
};

// The reason alone, which CannotSaveText puts after its own words.
std::string ReasonText(SaveRefusal refusal);

// A reader that took nothing for limitMs.
std::string StalledReaderText(int limitMs);

// The whole message: the file (the file system's bytes, shown as text) and
// the reason (Windows-1250).
std::string CannotSaveText(std::string_view fileName, std::string_view reason);

} // namespace files
