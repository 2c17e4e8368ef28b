#include "text/ErrnoText.h"

#include "text/CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace text {
namespace {

std::string untranslated(int error)
{
    if (const char* description = strerrordesc_np(error))
        return description;
    return "Unknown error " + std::to_string(error);
}

bool isUtf8(std::string_view codeSet) { return codeSet == "UTF-8" || codeSet == "utf8" || codeSet == "UTF8"; }

} // namespace

std::optional<std::string> CodeSetToCp1250(std::string_view bytes, const char* codeSet)
{
    if (isUtf8(codeSet))
        return IsValidUtf8(bytes) ? std::optional(Utf8ToCp1250(bytes)) : std::nullopt;
    // Through UTF-8, so that a character that Windows-1250 lacks is
    // transliterated the one way the rest of the program does it.
    const iconv_t converter = iconv_open("UTF-8", codeSet);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string utf8(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = utf8.data();
    size_t outLeft = utf8.size();
    const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
    iconv_close(converter);
    if (!converted)
        return std::nullopt;
    utf8.resize(utf8.size() - outLeft);
    return Utf8ToCp1250(utf8);
}

std::string ErrnoText(int error, ErrnoWording wording)
{
    if (wording == ErrnoWording::Untranslated)
        return untranslated(error);
    const int saved = errno;
    char buffer[256];
    // The words come in the character set of the locale (LC_CTYPE), which
    // need not be UTF-8 and is never Windows-1250 on Linux.
    const char* const words = strerror_r(error, buffer, sizeof buffer);
    std::optional<std::string> text = CodeSetToCp1250(words, nl_langinfo(CODESET));
    errno = saved;
    return text ? *text : untranslated(error);
}

} // namespace text
