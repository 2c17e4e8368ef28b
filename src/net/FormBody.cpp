/*
 * Each line is split at its first '=': everything up to and including it is copied as it stands,
 * and the rest is escaped byte by byte.
 */
#include "net/FormBody.h"

namespace net {

std::string EncodeFormBody(const std::vector<std::string>& lines)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto mustEncode = [](unsigned char c) {
        switch (c) {
        case ' ':
        case '#':
        case '%':
        case '*':
        case '<':
        case '>':
        case '[':
        case ']':
            return true;
        default:
            return c < 0x21 || c > 0x80;
        }
    };
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            body += '&';
        const std::string& line = lines[i];
        const auto equals = line.find('=');
        // Without '=' there is no value to escape, so the line goes out whole.
        if (equals == std::string::npos) {
            body += line;
            continue;
        }
        body.append(line, 0, equals + 1);
        for (std::size_t k = equals + 1; k < line.size(); ++k) {
            const auto c = static_cast<unsigned char>(line[k]);
            if (mustEncode(c)) {
                body += '%';
                // The high nibble comes first: 0xB3 gives indexes 11 and 3, so "%B3".
                body += kHex[c >> 4];
                body += kHex[c & 0x0F];
            } else {
                body += static_cast<char>(c);
            }
        }
    }
    return body;
}

} // namespace net
