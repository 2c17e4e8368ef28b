// Location values and answer heads come from any server. A relative Location
// must never take the next request to another host, what we resolve must be
// safe to put on a request line as it is, and no request carries a user name
// or password that an address held.

#include "FuzzCheck.h"

#include "net/AnswerHead.h"
#include "net/Failures.h"
#include "net/Url.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <arpa/inet.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::array<std::string_view, 6> kBases = {
    "http://example.com/a/b/c?q#f",
    "http://example.com",
    "http://katalog.example.pl:8080/szukaj.php?keyword=x&search=Szukaj",
    "http://127.0.0.1:5000/katalog/",
    "http://[::1]:81/x/y/",
    "http://Katalog.Example.PL/SEOKatalog/index.php",
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The scheme of a reference by the generic syntax, or nothing when it has none.
std::optional<std::string_view> schemeOf(std::string_view text)
{
    if (text.empty() || !isAlpha(text[0]))
        return std::nullopt;
    std::size_t i = 1;
    while (i < text.size()
           && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    if (i == text.size() || text[i] != ':')
        return std::nullopt;
    return text.substr(0, i);
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct Parts {
    std::string_view scheme;
    std::string_view authority;
    std::string_view path; // up to "?" or "#"
    std::string_view target; // path and query: what goes on the request line
};

std::optional<Parts> split(std::string_view url)
{
    const auto scheme = schemeOf(url);
    if (!scheme || url.substr(scheme->size(), 3) != "://")
        return std::nullopt;
    Parts parts;
    parts.scheme = *scheme;
    std::string_view rest = url.substr(scheme->size() + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    parts.authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    parts.target = rest.substr(0, rest.find('#'));
    parts.path = parts.target.substr(0, parts.target.find('?'));
    return parts;
}

// The host, with any user name and port left off.
std::string_view hostOf(std::string_view authority)
{
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.starts_with("["))
        return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

bool sameIpv4Address(std::string_view a, std::string_view b)
{
    in_addr first {};
    in_addr second {};
    return inet_aton(std::string(a).c_str(), &first) != 0 && inet_aton(std::string(b).c_str(), &second) != 0
           && first.s_addr == second.s_addr;
}

// The parser spells out a host in IPv4 shorthand only when it reads it a
// second time ("3%30" gives "30", then "0.0.0.30"), so the same server may be
// written two ways.
bool sameServer(std::string_view authority, std::string_view other)
{
    if (authority == other)
        return true;
    // hostOf gives a part of its argument: what lies around it is user and port.
    const std::string_view host = hostOf(authority);
    const std::string_view otherHost = hostOf(other);
    const auto before = static_cast<std::size_t>(host.data() - authority.data());
    const auto otherBefore = static_cast<std::size_t>(otherHost.data() - other.data());
    return authority.substr(0, before) == other.substr(0, otherBefore)
           && authority.substr(before + host.size()) == other.substr(otherBefore + otherHost.size())
           && sameIpv4Address(host, otherHost);
}

std::optional<std::string> resolve(std::string_view base, std::string_view reference)
{
    try {
        return net::ResolveReference(base, reference);
    } catch (const std::exception& e) {
        fuzzcheck::Fail("ResolveReference does not throw", __FILE__, __LINE__,
                        {FUZZ_SHOW(base), FUZZ_SHOW(reference), {"exception", e.what()}});
    } catch (...) {
        fuzzcheck::Fail("ResolveReference does not throw", __FILE__, __LINE__, {FUZZ_SHOW(base), FUZZ_SHOW(reference)});
    }
}

bool isUnsafeOnRequestLine(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte >= 0x7F;
}

void checkResolution(std::string_view base, std::string_view reference)
{
    const std::optional<std::string> result = resolve(base, reference);
    const bool hasNul = base.find('\0') != std::string_view::npos || reference.find('\0') != std::string_view::npos;
    if (hasNul) {
        // Handing such text to C interfaces would silently cut it.
        FUZZ_CHECK(!result, FUZZ_SHOW(base), FUZZ_SHOW(reference), FUZZ_SHOW(result));
        return;
    }
    // The base alone, as the parser writes it; nothing when the client could
    // not use it. An absolute reference does not need it.
    const std::optional<std::string> normalizedBase = resolve(base, base);
    const bool keepsBaseServer = !schemeOf(reference) && !reference.starts_with("//");
    if (!normalizedBase && keepsBaseServer)
        FUZZ_CHECK(!result, FUZZ_SHOW(base), FUZZ_SHOW(reference), FUZZ_SHOW(result));
    if (!result)
        return;

    // A scheme starts with a letter; anything else before "://" is no scheme,
    // and the result would be no absolute address at all.
    const auto parts = split(*result);
    const bool absoluteWithValidScheme = parts.has_value();
    FUZZ_CHECK(absoluteWithValidScheme, FUZZ_SHOW(base), FUZZ_SHOW(reference), FUZZ_SHOW(result));
    FUZZ_CHECK(parts->scheme == lower(parts->scheme), FUZZ_SHOW(base), FUZZ_SHOW(reference), FUZZ_SHOW(result));
    for (const char c : parts->target)
        FUZZ_CHECK(!isUnsafeOnRequestLine(c), FUZZ_SHOW(base), FUZZ_SHOW(reference), FUZZ_SHOW(result));
    // A user name may hold blanks (it only goes into a header, encoded), a
    // host may not; neither may hold a control byte, which the client's own
    // parser refuses when it reads the address again to request it.
    const std::string_view host = hostOf(parts->authority);
    for (const char c : parts->authority)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, FUZZ_SHOW(base), FUZZ_SHOW(reference),
                   FUZZ_SHOW(result));
    for (const char c : host)
        FUZZ_CHECK(c != ' ', FUZZ_SHOW(base), FUZZ_SHOW(reference), FUZZ_SHOW(result));

    // Dot segments are resolved, so ".." cannot climb out on the server's side.
    std::string_view path = parts->path;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        FUZZ_CHECK(segment != "." && segment != "..", FUZZ_SHOW(base), FUZZ_SHOW(reference), FUZZ_SHOW(result));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }

    // The client parses what we resolved once more before it requests it; that
    // must not send the request elsewhere than Location() says.
    const std::optional<std::string> again = resolve(base, *result);
    FUZZ_CHECK(again.has_value(), FUZZ_SHOW(base), FUZZ_SHOW(reference), FUZZ_SHOW(result));
    if (*again != *result) {
        const auto againParts = split(*again);
        FUZZ_CHECK(againParts && againParts->scheme == parts->scheme && againParts->target == parts->target
                       && sameServer(againParts->authority, parts->authority),
                   FUZZ_SHOW(base), FUZZ_SHOW(reference), FUZZ_SHOW(result), FUZZ_SHOW(again));
        FUZZ_CHECK(resolve(base, *again) == again, FUZZ_SHOW(base), FUZZ_SHOW(reference), FUZZ_SHOW(again));
    }

    if (schemeOf(reference) || !normalizedBase)
        return;
    const auto baseParts = split(*normalizedBase);
    FUZZ_CHECK(baseParts.has_value(), FUZZ_SHOW(base), FUZZ_SHOW(normalizedBase));
    FUZZ_CHECK(parts->scheme == baseParts->scheme, FUZZ_SHOW(base), FUZZ_SHOW(reference), FUZZ_SHOW(result));
    // Only a network-path reference ("//host/...") names another host.
    if (keepsBaseServer)
        FUZZ_CHECK(sameServer(parts->authority, baseParts->authority), FUZZ_SHOW(base), FUZZ_SHOW(reference),
                   FUZZ_SHOW(result), FUZZ_SHOW(normalizedBase));
}

// What a request to address goes to: no credentials, ever, and only http,
// or https as well when that is allowed.
void checkRequestTarget(std::string_view address, bool allowHttps)
{
    std::string target;
    try {
        target = net::RequestTarget(std::string(address), allowHttps);
    } catch (const net::HttpFailure&) {
        return;
    } catch (const std::exception& e) {
        fuzzcheck::Fail("RequestTarget throws HttpFailure only", __FILE__, __LINE__,
                        {FUZZ_SHOW(address), {"exception", e.what()}});
    }
    const auto parts = split(target);
    FUZZ_CHECK(parts && (parts->scheme == "http" || (allowHttps && parts->scheme == "https")), FUZZ_SHOW(address),
               FUZZ_SHOW(target));
    FUZZ_CHECK(parts->authority.find('@') == std::string_view::npos, FUZZ_SHOW(address), FUZZ_SHOW(target));
    for (const char c : parts->target)
        FUZZ_CHECK(!isUnsafeOnRequestLine(c), FUZZ_SHOW(address), FUZZ_SHOW(target));
}

void checkRequestTarget(std::string_view address)
{
    checkRequestTarget(address, false);
    checkRequestTarget(address, true);
}

// The lines of text as libcurl hands a head over: each with its LF.
std::vector<std::string> headLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size() - 1);
        lines.emplace_back(text.substr(0, end + 1));
        text.remove_prefix(end + 1);
    }
    return lines;
}

