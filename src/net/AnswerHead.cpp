/*
 * Gathers the status line and chosen header fields of an answer from lines passed to TakeLine in
 * order of arrival. The first line is taken as the status line whatever it holds, and an empty
 * line completes the head. After that, only a line starting with HTTP/ changes anything: it drops
 * all that was gathered and starts a new head.
 */
#include "net/AnswerHead.h"

#include "text/Text.h"

namespace net {
namespace {

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// A decimal number of at most 18 digits, else -1.
long long decimalOf(std::string_view text)
{
    // Eighteen digits stay below the long long maximum of about 9.2e18, so the loop cannot
    // overflow.
    if (text.empty() || text.size() > 18)
        return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

int StatusCodeOf(std::string_view statusLine)
{
    const auto firstBlank = statusLine.find(' ');
    if (firstBlank == std::string_view::npos)
        return -1;
    std::string_view field = statusLine.substr(firstBlank + 1);
    // "HTTP/1.1 404 Not Found" leaves "404"; with no second blank, find gives npos and the whole
    // rest stays.
    field = field.substr(0, field.find(' '));
    // Two blanks in a row give an empty field, hence -1; nine digits still fit a 32-bit int.
    if (field.empty() || field.size() > 9)
        return -1;
    int code = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return -1;
        code = code * 10 + (c - '0');
    }
    return code;
}

void AnswerHead::TakeLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // After "100 Continue" and its blank line, "HTTP/1.1 200 OK" resets every field, so nothing of
    // the interim answer remains.
    if (!m_sawStatusLine || (m_complete && line.starts_with("HTTP/"))) {
        *this = {};
        m_sawStatusLine = true;
        m_statusLine.assign(line);
        return;
    }
    if (line.empty()) {
        m_complete = true;
        return;
    }
    if (m_complete)
        return;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimBlanks(line.substr(colon + 1));
    // An empty value leaves the member empty, so a later field of the same name can still fill it.
    if (text::EqualsIgnoringAsciiCase(name, "location") && m_location.empty())
        m_location.assign(value);
    else if (text::EqualsIgnoringAsciiCase(name, "content-type") && m_contentType.empty())
        m_contentType.assign(value);
    else if (text::EqualsIgnoringAsciiCase(name, "retry-after") && m_retryAfter.empty())
        m_retryAfter.assign(value);
    else if (text::EqualsIgnoringAsciiCase(name, "date") && m_date.empty())
        m_date.assign(value);
    else if (text::EqualsIgnoringAsciiCase(name, "content-length") && m_contentLength < 0)
        m_contentLength = decimalOf(value);
    else if (text::EqualsIgnoringAsciiCase(name, "x-robots-tag") && m_robotsTags.size() < kMostRobotsTags)
        m_robotsTags.emplace_back(value);
    else if (text::EqualsIgnoringAsciiCase(name, "link") && m_links.size() < kMostRobotsTags)
        m_links.emplace_back(value);
}

} // namespace net
