#pragma once
// The one way an errno becomes text, for every message that quotes the
// system's reason: Windows-1250 bytes, like every engine text.

#include <optional>
#include <string>
#include <string_view>

namespace text {

enum class ErrnoWording {
    // The system's words in the user's language (LC_MESSAGES), as the
    // messages around them are the user's: a Polish desktop reads Polish.
    UserLocale,
    // glibc's own English words, whatever the locale: for texts that
    // follow a fixed English form ("Socket Error # 111" and its line).
    Untranslated,
};

// The description of `error`, e.g. "No such file or directory"; "Unknown
// error N" for a number the system has no words for.
std::string ErrnoText(int error, ErrnoWording wording = ErrnoWording::UserLocale);

// `bytes` in the character set `codeSet` (as nl_langinfo(CODESET) names it)
// as Windows-1250, characters that it lacks transliterated as
// Utf8ToCp1250 does; none when the bytes are no text in that set.
// ErrnoText's conversion, apart so that it can be checked for a language
// whose locale this machine lacks.
std::optional<std::string> CodeSetToCp1250(std::string_view bytes, const char* codeSet);

} // namespace text
