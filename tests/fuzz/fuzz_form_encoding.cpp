// The domain a user types goes into the form body; whatever it holds, the
// directory must receive exactly those bytes back after %-decoding, and no
// byte that the directories' script would misread may go out raw.

#include "FuzzCheck.h"

#include "net/FormBody.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The bytes of a value that go out as %XX, written down from the form's rule
// rather than from the encoder: every byte below 0x21 (the controls and the
// blank), the punctuation the directories' script would misread, and every
// byte above 0x80. All others, 0x80 itself included, go out as they are.
struct ByteRange {
    unsigned char first;
    unsigned char last;
};
constexpr ByteRange kEscapedRanges[] = {{0x00, 0x20}, {0x81, 0xFF}};
constexpr std::string_view kEscapedPunctuation = "#%*<>[]";

constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> table {};
    for (const ByteRange range : kEscapedRanges)
        for (unsigned byte = range.first; byte <= range.last; ++byte)
            table[byte] = true;
    for (const char c : kEscapedPunctuation)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool mustBeEscaped(unsigned char c) { return kEscaped[c]; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower-case digits are not what the directories are sent
}

void checkOneLine(const std::string& line)
{
    const std::string encoded = net::EncodeFormBody({line});
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
        FUZZ_CHECK(encoded == line, FUZZ_SHOW(line), FUZZ_SHOW(encoded));
        return;
    }
    const std::string_view name(line.data(), equals + 1);
    const std::string_view value = std::string_view(line).substr(equals + 1);
    FUZZ_CHECK(std::string_view(encoded).starts_with(name), FUZZ_SHOW(line), FUZZ_SHOW(encoded));

    const std::string_view sent = std::string_view(encoded).substr(name.size());
    std::string decoded;
    std::size_t escapes = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto c = static_cast<unsigned char>(sent[i]);
        if (c != '%') {
            FUZZ_CHECK(!mustBeEscaped(c), FUZZ_SHOW(line), FUZZ_SHOW(encoded), {"raw byte at", std::to_string(i)});
            decoded += static_cast<char>(c);
            continue;
        }
        FUZZ_CHECK(i + 2 < sent.size(), FUZZ_SHOW(line), FUZZ_SHOW(encoded), {"escape at", std::to_string(i)});
        const int high = hexValue(sent[i + 1]);
        const int low = hexValue(sent[i + 2]);
        FUZZ_CHECK(high >= 0 && low >= 0, FUZZ_SHOW(line), FUZZ_SHOW(encoded), {"escape at", std::to_string(i)});
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        // Every other byte goes out unchanged, so no escape is spent on one.
        FUZZ_CHECK(mustBeEscaped(byte), FUZZ_SHOW(line), FUZZ_SHOW(encoded), {"escape at", std::to_string(i)});
        decoded += static_cast<char>(byte);
        ++escapes;
        i += 2;
    }
    FUZZ_CHECK(decoded == value, FUZZ_SHOW(line), FUZZ_SHOW(encoded), FUZZ_SHOW(decoded));
    FUZZ_CHECK(encoded.size() == line.size() + 2 * escapes, FUZZ_SHOW(line), FUZZ_SHOW(encoded));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int count = input.ConsumeIntegralInRange(1, 3);
    std::vector<std::string> lines;
    for (int i = 1; i < count; ++i)
        lines.push_back(input.ConsumeRandomLengthString(256));
    lines.push_back(input.ConsumeRemainingBytesAsString());

    const std::string body = net::EncodeFormBody(lines);
    // Lines are encoded on their own and joined in order; "&" inside a value
    // is the caller's business and goes out as it is.
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '&';
        joined += net::EncodeFormBody({lines[i]});
        checkOneLine(lines[i]);
    }
    FUZZ_CHECK(body == joined, FUZZ_SHOW(body), FUZZ_SHOW(joined));
    return 0;
}
