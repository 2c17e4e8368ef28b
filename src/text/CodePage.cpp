#include "CodePage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace text {
namespace {

struct Cp1250Table {
    std::array<char32_t, 256> toUnicode {};
    std::unordered_map<char32_t, unsigned char> fromUnicode;

    Cp1250Table()
    {
        iconv_t cd = iconv_open("UTF-32LE", "CP1250");
        for (int byte = 0; byte < 256; ++byte) {
            char in = static_cast<char>(byte);
            unsigned char out[4] = {};
            char* inPtr = &in;
            char* outPtr = reinterpret_cast<char*>(out);
            size_t inLeft = 1;
            size_t outLeft = sizeof out;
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

constexpr char32_t kLastCodePoint = 0x10FFFF;

// The Windows-1250 text of 256 consecutive code points.
struct Block {
    std::array<std::uint16_t, 257> start {}; // where each code point's text begins in `bytes`
    std::string bytes;

    std::string_view At(unsigned index) const
    {
        return {bytes.data() + start[index], static_cast<size_t>(start[index + 1] - start[index])};
    }
};

// What every character turns into, worked out once per block of 256 code
// points when one of them is first asked for, with one converter for all:
// a page of megabytes holds millions of characters that the code page
// lacks, and a converter opened for each of them cost seconds. The system's
// transliteration follows the locale, which the program sets once at start.
// Blocks are never dropped: there are at most 0x1100 of them, a few KiB
// each, and the blocks that are all '?' (most of the planes above the
// first) share one.
class Encoder {
public:
    std::string_view Encode(char32_t ch)
    {
        if (ch > kLastCodePoint)
            return "?";
        const Block* block = m_blocks[ch >> 8].load(std::memory_order_acquire);
        if (block == nullptr)
            block = fill(ch >> 8);
        return block->At(ch & 0xFF);
    }

private:
    const Block* fill(char32_t blockIndex)
    {
        std::lock_guard lock(m_mutex);
        if (const Block* ready = m_blocks[blockIndex].load(std::memory_order_acquire))
            return ready;
        if (m_translit == nullptr) {
            m_translit = iconv_open("CP1250//TRANSLIT", "UTF-32LE");
            m_unknown.bytes.assign(256, '?');
            for (unsigned i = 0; i <= 256; ++i)
                m_unknown.start[i] = static_cast<std::uint16_t>(i);
        }
        auto block = std::make_unique<Block>();
        for (unsigned i = 0; i < 256; ++i) {
            block->start[i] = static_cast<std::uint16_t>(block->bytes.size());
            appendOne(block->bytes, blockIndex << 8 | i);
        }
        block->start[256] = static_cast<std::uint16_t>(block->bytes.size());
        const Block* kept = block->bytes == m_unknown.bytes ? &m_unknown : block.release();
        m_blocks[blockIndex].store(kept, std::memory_order_release);
        return kept;
    }

    // One character: the code page's own byte, else the closest letter that
    // the system's transliteration offers, else '?'.
    void appendOne(std::string& out, char32_t ch)
    {
        if (ch < 0x80) {
            out += static_cast<char>(ch);
            return;
        }
        const auto& map = table().fromUnicode;
        if (auto it = map.find(ch); it != map.end()) {
            out += static_cast<char>(it->second);
            return;
        }
        if (m_translit == reinterpret_cast<iconv_t>(-1)) {
            out += '?';
            return;
        }
        unsigned char in[4] = {static_cast<unsigned char>(ch), static_cast<unsigned char>(ch >> 8),
                               static_cast<unsigned char>(ch >> 16), static_cast<unsigned char>(ch >> 24)};
        char buffer[16];
        char* inPtr = reinterpret_cast<char*>(in);
        char* outPtr = buffer;
        size_t inLeft = sizeof in;
        size_t outLeft = sizeof buffer;
        // Each character starts from the initial state, as with a converter of its own.
        iconv(m_translit, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(m_translit, &inPtr, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<size_t>(-1) || outPtr == buffer)
            out += '?';
        else
            out.append(buffer, outPtr);
    }

    std::array<std::atomic<const Block*>, (kLastCodePoint >> 8) + 1> m_blocks {};
    std::mutex m_mutex;
    iconv_t m_translit = nullptr; // opened with the first block
    Block m_unknown;
};

Encoder& encoder()
{
    // Never destroyed: a worker may still be converting while the program ends.
    static Encoder* instance = new Encoder;
    return *instance;
}

} // namespace

char32_t Cp1250ToUnicode(unsigned char byte) { return table().toUnicode[byte]; }

std::string UnicodeToCp1250(char32_t ch)
{
    if (ch < 0x80)
        return std::string(1, static_cast<char>(ch));
    return std::string(encoder().Encode(ch));
}

std::string Cp1250ToUtf8(std::string_view cp1250)
{
    std::string out;
    out.reserve(cp1250.size() + cp1250.size() / 4);
    for (unsigned char byte : cp1250)
        AppendUtf8(out, Cp1250ToUnicode(byte));
    return out;
}

Utf8Character DecodeUtf8At(std::string_view bytes, size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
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
    if (at + length > bytes.size())
        return {};
    for (int k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(bytes[at + k]);
        if ((byte & 0xC0) != 0x80)
            return {};
        ch = ch << 6 | (byte & 0x3F);
    }
    if (ch < smallest || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return {};
    return {length, ch};
}

bool IsValidUtf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const int length = DecodeUtf8At(bytes, i).length;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

void AppendUtf8AsCp1250(std::string& out, std::string_view utf8)
{
    Encoder& toCp1250 = encoder();
    for (size_t i = 0; i < utf8.size();) {
        size_t ascii = i;
        while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80)
            ++ascii;
        if (ascii > i) {
            out.append(utf8.data() + i, ascii - i);
            i = ascii;
            if (i == utf8.size())
                break;
        }
        const Utf8Character sequence = DecodeUtf8At(utf8, i);
        if (sequence.length == 0) {
            out += '?';
            ++i;
            continue;
        }
        // Most characters are one byte in the code page; appending a piece
        // of one byte costs far more than adding the byte.
        const std::string_view encoded = toCp1250.Encode(sequence.ch);
        if (encoded.size() == 1)
            out += encoded.front();
        else
            out += encoded;
        i += static_cast<size_t>(sequence.length);
    }
}

std::string Utf8ToCp1250(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    AppendUtf8AsCp1250(out, utf8);
    return out;
}

void AppendUtf8(std::string& out, char32_t ch)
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

} // namespace text
