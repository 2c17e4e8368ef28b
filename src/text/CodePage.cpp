#include "CodePage.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <unordered_map>

namespace text {
namespace {

struct Cp1250Table {
    std::array<char32_t, 256> toUnicode{};
    std::unordered_map<char32_t, unsigned char> fromUnicode;

    Cp1250Table()
    {
        iconv_t cd = iconv_open("UTF-32LE", "CP1250");
        for (int byte = 0; byte < 256; ++byte) {
            char in = static_cast<char>(byte);
            unsigned char out[4] = {};
            char* inPtr = &in;
            char* outPtr = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = sizeof out;
            char32_t ch = U'\uFFFD';
            if (cd != reinterpret_cast<iconv_t>(-1)
                && iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
                ch = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
            else if (byte < 0x80)
                ch = char32_t(byte);
            toUnicode[byte] = ch;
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

struct Utf8Sequence {
    int length = 0; // 0: the bytes here start no well-formed character
    char32_t ch = 0;
};

// The character whose UTF-8 sequence starts at bytes[i]. Only the shortest
// form of a scalar value counts: an overlong form (E0 80 80 for NUL) would
// slip a NUL or a line break past every check made on the raw bytes, and
// surrogates or values past U+10FFFF are no characters at all.
Utf8Sequence decodeUtf8At(std::string_view bytes, size_t i)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80)
        return {1, lead};
    int length;
    char32_t ch;
    char32_t smallest;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, ch = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, ch = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, ch = lead & 0x07, smallest = 0x10000;
    } else {
        return {};
    }
    if (i + length > bytes.size())
        return {};
    for (int k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(bytes[i + k]);
        if ((byte & 0xC0) != 0x80)
            return {};
        ch = ch << 6 | (byte & 0x3F);
    }
    if (ch < smallest || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return {};
    return {length, ch};
}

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
        const int length = decodeUtf8At(bytes, i).length;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string Utf8ToCp1250(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const Utf8Sequence sequence = decodeUtf8At(utf8, i);
        if (sequence.length == 0) {
            out += '?';
            ++i;
            continue;
        }
        out += UnicodeToCp1250(sequence.ch);
        i += sequence.length;
    }
    return out;
}

} // namespace text
