// List files come from anywhere: editors, exports, other tools. Every row the
// loader makes must still be one address of one line, and each character of
// a UTF-8 file must become what the system's transliteration makes of it.

#include "FuzzCheck.h"

#include "core/AddressList.h"
#include "text/CodePage.h"
#include "text/TextFileLines.h"

#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kExportKey = "SEOKatalog";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trimmedOf(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool hasLineBreakOrNul(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::string withoutLineBreaks(std::string_view text)
{
    std::string out;
    for (const char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

// Lines of a text whose bytes are kept as they are: CR LF, LF and lone CR
// each end one line, and only a non-empty rest makes a last line.
std::size_t lineCount(std::string_view text)
{
    std::size_t count = 0;
    std::size_t i = 0;
    std::size_t lineStart = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            ++count;
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            lineStart = i;
        } else {
            ++i;
        }
    }
    return count + (lineStart < text.size() ? 1 : 0);
}

void checkCut(std::string_view text)
{
    const std::string cut = core::CutAtLastSlash(text);
    FUZZ_CHECK(text.starts_with(cut), FUZZ_SHOW(text), FUZZ_SHOW(cut));
    const std::size_t lastSlash = text.rfind('/');
    if (lastSlash == std::string_view::npos) {
        FUZZ_CHECK(cut == text, FUZZ_SHOW(text), FUZZ_SHOW(cut));
        return;
    }
    const bool endsInSchemeSlashes = lastSlash >= 2 && text.substr(lastSlash - 2, 3) == "://";
    if (cut.size() != text.size()) {
        // Only the last slash and the segment after it may go.
        FUZZ_CHECK(cut.size() == lastSlash, FUZZ_SHOW(text), FUZZ_SHOW(cut));
    } else {
        // Kept whole only when cutting would leave a bare scheme.
        FUZZ_CHECK(endsInSchemeSlashes, FUZZ_SHOW(text), FUZZ_SHOW(cut));
    }
    // "http://host": its only slashes are the scheme's, and the host must stay.
    if (endsInSchemeSlashes && std::count(text.begin(), text.end(), '/') == 2)
        FUZZ_CHECK(cut == text, FUZZ_SHOW(text), FUZZ_SHOW(cut));
}

void checkPlainCaption(std::string_view line, const std::optional<std::string>& caption)
{
    const std::string_view trimmed = trimmedOf(line);
    FUZZ_CHECK(caption.has_value() == !trimmed.empty(), FUZZ_SHOW(line), FUZZ_SHOW(caption));
    if (!caption)
        return;
    FUZZ_CHECK(*caption == core::CutAtLastSlash(trimmed), FUZZ_SHOW(line), FUZZ_SHOW(caption));
    // The cut can leave blanks before the slash at the end, and a line that
    // starts with "/" loses everything; the start is always the trimmed line's.
    FUZZ_CHECK(trimmed.starts_with(*caption), FUZZ_SHOW(line), FUZZ_SHOW(caption));
    FUZZ_CHECK(caption->empty() || !isBlank(caption->front()), FUZZ_SHOW(line), FUZZ_SHOW(caption));
    FUZZ_CHECK(!caption->empty() || trimmed.front() == '/', FUZZ_SHOW(line), FUZZ_SHOW(caption));
    FUZZ_CHECK(hasLineBreakOrNul(line) || !hasLineBreakOrNul(*caption), FUZZ_SHOW(line), FUZZ_SHOW(caption));
}

void checkExportCaption(std::string_view line, const std::optional<std::string>& caption)
{
    const std::string_view trimmed = trimmedOf(line);
    std::optional<std::string> expected;
    if (fuzzcheck::Contains(trimmed, kExportKey)) {
        const std::size_t tab = trimmed.rfind('\t');
        if (tab != std::string_view::npos)
            expected = "http://" + std::string(trimmed.substr(0, tab));
    }
    FUZZ_CHECK(caption == expected, FUZZ_SHOW(line), FUZZ_SHOW(caption), FUZZ_SHOW(expected));
    if (!caption)
        return;
    FUZZ_CHECK(caption->starts_with("http://"), FUZZ_SHOW(line), FUZZ_SHOW(caption));
    FUZZ_CHECK(fuzzcheck::Contains(line, kExportKey), FUZZ_SHOW(line), FUZZ_SHOW(caption));
    // Trimming leaves no TAB at either end, so an address part always follows the scheme.
    FUZZ_CHECK(caption->size() > 7 && !isBlank((*caption)[7]), FUZZ_SHOW(line), FUZZ_SHOW(caption));
    FUZZ_CHECK(hasLineBreakOrNul(line) || !hasLineBreakOrNul(*caption), FUZZ_SHOW(line), FUZZ_SHOW(caption));
}

