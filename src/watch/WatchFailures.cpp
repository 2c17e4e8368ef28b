/*
 * Turns a WatchFailure into the Polish text a person reads. ProblemText picks a sentence by
 * problem, converts it from UTF-8 to Windows-1250 and ends it with a number where one is needed.
 * ReadFailedText sets the file name and the line before that reason, while WriteFailedText takes a
 * finished reason from its caller. Each piece must be Windows-1250 before it is joined, or the
 * Polish letters of one part would come out garbled.
 */
#include "WatchFailures.h"

#include "WatchFile.h"
#include "text/CodePage.h"
#include "text/ErrnoText.h"
#include "text/Text.h"

namespace watch {
namespace {

// The sentence in UTF-8 source, before it becomes the engine's code page.
const char* problemSentence(WatchProblem problem)
{
    // There is no default label, so a compiler can warn when a new problem has no sentence. The
    // three sentences that end in a blank are finished by ProblemText with a number and a full
    // stop.
    switch (problem) {
    // Empty because ProblemText answers this problem from errno before it would ask here.
    case WatchProblem::CannotOpen:
        return "";
    case WatchProblem::SymbolicLink:
        return "To jest dowiązanie symboliczne, a nie zwykły plik.";
    case WatchProblem::NotRegularFile:
        return "To nie jest zwykły plik (może kolejka FIFO, urządzenie albo folder).";
    case WatchProblem::ForeignFile:
        return "Plik należy do innego użytkownika.";
    case WatchProblem::TooLarge:
        return "Plik jest większy niż ";
    case WatchProblem::TooManyDomains:
        return "Obserwowanych domen nie może być więcej niż ";
    case WatchProblem::NewerVersion:
        return "Plik zapisała nowsza wersja programu Trawlik.";
    case WatchProblem::NulByte:
        return "Wiersz zawiera bajt zerowy, jakiego nie ma w pliku tekstowym.";
    case WatchProblem::ChangedMeanwhile:
        return "Plik zmienił się od chwili, gdy okno go wczytało; okno pokazuje go teraz na nowo, a zmianę "
               "trzeba wprowadzić jeszcze raz.";
    case WatchProblem::BadVersionLine:
        return "Po słowie \"wersja\" powinien stać numer wersji.";
    case WatchProblem::MissingFields:
        return "Wiersz powinien mieć pięć pól rozdzielonych średnikami: domena; lista; https; strony wpisów; "
               "plik listy.";
    case WatchProblem::DomainTooShort:
        return "Nazwa domeny powinna mieć co najmniej 4 znaki.";
    case WatchProblem::DomainHasBlanks:
        return "Nazwa domeny nie może zawierać spacji, znaków sterujących ani średnika.";
    case WatchProblem::DomainHasNoIdnaForm:
        return "To nie jest poprawna nazwa domeny.";
    case WatchProblem::DomainNotInCodePage:
        return "Nazwa domeny zawiera znak, którego program nie umie wyszukać.";
    case WatchProblem::UnknownListKind:
        return "Rodzaj listy to \"zwykła\" albo \"orbisk\".";
    case WatchProblem::UnknownChoice:
        return "Pola https i stron wpisów przyjmują \"tak\" albo \"nie\".";
    case WatchProblem::ListNotAbsolute:
        return "Plik listy trzeba podać pełną ścieżką, od \"/\".";
    case WatchProblem::ListHasControls:
        return "Nazwa pliku listy zawiera znaki sterujące, spacje na brzegach albo bajty spoza UTF-8.";
    case WatchProblem::RepeatedDomain:
        return "Ta domena jest już w wierszu ";
    }
    // Reached just for a value that is none of the enumerators.
    return "";
}

// A file name as text: the system's bytes are UTF-8 as a rule; any other
// bytes are shown as they come, cut.
std::string shownName(std::string_view fileName)
{
    const std::string name = text::IsValidUtf8(fileName) ? text::Utf8ToCp1250(fileName) : std::string(fileName);
    std::string plain;
    // A line feed or another control byte is legal in a file name but would break up the message,
    // so it is shown as '?'.
    for (const char c : name)
        plain += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return text::CutForDisplay(plain, 512);
}

} // namespace

std::string ProblemText(const WatchFailure& failure)
{
    if (failure.problem == WatchProblem::CannotOpen)
        return text::ErrnoText(failure.error) + ".";
    std::string sentence = text::Utf8ToCp1250(problemSentence(failure.problem));
    // The limits are said as the reader holds them.
    if (failure.problem == WatchProblem::RepeatedDomain)
        sentence += std::to_string(failure.firstLine) + ".";
    else if (failure.problem == WatchProblem::TooLarge)
        sentence += std::to_string(kLargestWatchFile >> 20) + " MiB.";
    else if (failure.problem == WatchProblem::TooManyDomains)
        sentence += std::to_string(kMostWatchedDomains) + ".";
    return sentence;
}

std::string ReadFailedText(std::string_view fileName, const WatchFailure& failure)
{
    std::string message
        = text::Utf8ToCp1250("Nie można odczytać pliku obserwowanych domen \"") + shownName(fileName) + "\"";
    if (failure.line > 0)
        message += text::Utf8ToCp1250(", wiersz ") + std::to_string(failure.line);
    return message + ". " + ProblemText(failure) + text::Utf8ToCp1250(" Plik pozostaje bez zmian.");
}

std::string WriteFailedText(std::string_view fileName, std::string_view reason)
{
    // The reason must be a whole sentence with its full stop, as another sentence follows it
    // directly.
    return text::Utf8ToCp1250("Nie można zapisać pliku obserwowanych domen \"") + shownName(fileName) + "\". "
           + std::string(reason) + text::Utf8ToCp1250(" Plik pozostaje bez zmian.");
}

} // namespace watch
