#pragma once
// The head of an answer, read line by line as it arrives: the status line and
// the header fields the client acts on. No sockets here.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// The second blank-separated field of a status line as a decimal number, -1
// when it is not one.
int StatusCodeOf(std::string_view statusLine);

class AnswerHead {
public:
    // One line of the head as received, with or without its CR LF. The lines
    // of interim answers come too: a status line after a finished head
    // starts afresh, and lines after the last blank line are trailers.
    void TakeLine(std::string_view line);

    const std::string& StatusLine() const { return m_statusLine; }
    // The first value of each field, without the blanks around it; empty when
    // the field did not come.
    const std::string& Location() const { return m_location; }
    const std::string& ContentType() const { return m_contentType; }
    // Every X-Robots-Tag value, at most kMostRobotsTags of them: a page may
    // ask not to be indexed here rather than in its markup.
    const std::vector<std::string>& RobotsTags() const { return m_robotsTags; }
    static constexpr std::size_t kMostRobotsTags = 16;
    // Every Link value, as many: a page may name its canonical address there.
    const std::vector<std::string>& Links() const { return m_links; }
    // The first Retry-After and Date values, as they came: what a 429 or 503
    // asks for is read from both by RetryAfterOf.
    const std::string& RetryAfter() const { return m_retryAfter; }
    const std::string& Date() const { return m_date; }
    // The declared body size; -1 when none came or it is not a number.
    long long ContentLength() const { return m_contentLength; }
    // The blank line that ends the header section has arrived.
    bool Complete() const { return m_complete; }

private:
    bool m_sawStatusLine = false;
    bool m_complete = false;
    std::string m_statusLine;
    std::string m_location;
    std::string m_contentType;
    std::string m_retryAfter;
    std::string m_date;
    std::vector<std::string> m_robotsTags;
    std::vector<std::string> m_links;
    long long m_contentLength = -1;
};

} // namespace net