net::AnswerHead headOf(const std::vector<std::string>& lines)
{
    net::AnswerHead head;
    for (const std::string& line : lines)
        head.TakeLine(line);
    return head;
}

bool sameHead(const net::AnswerHead& a, const net::AnswerHead& b)
{
    return a.StatusLine() == b.StatusLine() && a.Location() == b.Location() && a.ContentType() == b.ContentType()
           && a.Complete() == b.Complete();
}

void checkAnswerHead(std::string_view text)
{
    const std::vector<std::string> lines = headLines(text);
    const net::AnswerHead head = headOf(lines);
    // A value is a piece of one line, without the blanks around it and
    // without the line's end.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const auto isBlankOrEnd = [&](char c) { return isBlank(c) || c == '\r' || c == '\n'; };
    for (const std::string_view value : {std::string_view(head.Location()), std::string_view(head.ContentType())}) {
        FUZZ_CHECK(text.find(value) != std::string_view::npos, FUZZ_SHOW(text), FUZZ_SHOW(value));
        FUZZ_CHECK(value.find('\n') == std::string_view::npos, FUZZ_SHOW(text), FUZZ_SHOW(value));
        FUZZ_CHECK(value.empty() || (!isBlank(value.front()) && !isBlankOrEnd(value.back())), FUZZ_SHOW(text),
                   FUZZ_SHOW(value));
    }
    FUZZ_CHECK(!head.StatusLine().ends_with('\n') && !head.StatusLine().ends_with('\r'), FUZZ_SHOW(text));
    if (lines.empty())
        return;

    // Line ends are LF or CR LF alike.
    std::vector<std::string> crlf = lines;
    for (std::string& line : crlf)
        if (line.ends_with('\n') && !line.ends_with("\r\n"))
            line.insert(line.size() - 1, "\r");
    FUZZ_CHECK(sameHead(headOf(crlf), head), FUZZ_SHOW(text));

    // An interim answer before a head that starts with a status line leaves
    // no trace.
    if (lines.front().starts_with("HTTP/")) {
        std::vector<std::string> interim
            = {"HTTP/1.1 100 Continue\r\n", "Location: /interim\r\n", "Content-Type: text/plain\r\n", "\r\n"};
        interim.insert(interim.end(), lines.begin(), lines.end());
        FUZZ_CHECK(sameHead(headOf(interim), head), FUZZ_SHOW(text));
    }
}

