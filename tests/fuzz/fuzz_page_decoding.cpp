// Pages and their Content-Type come from any server. Decoding must never
// fail, must not disturb the ASCII text the verdict looks for, must keep
// the text within a fixed factor of the body, which is capped, and must
// convert a charset in chunks exactly as one conversion of the whole body.

#include "FuzzCheck.h"

#include "core/PageDecoding.h"
#include "text/CodePage.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Content types worth reaching without the fuzzer having to spell them:
// ASCII-compatible code pages, multi-byte and stateful ones, a converter that
// turns one byte into several characters, one whose bytes spell out fractions,
// converters that hold a letter back for a combining mark that may follow or
// make two characters of one code, one that yields code points past U+10FFFF,
// and names that must be refused.
struct ContentType {
    std::string_view value;
    // What a body that is not UTF-8 is converted from; empty when the name
    // is refused or missing and the bytes are kept.
    std::string_view charset;
    // Every ASCII byte stands for itself.
    bool asciiCompatible = false;
};

constexpr std::array<ContentType, 25> kContentTypes = {{
    {"", ""},
    {"text/html", ""},
    {"text/html; charset=ISO-8859-2", "ISO-8859-2", true},
    {"text/html; charset=windows-1250", "windows-1250", true},
    {"text/html; charset=\"iso-8859-2\"", "iso-8859-2", true},
    {"text/html; foo=bar; CHARSET = koi8-r", "koi8-r", true},
    {"text/html;charset=UTF-8", "UTF-8"},
    {"text/html; charset=UTF-16", "UTF-16"},
    {"text/html; charset=UTF-7", "UTF-7"},
    {"text/html; charset=ISO-2022-JP", "ISO-2022-JP"},
    {"text/html; charset=Shift_JIS", "Shift_JIS"},
    {"text/html; charset=GB18030", "GB18030"},
    {"text/html; charset=TSCII", "TSCII"},
    {"text/html; charset=IBM1026", "IBM1026"},
    {"text/html; charset=UTF-8//IGNORE", ""},
    {"text/html; charset=CP1250//TRANSLIT", ""},
    {"text/html; charset=no-such-charset", "no-such-charset"},
    {"text/html; charset=IBM037", "IBM037"},
    {"text/html; charset=windows-1255", "windows-1255"},
    {"text/html; charset=windows-1258", "windows-1258"},
    {"text/html; charset=TCVN", "TCVN"},
    {"text/html; charset=BIG5-HKSCS", "BIG5-HKSCS"},
    {"text/html; charset=EUC-JISX0213", "EUC-JISX0213"},
    {"text/html; charset=UCS-4", "UCS-4"},
    {"text/html; charset=UTF-32", "UTF-32"},
}};

constexpr std::array<std::string_view, 4> kMarkers
    = {"Wyniki wyszukiwania", "brak danych", "<h2><a href=\"", "\" title="};

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool namesACharset(std::string_view contentType)
{
    std::string lower(contentType);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return fuzzcheck::Contains(lower, "charset");
}

bool isSubsequence(std::string_view part, std::string_view whole)
{
    std::size_t k = 0;
    for (std::size_t i = 0; i < whole.size() && k < part.size(); ++i)
        if (whole[i] == part[k])
            ++k;
    return k == part.size();
}

std::string asciiBytesOf(std::string_view text)
{
    std::string out;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
    return out;
}

std::string decode(std::string_view body, std::string_view contentType)
{
    try {
        return core::DecodePage(body, contentType);
    } catch (const std::exception& e) {
        fuzzcheck::Fail("DecodePage does not throw", __FILE__, __LINE__,
                        {FUZZ_SHOW(body), FUZZ_SHOW(contentType), {"exception", e.what()}});
    } catch (...) {
        fuzzcheck::Fail("DecodePage does not throw", __FILE__, __LINE__, {FUZZ_SHOW(body), FUZZ_SHOW(contentType)});
    }
}

void checkMarkersKept(std::string_view body, std::string_view contentType, std::string_view text)
{
    for (const std::string_view marker : kMarkers)
        if (fuzzcheck::Contains(body, marker))
            FUZZ_CHECK(fuzzcheck::Contains(text, marker), FUZZ_SHOW(body), FUZZ_SHOW(contentType), FUZZ_SHOW(text),
                       FUZZ_SHOW(marker));
}

