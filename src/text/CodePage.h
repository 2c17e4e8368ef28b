#pragma once
// The user interface's single-byte code page is Windows-1250. Every text the
// engine handles (addresses, the domain, pages, links) is a byte string in it;
// only widgets see Unicode.

#include <string>
#include <string_view>

namespace text {

// The Unicode character that one Windows-1250 byte stands for
// (U+FFFD for the five bytes the code page leaves undefined).
char32_t Cp1250ToUnicode(unsigned char byte);

// One character in Windows-1250: the character itself, else the closest
// letter that the system's transliteration offers, else '?'.
std::string UnicodeToCp1250(char32_t ch);

std::string Cp1250ToUtf8(std::string_view cp1250);

// Expects well-formed UTF-8; a malformed sequence becomes '?'. Time is
// linear in the text: each character's transliteration is worked out once
// per process.
std::string Utf8ToCp1250(std::string_view utf8);
// The same, appended to `out`.
void AppendUtf8AsCp1250(std::string& out, std::string_view utf8);

// One character of UTF-8 text, as DecodeUtf8At reads it.
struct Utf8Character {
    int length = 0; // bytes it takes; 0: the bytes there begin no well-formed character
    char32_t ch = 0;
};

// The character whose UTF-8 sequence starts at bytes[at] (at < bytes.size()).
// Only the shortest form of a scalar value counts: an overlong form (E0 80 80
// for NUL) would slip a NUL or a line break past every check made on the raw
// bytes, and surrogates or values past U+10FFFF are no characters at all.
Utf8Character DecodeUtf8At(std::string_view bytes, size_t at);

// The UTF-8 form of one Unicode scalar value, appended to `out`.
void AppendUtf8(std::string& out, char32_t ch);

// True when the bytes are well-formed UTF-8: shortest forms only, no
// surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

} // namespace text
