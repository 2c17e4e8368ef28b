/*
 * Turns a refusal code or a stalled reader's time limit into a bare reason, then joins that reason
 * to the file's name in one message. The functions share no state, and the reason must be built
 * first.
 */
#include "files/SaveFailures.h"

#include "text/CodePage.h"

#include <charconv>

namespace files {

std::string ReasonText(SaveRefusal refusal)
{
    switch (refusal) {
    case SaveRefusal::ForeignLinkInSharedFolder:
        return text::Utf8ToCp1250("Dowiązanie symboliczne we wspólnym folderze należy do innego użytkownika");
    case SaveRefusal::NotFileFifoOrDevice:
        return text::Utf8ToCp1250("To nie jest zwykły plik, kolejka FIFO ani urządzenie znakowe");
    case SaveRefusal::ListBeingChecked:
        return text::Utf8ToCp1250("To jest sprawdzana lista adresów");
    case SaveRefusal::NoFifoReader:
        return text::Utf8ToCp1250("Żaden proces nie czyta z kolejki FIFO");
    case SaveRefusal::ChangedWhileOpening:
        return text::Utf8ToCp1250("Plik zmienił się w trakcie otwierania");
    case SaveRefusal::HistoryFile:
        return text::Utf8ToCp1250("To jest plik historii sprawdzeń");
    case SaveRefusal::HistoryCompanion:
        return text::Utf8ToCp1250("To jest plik, który baza historii sprawdzeń prowadzi obok siebie");
    case SaveRefusal::ForeignFileInStickyFolder:
        return text::Utf8ToCp1250("Plik należy do innego użytkownika, a w tym folderze (z bitem sticky, jak /tmp) "
                                  "zastąpić go może tylko jego właściciel");
    }
    // Reached only by a value outside the cases above, which gives an empty reason.
    return {};
}

std::string StalledReaderText(int limitMs)
{
    // Seconds as "%g" would write them in the C locale: "30", "0.3".
    char seconds[32];
    // Six significant digits: 1234567 ms becomes "1234.57". to_chars writes no terminating null,
    // so the string must end at end.ptr.
    const auto end = std::to_chars(seconds, seconds + sizeof seconds, limitMs / 1000.0, std::chars_format::general, 6);
    return "Nic nie odczytano przez " + std::string(seconds, end.ptr) + " s";
}

std::string CannotSaveText(std::string_view fileName, std::string_view reason)
{
    // The name is converted but the reason is not: it is Windows-1250 already, and a second
    // conversion would misread its Polish letters as UTF-8.
    return text::Utf8ToCp1250("Nie można zapisać pliku \"") + text::Utf8ToCp1250(fileName) + "\". "
           + std::string(reason);
}

} // namespace files
