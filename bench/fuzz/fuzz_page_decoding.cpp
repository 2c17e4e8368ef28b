// Pages and their Content-Type come from any server. Decoding must never
// fail, must not disturb the ASCII text the verdict looks for, and must keep
// the text within a fixed factor of the body, which is capped.

#include "FuzzCheck.h"

#include "core/PageDecoding.h"
#include "text/CodePage.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace {

// Content types worth reaching without the fuzzer having to spell them:
// ASCII-compatible code pages, multi-byte and stateful ones, a converter that
// turns one byte into several characters, one whose bytes spell out fractions,
// and names that must be refused.
constexpr std::array<std::string_view, 17> kContentTypes = {
    "",
    "text/html",
    "text/html; charset=ISO-8859-2",
    "text/html; charset=windows-1250",
    "text/html; charset=\"iso-8859-2\"",
    "text/html; foo=bar; CHARSET = koi8-r",
    "text/html;charset=UTF-8",
    "text/html; charset=UTF-16",
    "text/html; charset=UTF-7",
    "text/html; charset=ISO-2022-JP",
    "text/html; charset=Shift_JIS",
    "text/html; charset=GB18030",
    "text/html; charset=TSCII",
    "text/html; charset=IBM1026",
    "text/html; charset=UTF-8//IGNORE",
    "text/html; charset=CP1250//TRANSLIT",
    "text/html; charset=no-such-charset",
};

// Code pages in which every ASCII byte stands for itself.
bool IsAsciiCompatibleChoice(std::string_view contentType)
{
    return contentType == kContentTypes[2] || contentType == kContentTypes[3] || contentType == kContentTypes[4]
        || contentType == kContentTypes[5];
}

constexpr std::array<std::string_view, 4> kMarkers = {"Wyniki wyszukiwania", "brak danych", "<h2><a href=\"",
                                                      "\" title="};

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool NamesACharset(std::string_view contentType)
{
    std::string lower(contentType);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return fuzzcheck::Contains(lower, "charset");
}

bool IsSubsequence(std::string_view part, std::string_view whole)
{
    std::size_t k = 0;
    for (std::size_t i = 0; i < whole.size() && k < part.size(); ++i)
        if (whole[i] == part[k])
            ++k;
    return k == part.size();
}

std::string AsciiBytesOf(std::string_view text)
{
    std::string out;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
    return out;
}

std::string Decode(std::string_view body, std::string_view contentType)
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

void CheckMarkersKept(std::string_view body, std::string_view contentType, std::string_view text)
{
    for (const std::string_view marker : kMarkers)
        if (fuzzcheck::Contains(body, marker))
            FUZZ_CHECK(fuzzcheck::Contains(text, marker), FUZZ_SHOW(body), FUZZ_SHOW(contentType), FUZZ_SHOW(text),
                       FUZZ_SHOW(marker));
}

void CheckDecoding(std::string_view body, std::string_view contentType)
{
    const std::string text = Decode(body, contentType);
    FUZZ_CHECK(Decode(body, contentType) == text, FUZZ_SHOW(body), FUZZ_SHOW(contentType));

    if (IsAscii(body)) {
        FUZZ_CHECK(text == body, FUZZ_SHOW(body), FUZZ_SHOW(contentType), FUZZ_SHOW(text));
        CheckMarkersKept(body, contentType, text);
        return;
    }

    if (text::IsValidUtf8(body)) {
        // A charset label never overrides a body that is UTF-8 already.
        FUZZ_CHECK(text == Decode(body, ""), FUZZ_SHOW(body), FUZZ_SHOW(contentType), FUZZ_SHOW(text));
        // Each character becomes its own piece of text, so ASCII runs survive
        // whole and in order.
        CheckMarkersKept(body, contentType, text);
        FUZZ_CHECK(IsSubsequence(AsciiBytesOf(body), text), FUZZ_SHOW(body), FUZZ_SHOW(text));
        // Transliteration spells some characters out: U+00BD (two bytes) is " 1/2 ".
        FUZZ_CHECK(2 * text.size() <= 5 * body.size(), FUZZ_SHOW(body), FUZZ_SHOW(text));
        return;
    }

    if (!NamesACharset(contentType)) {
        FUZZ_CHECK(text == body, FUZZ_SHOW(body), FUZZ_SHOW(contentType), FUZZ_SHOW(text));
        return;
    }
    if (IsAsciiCompatibleChoice(contentType))
        CheckMarkersKept(body, contentType, text);
    // A single byte of some code pages is a fraction (five bytes spelled out),
    // and TSCII turns one byte into up to four characters.
    FUZZ_CHECK(text.size() <= 8 * body.size(), FUZZ_SHOW(body), FUZZ_SHOW(contentType), FUZZ_SHOW(text));
}

// A Windows-1250 page served as UTF-8 must come back byte for byte; only the
// five bytes the code page leaves undefined have no character to return to.
void CheckRoundTrip(std::string_view cp1250, std::string_view contentType)
{
    const std::string body = text::Cp1250ToUtf8(cp1250);
    const std::string text = Decode(body, contentType);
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
    const std::string contentType = (choice & 1) != 0 ? input.ConsumeRandomLengthString(80)
                                                      : std::string(kContentTypes[(choice >> 1) % kContentTypes.size()]);
    const std::string body = input.ConsumeRemainingBytesAsString();
    CheckDecoding(body, contentType);
    CheckRoundTrip(body, contentType);
    return 0;
}