void checkStatusCode(std::string_view line)
{
    const int code = net::StatusCodeOf(line);
    // The second field, counted between single blanks.
    std::optional<int> expected;
    const std::size_t first = line.find(' ');
    if (first != std::string_view::npos) {
        std::string_view field = line.substr(first + 1);
        field = field.substr(0, field.find(' '));
        if (!field.empty() && field.size() <= 9) {
            int value = 0;
            for (const char c : field) {
                if (!isDigit(c)) {
                    value = -1;
                    break;
                }
                value = value * 10 + (c - '0');
            }
            expected = value;
        }
    }
    FUZZ_CHECK(code == expected.value_or(-1), FUZZ_SHOW(line), {"code", std::to_string(code)});
    FUZZ_CHECK(code >= -1, FUZZ_SHOW(line), {"code", std::to_string(code)});

    // Whatever follows the code, a well-formed status line yields it.
    const std::string withCode = "HTTP/1.1 " + std::to_string(line.size() % 1000) + " " + std::string(line);
    FUZZ_CHECK(net::StatusCodeOf(withCode) == static_cast<int>(line.size() % 1000), FUZZ_SHOW(withCode));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto choice = input.ConsumeIntegral<std::uint8_t>();
    const std::string base
        = (choice & 1) != 0 ? input.ConsumeRandomLengthString(200) : std::string(kBases[(choice >> 1) % kBases.size()]);
    const std::string reference = input.ConsumeRemainingBytesAsString();
    checkResolution(base, reference);
    if (const auto resolved = net::ResolveReference(base, reference))
        checkRequestTarget(*resolved);
    checkRequestTarget(reference);
    checkStatusCode(reference);
    checkAnswerHead(reference);
    return 0;
}