// What the system makes of one character in Windows-1250, with a converter
// of its own; the loader works it out once per block of characters.
std::string systemCp1250(char32_t ch)
{
    const iconv_t cd = iconv_open("CP1250//TRANSLIT", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "?";
    char in[4]
        = {static_cast<char>(ch), static_cast<char>(ch >> 8), static_cast<char>(ch >> 16), static_cast<char>(ch >> 24)};
    char out[16];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = sizeof in, outLeft = sizeof out;
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    return ok && outPtr != out ? std::string(out, outPtr) : std::string("?");
}

// Well-formed UTF-8, read by iconv rather than the code under test, and
// converted one character at a time.
void checkTransliteration(std::string_view utf8)
{
    const iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1), FUZZ_SHOW(utf8));
    std::string units(4 * utf8.size(), '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* out = units.data();
    std::size_t outLeft = units.size();
    const bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    FUZZ_CHECK(ok, FUZZ_SHOW(utf8));
    std::string expected;
    for (const char* unit = units.data(); unit < out; unit += 4) {
        char32_t ch = 0;
        for (int k = 3; k >= 0; --k)
            ch = ch << 8 | static_cast<unsigned char>(unit[k]);
        expected += ch < 0x80 ? std::string(1, static_cast<char>(ch)) : systemCp1250(ch);
    }
    const std::string converted = text::Utf8ToCp1250(utf8);
    FUZZ_CHECK(converted == expected, FUZZ_SHOW(utf8), FUZZ_SHOW(converted), FUZZ_SHOW(expected));
}

void checkLines(std::string_view bytes)
{
    const std::vector<std::string> lines = text::LinesFromFileBytes(bytes);

    std::string_view text = bytes;
    if (text.starts_with(kBom))
        text.remove_prefix(kBom.size());
    text = text.substr(0, text.find('\0'));
    const bool ascii
        = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // A UTF-8 file is converted first; any other file keeps its bytes.
    const bool utf8 = !ascii && text::IsValidUtf8(text);
    if (utf8)
        checkTransliteration(text);
    const std::string content = utf8 ? text::Utf8ToCp1250(text) : std::string(text);

    std::string joined;
    for (const auto& line : lines) {
        FUZZ_CHECK(!hasLineBreakOrNul(line), FUZZ_SHOW(bytes), FUZZ_SHOW(line));
        joined += line;
    }
    FUZZ_CHECK(joined == withoutLineBreaks(content), FUZZ_SHOW(bytes), FUZZ_SHOW(joined));
    FUZZ_CHECK(lines.size() == lineCount(content), FUZZ_SHOW(bytes), {"lines.size()", std::to_string(lines.size())});

    for (const core::ListKind kind : {core::ListKind::Plain, core::ListKind::Orbisk}) {
        std::vector<std::string> expected;
        for (const auto& line : lines) {
            const auto caption = core::CaptionFromLine(line, kind);
            if (kind == core::ListKind::Plain)
                checkPlainCaption(line, caption);
            else
                checkExportCaption(line, caption);
            if (caption)
                expected.push_back(*caption);
        }
        FUZZ_CHECK(core::CaptionsFromLines(lines, kind) == expected, FUZZ_SHOW(bytes));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkLines(bytes);
    checkCut(bytes);
    // A line that was never split must not trip the caption rules either.
    checkPlainCaption(bytes, core::CaptionFromLine(bytes, core::ListKind::Plain));
    checkExportCaption(bytes, core::CaptionFromLine(bytes, core::ListKind::Orbisk));
    return 0;
}
