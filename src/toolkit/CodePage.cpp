/*
 * Converts text between Windows-1250 and UTF-8, one character at a time, by way of Unicode code
 * points. A single table, filled by iconv on first use, answers both directions: Cp1250ToUtf8
 * looks each byte up and encodes the result, while Utf8ToCp1250 decodes a sequence and looks its
 * code point up in reverse. A character the table lacks goes to iconv's transliteration, and what
 * that cannot render becomes "?". Input that does not convert is thus marked in the output, not
 * reported to the caller.
 */
#include "CodePage.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <unordered_map>

namespace toolkit {
namespace {

// fromUnicode holds just the bytes from 0x80 up, because UnicodeToCp1250 answers ASCII before it
// looks here.
struct Cp1250Table {
    std::array<char32_t, 256> toUnicode{};
    std::unordered_map<char32_t, unsigned char> fromUnicode;

    Cp1250Table()
    {
        // Naming the byte order keeps a byte order mark out of the four output bytes and lets the
        // shifts below work on any host.
        iconv_t cd = iconv_open("UTF-32LE", "CP1250");
        for (int byte = 0; byte < 256; ++byte) {
            char in = static_cast<char>(byte);
            unsigned char out[4] = {};
            char* inPtr = &in;
            char* outPtr = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = sizeof out;
            char32_t ch = U'\uFFFD';
            // A byte that iconv rejects keeps U+FFFD; if the converter did not open at all, ASCII
            // still maps to itself.
            if (cd != reinterpret_cast<iconv_t>(-1)
                && iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
                ch = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
            else if (byte < 0x80)
                ch = char32_t(byte);
            toUnicode[byte] = ch;
            // Were U+FFFD entered here, it would convert back to whichever undefined byte came
            // first.
            if (byte >= 0x80 && ch != U'\uFFFD')
                fromUnicode.emplace(ch, static_cast<unsigned char>(byte));
        }
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
};

const Cp1250Table& table()
{
    static const Cp1250Table instance;
    return instance;
}

// Returns a string because one character may be rendered as several; a result longer than the
// 16-byte buffer fails in iconv and gives "?".
std::string transliterate(char32_t ch)
{
    iconv_t cd = iconv_open("CP1250//TRANSLIT", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "?";
    unsigned char in[4] = {static_cast<unsigned char>(ch), static_cast<unsigned char>(ch >> 8),
                           static_cast<unsigned char>(ch >> 16), static_cast<unsigned char>(ch >> 24)};
    char out[16];
    char* inPtr = reinterpret_cast<char*>(in);
    char* outPtr = out;
    size_t inLeft = sizeof in, outLeft = sizeof out;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    std::string result(out, outPtr);
    if (rc == static_cast<size_t>(-1) || result.empty())
        return "?";
    return result;
}

// For example U+0105 takes two bytes: 0x105 >> 6 is 4, giving 0xC4, and the low six bits are 5,
// giving 0x85.
void appendUtf8(std::string& out, char32_t ch)
{
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that
// cannot start one.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and leads above 0xF4 would pass
    // U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

} // namespace

char32_t Cp1250ToUnicode(unsigned char byte) { return table().toUnicode[byte]; }

std::string UnicodeToCp1250(char32_t ch)
{
    if (ch < 0x80)
        return std::string(1, static_cast<char>(ch));
    const auto& map = table().fromUnicode;
    if (auto it = map.find(ch); it != map.end())
        return std::string(1, static_cast<char>(it->second));
    return transliterate(ch);
}

std::string Cp1250ToUtf8(std::string_view cp1250)
{
    std::string out;
    out.reserve(cp1250.size() + cp1250.size() / 4);
    for (unsigned char byte : cp1250)
        appendUtf8(out, Cp1250ToUnicode(byte));
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const int len = sequenceLength(static_cast<unsigned char>(bytes[i]));
        if (len == 0 || i + len > bytes.size())
            return false;
        for (int k = 1; k < len; ++k)
            if (!isContinuation(static_cast<unsigned char>(bytes[i + k])))
                return false;
        i += len;
    }
    return true;
}

std::string Utf8ToCp1250(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        const int len = sequenceLength(lead);
        bool ok = len > 0 && i + len <= utf8.size();
        // Keeps the lead's payload bits. For C5 82 that is 5, and the loop makes it 5 << 6 | 2 =
        // 0x142.
        char32_t ch = len == 2 ? lead & 0x1F : len == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; ok && k < len; ++k) {
            const auto byte = static_cast<unsigned char>(utf8[i + k]);
            ok = isContinuation(byte);
            ch = ch << 6 | (byte & 0x3F);
        }
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        out += UnicodeToCp1250(ch);
        i += len;
    }
    return out;
}

} // namespace toolkit
