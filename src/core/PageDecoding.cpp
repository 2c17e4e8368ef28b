#include "PageDecoding.h"

#include "text/Text.h"
#include "text/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <optional>

namespace core {
namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// Only plain charset names go to iconv: a server must not be able to slip
// in iconv's own suffixes such as "//IGNORE" and change how we convert.
bool isPlainCharsetName(std::string_view name)
{
    if (name.empty() || name.size() > 40)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || c == '.' || c == ':' || c == '+';
        if (!ok)
            return false;
    }
    return true;
}

// The charset parameter of a Content-Type value, without quotes.
std::string_view charsetOf(std::string_view contentType)
{
    size_t start = contentType.find(';');
    while (start != std::string_view::npos) {
        const size_t next = contentType.find(';', start + 1);
        const std::string_view param = contentType.substr(
            start + 1, next == std::string_view::npos ? std::string_view::npos : next - start - 1);
        start = next;
        const size_t eq = param.find('=');
        if (eq == std::string_view::npos || !equalsIgnoringAsciiCase(text::Trim(param.substr(0, eq)), "charset"))
            continue;
        std::string_view value = text::Trim(param.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = text::Trim(value.substr(1, value.size() - 2));
        return value;
    }
    return {};
}

// The whole body in UTF-8, or nothing when iconv does not know the charset
// or the body is not valid in it; a half-decoded page would be worse than
// the raw bytes, which on Polish sites are most often Windows-1250 anyway.
std::optional<std::string> toUtf8(std::string_view body, std::string_view charset)
{
    if (!isPlainCharsetName(charset))
        return std::nullopt;
    const iconv_t cd = iconv_open("UTF-8", std::string(charset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    char buffer[4096];
    char* in = const_cast<char*>(body.data());
    size_t inLeft = body.size();
    bool ok = true;
    while (ok) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // The final call with no input flushes a stateful encoding's shift state.
        const size_t rc = inLeft > 0 ? iconv(cd, &in, &inLeft, &outPtr, &outLeft)
                                     : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, outPtr);
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0 && outPtr == buffer)
                break;
            continue;
        }
        ok = errno == E2BIG;
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    return out;
}

// Windows-1250 text of well-formed UTF-8. A lead byte from 0xF0 up always
// starts a 4-byte sequence there; the code page has nothing near such
// characters, so they are not handed to transliteration at all.
std::string wellFormedUtf8ToCp1250(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t segment = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (static_cast<unsigned char>(utf8[i]) < 0xF0)
            continue;
        out += text::Utf8ToCp1250(utf8.substr(segment, i - segment));
        out += '?';
        i += 3;
        segment = i + 1;
    }
    if (segment < utf8.size())
        out += text::Utf8ToCp1250(utf8.substr(segment));
    return out;
}

} // namespace

std::string DecodePage(std::string_view body, std::string_view contentType)
{
    if (text::IsValidUtf8(body))
        return wellFormedUtf8ToCp1250(body);
    if (auto utf8 = toUtf8(body, charsetOf(contentType)))
        return wellFormedUtf8ToCp1250(*utf8);
    return std::string(body);
}

} // namespace core