// The body converted in one call to iconv and flushed, as a reference for
// the decoder's own conversion in chunks: nothing when iconv does not know
// the charset or the body is not valid in it.
std::optional<std::string> wholeConversion(std::string_view body, std::string_view charset)
{
    const iconv_t cd = iconv_open("UTF-8", std::string(charset).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // No code of any charset here takes more than 16 bytes of UTF-8 a byte.
    std::string out(16 * body.size() + 64, '\0');
    char* in = const_cast<char*>(body.data());
    std::size_t inLeft = body.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)
                    && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

// A body in a charset named from the list decodes as the whole of it
// converted at once would: the same text as that UTF-8, or the bytes as
// they are when the charset is refused, unknown, or the body not valid in it.
void checkAgainstWholeConversion(std::string_view body, const ContentType& type, std::string_view text)
{
    if (text::IsValidUtf8(body))
        return;
    std::optional<std::string> utf8;
    if (!type.charset.empty())
        utf8 = wholeConversion(body, type.charset);
    if (!utf8) {
        FUZZ_CHECK(text == body, FUZZ_SHOW(body), FUZZ_SHOW(type.value), FUZZ_SHOW(text));
        return;
    }
    // Code points past U+10FFFF come out as five or six bytes, which only
    // the decoder's own rule for lead bytes covers.
    if (!text::IsValidUtf8(*utf8))
        return;
    const std::string expected = decode(*utf8, "");
    FUZZ_CHECK(text == expected, FUZZ_SHOW(body), FUZZ_SHOW(type.value), FUZZ_SHOW(*utf8), FUZZ_SHOW(text),
               FUZZ_SHOW(expected));
}

std::string checkDecoding(std::string_view body, std::string_view contentType, bool asciiCompatible)
{
    const std::string text = decode(body, contentType);
    FUZZ_CHECK(decode(body, contentType) == text, FUZZ_SHOW(body), FUZZ_SHOW(contentType));

    if (isAscii(body)) {
        FUZZ_CHECK(text == body, FUZZ_SHOW(body), FUZZ_SHOW(contentType), FUZZ_SHOW(text));
        checkMarkersKept(body, contentType, text);
        return text;
    }

    if (text::IsValidUtf8(body)) {
        // A charset label never overrides a body that is UTF-8 already.
        FUZZ_CHECK(text == decode(body, ""), FUZZ_SHOW(body), FUZZ_SHOW(contentType), FUZZ_SHOW(text));
        // Each character becomes its own piece of text, so ASCII runs survive
        // whole and in order.
        checkMarkersKept(body, contentType, text);
        FUZZ_CHECK(isSubsequence(asciiBytesOf(body), text), FUZZ_SHOW(body), FUZZ_SHOW(text));
        // Transliteration spells some characters out: U+00BD (two bytes) is " 1/2 ".
        FUZZ_CHECK(2 * text.size() <= 5 * body.size(), FUZZ_SHOW(body), FUZZ_SHOW(text));
        return text;
    }

    if (!namesACharset(contentType)) {
        FUZZ_CHECK(text == body, FUZZ_SHOW(body), FUZZ_SHOW(contentType), FUZZ_SHOW(text));
        return text;
    }
    if (asciiCompatible)
        checkMarkersKept(body, contentType, text);
    // A single byte of some code pages is a fraction (five bytes spelled out),
    // and TSCII turns one byte into up to four characters.
    FUZZ_CHECK(text.size() <= 8 * body.size(), FUZZ_SHOW(body), FUZZ_SHOW(contentType), FUZZ_SHOW(text));
    return text;
}

// A Windows-1250 page served as UTF-8 must come back byte for byte; only the
// five bytes the code page leaves undefined have no character to return to.
void checkRoundTrip(std::string_view cp1250, std::string_view contentType)
{
    const std::string body = text::Cp1250ToUtf8(cp1250);
    const std::string text = decode(body, contentType);
    std::string expected;
    for (const char c : cp1250) {
        const auto byte = static_cast<unsigned char>(c);
        const bool undefined = byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98;
        expected += undefined ? '?' : c;
    }
    FUZZ_CHECK(text == expected, FUZZ_SHOW(cp1250), FUZZ_SHOW(body), FUZZ_SHOW(text), FUZZ_SHOW(expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto choice = input.ConsumeIntegral<std::uint8_t>();
    const ContentType& listed = kContentTypes[(choice >> 1) % kContentTypes.size()];
    const bool fromList = (choice & 1) == 0;
    const std::string contentType = fromList ? std::string(listed.value) : input.ConsumeRandomLengthString(80);
    const std::string body = input.ConsumeRemainingBytesAsString();
    const std::string text = checkDecoding(body, contentType, fromList && listed.asciiCompatible);
    if (fromList)
        checkAgainstWholeConversion(body, listed, text);
    checkRoundTrip(body, contentType);
    return 0;
}
