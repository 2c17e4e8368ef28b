#include "Http.h"

#include <algorithm>
#include <cctype>

namespace dirserver {
namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool hasToken(std::string_view list, std::string_view token)
{
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (lowered(trimmed(list.substr(0, comma))) == token)
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string_view Request::header(std::string_view lowerName) const
{
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

bool Request::wantsKeepAlive() const
{
    for (const auto& [name, value] : headers) {
        if (name != "connection")
            continue;
        if (hasToken(value, "close"))
            return false;
        if (hasToken(value, "keep-alive"))
            return true;
    }
    return version == "HTTP/1.1";
}

std::string_view Request::path() const
{
    const std::string_view t = target;
    return t.substr(0, t.find('?'));
}

std::string_view Request::query() const
{
    const std::string_view t = target;
    const auto mark = t.find('?');
    return mark == std::string_view::npos ? std::string_view {} : t.substr(mark + 1);
}

std::string Request::cookie(std::string_view wanted) const
{
    for (const auto& [name, value] : headers) {
        if (name != "cookie")
            continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            const auto semi = rest.find(';');
            const std::string_view pair = trimmed(rest.substr(0, semi));
            const auto eq = pair.find('=');
            if (eq != std::string_view::npos && trimmed(pair.substr(0, eq)) == wanted)
                return std::string(trimmed(pair.substr(eq + 1)));
            if (semi == std::string_view::npos)
                break;
            rest.remove_prefix(semi + 1);
        }
    }
    return {};
}

HeadParse parseHead(std::string_view in, Request& request, std::size_t& headLength)
{
    // Bare LF line ends are accepted too: hand-typed requests use them.
    const auto crlf = in.find("\r\n\r\n");
    const auto lf = in.find("\n\n");
    std::size_t end = std::string_view::npos;
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf))
        end = crlf + 4;
    else if (lf != std::string_view::npos)
        end = lf + 2;
    if (end == std::string_view::npos)
        return HeadParse::Incomplete;

    std::string_view head = in.substr(0, end);
    bool first = true;
    request = Request {};
    while (!head.empty()) {
        const auto nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        head.remove_prefix(nl == std::string_view::npos ? head.size() : nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            first = false;
            const auto sp1 = line.find(' ');
            const auto sp2 = line.rfind(' ');
            if (sp1 == std::string_view::npos || sp2 == sp1)
                return HeadParse::Malformed;
            request.method = std::string(line.substr(0, sp1));
            request.target = std::string(trimmed(line.substr(sp1 + 1, sp2 - sp1 - 1)));
            request.version = std::string(line.substr(sp2 + 1));
            if (request.method.empty() || request.target.empty() || !request.version.starts_with("HTTP/"))
                return HeadParse::Malformed;
            continue;
        }
        if (line.empty())
            break;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return HeadParse::Malformed;
        request.headers.emplace_back(lowered(trimmed(line.substr(0, colon))),
                                     std::string(trimmed(line.substr(colon + 1))));
    }
    headLength = end;
    return HeadParse::Complete;
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

std::string composeHead(const Reply& reply, bool keepAlive)
{
    std::string head = reply.interim;
    if (reply.statusLine.empty()) {
        head += "HTTP/1.1 ";
        head += std::to_string(reply.status);
        head += ' ';
        head += reasonPhrase(reply.status);
    } else {
        head += reply.statusLine;
    }
    head += "\r\n";
    for (const auto& [name, value] : reply.fields) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    const bool bodiless = reply.status < 200 || reply.status == 204 || reply.status == 304;
    if (!reply.chunked && !bodiless) {
        head += "Content-Length: ";
        head += std::to_string(reply.declaredLength.value_or(reply.body.size()));
        head += "\r\n";
    }
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

std::string percentDecode(std::string_view text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (plusIsBlank && c == '+') ? ' ' : c;
    }
    return out;
}

std::string percentEncode(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) != 0 && c < 0x80) {
            out += ch;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<std::string> formValue(std::string_view form, std::string_view name)
{
    while (!form.empty()) {
        const auto amp = form.find('&');
        const std::string_view pair = form.substr(0, amp);
        const auto eq = pair.find('=');
        if (percentDecode(pair.substr(0, eq), true) == name)
            return eq == std::string_view::npos ? std::string {} : percentDecode(pair.substr(eq + 1), true);
        if (amp == std::string_view::npos)
            break;
        form.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::string htmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string utf8Sanitized(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!whole || (lead < 0x20 && lead != '\t')) {
            out += '?';
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace dirserver
