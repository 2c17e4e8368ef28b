#include "files/SaveFailures.h"

#include "text/CodePage.h"

#include <charconv>

namespace files {

std::string ReasonText(SaveRefusal refusal)
{
    switch (refusal) {
    case SaveRefusal::ForeignLinkInSharedFolder:
        return "Symbolic link in a shared folder, owned by another user";
    case SaveRefusal::NotFileFifoOrDevice:
        return "Neither a regular file, a FIFO nor a character device";
    case SaveRefusal::ListBeingChecked:
        return "It is the list of addresses being checked";
    case SaveRefusal::NoFifoReader:
        return "No process reads from the FIFO";
    case SaveRefusal::ChangedWhileOpening:
        return "The file changed while it was being opened";
    }
    return {};
}

std::string StalledReaderText(int limitMs)
{
    // Seconds as "%g" would write them in the C locale: "30", "0.3".
    char seconds[32];
    const auto end = std::to_chars(seconds, seconds + sizeof seconds, limitMs / 1000.0, std::chars_format::general, 6);
    return "Nic nie odczytano przez " + std::string(seconds, end.ptr) + " s";
}

std::string CannotSaveText(std::string_view fileName, std::string_view reason)
{
    return text::Utf8ToCp1250("Nie można zapisać pliku \"") + text::Utf8ToCp1250(fileName) + "\". "
           + std::string(reason);
}

} // namespace files
