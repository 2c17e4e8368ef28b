#include "PageDecoding.h"

#include "text/CodePage.h"
#include "text/Text.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <optional>

namespace core {
namespace {

// Only plain charset names go to iconv: a server must not be able to slip
// in iconv's own suffixes such as "//IGNORE" and change how we convert.
bool isPlainCharsetName(std::string_view name)
{
    if (name.empty() || name.size() > 40)
        return false;
    return std::ranges::all_of(name, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
               || c == '.' || c == ':' || c == '+';
    });
}

// Appends the Windows-1250 text of well-formed UTF-8. A lead byte from 0xF0
// up always starts a 4-byte sequence there; the code page has nothing near
// such characters, so they are not handed to transliteration at all.
void appendWellFormedUtf8(std::string& out, std::string_view utf8)
{
    size_t segment = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (static_cast<unsigned char>(utf8[i]) < 0xF0)
            continue;
        text::AppendUtf8AsCp1250(out, utf8.substr(segment, i - segment));
        out += '?';
        i += 3;
        segment = i + 1;
    }
    if (segment < utf8.size())
        text::AppendUtf8AsCp1250(out, utf8.substr(segment));
}

// The whole body in Windows-1250, or nothing when iconv does not know the
// charset or the body is not valid in it; a half-decoded page would be worse
// than the raw bytes, which on Polish sites are most often Windows-1250
// anyway. One converter for the page; its UTF-8 goes on in chunks of whole
// characters, so that no copy of the page in UTF-8 (up to a dozen times its
// size in some charsets) is ever held.
std::optional<std::string> decodeCharset(std::string_view body, std::string_view charset)
{
    if (!isPlainCharsetName(charset))
        return std::nullopt;
    const iconv_t cd = iconv_open("UTF-8", std::string(charset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    constexpr size_t kChunk = size_t {64} * 1024;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    std::string out;
    out.reserve(body.size());
    char* in = const_cast<char*>(body.data());
    size_t inLeft = body.size();
    bool ok = true;
    bool flushed = false;
    while (ok && !flushed) {
        char* outPtr = buffer.get();
        size_t outLeft = kChunk;
        size_t rc;
        if (inLeft > 0) {
            rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        } else {
            // Always made once the input is used up: it ends a stateful
            // encoding's shift state and gives out a last letter that the
            // converter held back for a combining mark that might follow.
            rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
            flushed = rc != static_cast<size_t>(-1);
        }
        // Appending may work out a block of the code page's table, which calls iconv again.
        const int error = errno;
        appendWellFormedUtf8(out, std::string_view(buffer.get(), static_cast<size_t>(outPtr - buffer.get())));
        if (rc == static_cast<size_t>(-1))
            ok = error == E2BIG;
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    return out;
}

} // namespace

std::string_view CharsetOfContentType(std::string_view contentType)
{
    size_t start = contentType.find(';');
    while (start != std::string_view::npos) {
        const size_t next = contentType.find(';', start + 1);
        const std::string_view param
            = contentType.substr(start + 1, next == std::string_view::npos ? std::string_view::npos : next - start - 1);
        start = next;
        const size_t eq = param.find('=');
        if (eq == std::string_view::npos || !text::EqualsIgnoringAsciiCase(text::Trim(param.substr(0, eq)), "charset"))
            continue;
        std::string_view value = text::Trim(param.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = text::Trim(value.substr(1, value.size() - 2));
        return value;
    }
    return {};
}

std::string DecodePage(std::string_view body, std::string_view contentType)
{
    if (text::IsValidUtf8(body)) {
        std::string out;
        out.reserve(body.size());
        appendWellFormedUtf8(out, body);
        return out;
    }
    if (auto decoded = decodeCharset(body, CharsetOfContentType(contentType)))
        return std::move(*decoded);
    return std::string(body);
}

} // namespace core
