/*
 * Turns a history failure into the Polish text shown to people. FailureText joins an opening, the
 * shown file name and the words that wordsOf picks for the failure's kind, while HistoryError
 * builds that text once and keeps the failure itself for code that needs the kind. The remaining
 * functions wrap an already finished text in a longer message. Literals here are UTF-8 and pass
 * through Utf8ToCp1250 piece by piece, whereas names and details coming in are Windows-1250
 * already and are joined as they are.
 */
#include "history/HistoryFailures.h"

#include "text/CodePage.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace history {

namespace {

// What the user can do about a failure, worded for SQLite's code.
std::string reasonOf(int code)
{
    // Must be tested before the mask below: this is an extended code whose low byte is plain
    // SQLITE_CANTOPEN, so after masking a symbolic link would read as a file that merely cannot be
    // opened.
    if (code == SQLITE_CANTOPEN_SYMLINK)
        return "plik albo folder na drodze do niego jest dowiązaniem symbolicznym; zostaje, jaki był";
    // The low byte of an extended result code is its primary code, so one case serves a whole
    // family: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF gives 5, SQLITE_BUSY.
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "plik jest zajęty przez inny program";
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return "plik jest tylko do odczytu";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "plik jest uszkodzony albo nie jest bazą historii; zostaje, jaki był";
    case SQLITE_FULL:
        return "brak miejsca na dysku";
    case SQLITE_CANTOPEN:
        return "nie można otworzyć pliku";
    case SQLITE_NOMEM:
        return "praca z plikiem wymaga więcej pamięci, niż może zająć historia; zostaje, jaki był";
    default:
        return "błąd bazy danych";
    }
}

std::string notRegularWhat(int type)
{
    // The mask drops permission bits, so a full st_mode works as well as the bare type. A type
    // without a case of its own gets the general wording.
    switch (static_cast<unsigned>(type) & S_IFMT) {
    case S_IFLNK:
        return "to dowiązanie symboliczne";
    case S_IFIFO:
        return "to kolejka";
    case S_IFDIR:
        return "to folder";
    case S_IFCHR:
    case S_IFBLK:
        return "to urządzenie";
    case S_IFSOCK:
        return "to gniazdo";
    default:
        return "to kolejka, urządzenie, folder albo dowiązanie";
    }
}

// The words after the file's name, in UTF-8, on either side of the failure's
// own detail, which is Windows-1250 already.
struct Words {
    std::string before;
    std::string after;
};

// `before` starts with the quotation mark that closes the file name opened in FailureText, so the
// two functions must change together. `after` stays empty unless something has to follow the
// detail.
Words wordsOf(const HistoryFailure& failure)
{
    constexpr const char* kLeftAsItWas = "; zostaje, jaki był";
    switch (failure.kind) {
    case FailureKind::Database:
        // The brackets appear only around a detail that exists: SQLITE_FULL with the detail "x"
        // ends in "brak miejsca na dysku (x)", and without one it ends at "dysku".
        return {"\": " + reasonOf(failure.code) + (failure.detail.empty() ? "" : " ("),
                failure.detail.empty() ? "" : ")"};
    case FailureKind::FolderNotMade:
        return {"\": ", ""};
    case FailureKind::Newer:
        return {std::string("\" zapisała nowsza wersja programu") + kLeftAsItWas, ""};
    case FailureKind::Foreign:
        return {std::string("\": plik jest bazą danych, ale nie historią sprawdzeń tego programu") + kLeftAsItWas, ""};
    case FailureKind::Stranger:
        return {"\": plik jest bazą danych, ale nie historią sprawdzeń tego programu (",
                std::string(")") + kLeftAsItWas};
    case FailureKind::NotRegular:
        return {"\" nie jest zwykłym plikiem (" + notRegularWhat(failure.code) + ")" + kLeftAsItWas, ""};
    case FailureKind::TimedOut:
        return {"\": praca z plikiem trwała dłużej niż " + std::to_string(failure.code) + " s i została przerwana"
                    + kLeftAsItWas,
                ""};
    case FailureKind::Stopped:
        return {std::string("\": przerwano pracę z plikiem, bo nikt już nie czeka na jej wynik") + kLeftAsItWas, ""};
    }
    return {};
}

} // namespace

// Only three kinds quote their detail; for the others it is dropped even when filled in, because
// their words leave no place for it.
std::string FailureText(const HistoryFailure& failure)
{
    const char* opening
        = failure.kind == FailureKind::FolderNotMade ? "nie można utworzyć folderu historii \"" : "plik historii \"";
    const Words words = wordsOf(failure);
    const bool quotesDetail = failure.kind == FailureKind::Database || failure.kind == FailureKind::FolderNotMade
                              || failure.kind == FailureKind::Stranger;
    // The detail is joined between two separate conversions: it is Windows-1250 already, and
    // converting it again as UTF-8 would spoil its Polish letters.
    return text::Utf8ToCp1250(opening) + failure.file + text::Utf8ToCp1250(words.before)
           + (quotesDetail ? failure.detail : std::string()) + text::Utf8ToCp1250(words.after);
}

// The failure should come without a full stop, since the words after it begin with one.
std::string RecordFailedText(std::string_view failure)
{
    return text::Utf8ToCp1250("Nie udało się zapisać historii sprawdzeń: ") + std::string(failure)
           + text::Utf8ToCp1250(". Wyniki sprawdzenia w tabeli pozostają bez zmian.");
}

std::string RemoveFailedText(std::string_view failure)
{
    return text::Utf8ToCp1250("Nie udało się usunąć sprawdzeń z historii: ") + std::string(failure)
           + text::Utf8ToCp1250(". Historia pozostaje bez zmian.");
}

std::string ReadMissText(ReadMiss miss, std::string_view detail, TextForm form)
{
    std::string clause;
    switch (miss) {
    case ReadMiss::Unreadable:
        clause = text::Utf8ToCp1250("nie można odczytać historii sprawdzeń: ") + std::string(detail);
        break;
    case ReadMiss::NoEarlierRun:
        clause = text::Utf8ToCp1250("historia nie ma wcześniejszego sprawdzenia domeny ") + std::string(detail);
        break;
    case ReadMiss::RunGone:
        clause = text::Utf8ToCp1250("historia nie ma już tego sprawdzenia");
        break;
    case ReadMiss::RunMissing:
        clause = text::Utf8ToCp1250("historia sprawdzeń nie zawiera tego sprawdzenia");
        break;
    }
    // A clause leaves before the capital and the full stop are added. RunGone gives "historia nie
    // ma już tego sprawdzenia" as a Clause, the same with "Historia" as an Opening, and with a
    // closing "." as a Sentence.
    if (form == TextForm::Clause)
        return clause;
    // Every clause opens with a lower-case ASCII letter.
    clause.front() = static_cast<char>(clause.front() - 'a' + 'A');
    // A quoted failure may end a sentence of its own.
    if (form == TextForm::Sentence && !clause.ends_with('.'))
        clause += '.';
    return clause;
}

// The base class is initialised before the member, so FailureText reads the failure while it is
// still whole; only then is it moved into m_failure.
HistoryError::HistoryError(HistoryFailure failure)
    : text::Exception(FailureText(failure)),
      m_failure(std::move(failure))
{ }

} // namespace history
