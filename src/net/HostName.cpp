/*
 * Rewrites the non-ASCII host of an address to its IDNA form, and tells internal numeric addresses
 * from others. For the rewrite, the host is located in the raw text, converted through UTF-8,
 * checked to be a plain name and spliced back; the result is then parsed again, and a host that
 * differs from the one put in is a failure. The classification takes text or a socket address, and
 * both lead to the same tests on raw address bytes. Calls share no state.
 */
#include "net/HostName.h"

#include "text/CodePage.h"
#include "text/Text.h"

#include "net/Failures.h"
#include "net/Url.h"

#include <arpa/inet.h>
#include <idn2.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace net {
namespace {

struct HostSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Where the host stands in an absolute ("scheme://") or scheme-relative
// ("//") address; nothing for a relative one. The result is checked against
// libcurl's own reading afterwards, so a split that differs cannot pass.
std::optional<HostSpan> hostSpanOf(std::string_view address)
{
    std::size_t authority = 0;
    if (address.starts_with("//")) {
        authority = 2;
    } else {
        const std::size_t colon = address.find("://");
        const std::string_view scheme = address.substr(0, colon);
        if (colon == std::string_view::npos
            || !(text::EqualsIgnoringAsciiCase(scheme, "http") || text::EqualsIgnoringAsciiCase(scheme, "https")))
            return std::nullopt;
        authority = colon + 3;
    }
    std::size_t end = address.find_first_of("/?#\\", authority);
    if (end == std::string_view::npos)
        end = address.size();
    const std::size_t at = address.substr(authority, end - authority).rfind('@');
    const std::size_t begin = at == std::string_view::npos ? authority : authority + at + 1;
    const std::size_t colon = address.substr(begin, end - begin).find(':');
    return HostSpan {begin, colon == std::string_view::npos ? end : begin + colon};
}

bool isAscii(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Letters, digits, hyphens, underscores and dots, with a last label that is not a
// number in any of the forms that browsers read as IPv4 ("127", "0x7f").
bool isPlainHostName(std::string_view host)
{
    const auto allowed
        = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'; };
    // Capitals are refused, so a caller must lower the name first, as idnaForm does.
    if (host.empty() || !std::ranges::all_of(host, allowed))
        return false;
    // One root dot is dropped so that "127." is still judged by its label "127"; "a.." keeps an
    // empty last label and is refused.
    if (host.ends_with('.'))
        host.remove_suffix(1);
    const std::size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty())
        return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto hexDigit = [&](char c) { return digit(c) || (c >= 'a' && c <= 'f'); };
    // A bare "0x" counts as numeric too, because all_of holds for an empty range.
    const bool numeric
        = std::ranges::all_of(last, digit) || (last.starts_with("0x") && std::ranges::all_of(last.substr(2), hexDigit));
    return !numeric;
}

std::string idnaForm(std::string_view cp1250Host)
{
    const std::string utf8 = text::Cp1250ToUtf8(cp1250Host);
    char* ascii = nullptr;
    // Without IDN2_USE_STD3_ASCII_RULES: with it libidn2 drops a blank or a
    // solidus from the name instead of refusing it, and turns
    // "katalog żółty.pl" into another host. The form is checked below.
    const int code = idn2_to_ascii_8z(utf8.c_str(), &ascii, IDN2_NONTRANSITIONAL);
    // Takes ownership before the checks, so that a throw below still frees the string.
    const std::unique_ptr<char, decltype(&idn2_free)> owned(ascii, &idn2_free);
    if (code != IDN2_OK || ascii == nullptr)
        Fail(core::ExchangeKind::InvalidIdnHost, kInvalidIdnHostText);
    std::string host = text::AsciiLower(ascii);
    if (!isPlainHostName(host))
        Fail(core::ExchangeKind::InvalidIdnHost, kInvalidIdnHostText);
    return host;
}

// Compares the first `bits` bits, highest first; prefix must hold enough bytes to cover them.
// {172, 16} with 12 bits fixes the first byte and the upper half of the second, hence 172.16 to
// 172.31.
bool inPrefix(const std::uint8_t* bytes, std::initializer_list<std::uint8_t> prefix, int bits)
{
    for (int bit = 0; bit < bits; ++bit) {
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80U >> (bit % 8));
        if ((bytes[bit / 8] & mask) != (std::data(prefix)[bit / 8] & mask))
            return false;
    }
    return true;
}

bool isInternalV4(const std::uint8_t* a)
{
    return a[0] == 0 || a[0] == 10 || a[0] == 127 || a[0] >= 224 || inPrefix(a, {100, 64}, 10)
           || inPrefix(a, {169, 254}, 16) || inPrefix(a, {172, 16}, 12) || inPrefix(a, {192, 0, 0}, 24)
           || inPrefix(a, {192, 168}, 16) || inPrefix(a, {198, 18}, 15);
}

bool isInternalV6(const std::uint8_t* a)
{
    constexpr std::array<std::uint8_t, 12> kMapped {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(kMapped.begin(), kMapped.end(), a))
        return isInternalV4(a + 12);
    const bool leadingZeros = std::all_of(a, a + 15, [](std::uint8_t b) { return b == 0; });
    // :: and ::1, fc00::/7 (unique local), fe80::/10 (link-local), ff00::/8 (multicast).
    return (leadingZeros && a[15] <= 1) || (a[0] & 0xfe) == 0xfc || (a[0] == 0xfe && (a[1] & 0xc0) == 0x80)
           || a[0] == 0xff;
}

} // namespace

std::string AsciiHostAddress(std::string_view address)
{
    const std::optional<HostSpan> span = hostSpanOf(address);
    if (!span)
        return std::string(address);
    const std::string_view host = address.substr(span->begin, span->end - span->begin);
    // An ASCII host skips the plain-name check, even when it is a number.
    if (isAscii(host))
        return std::string(address);
    const std::string ascii = idnaForm(host);
    std::string result(address);
    // host still views the caller's address, so its size is the old length even though result
    // changes.
    result.replace(span->begin, host.size(), ascii);
    // The address must read with the new host where the old one stood.
    const std::optional<Origin> origin = OriginOf(result.starts_with("//") ? "http:" + result : result);
    if (!origin || origin->host != ascii)
        Fail(core::ExchangeKind::InvalidIdnHost, kInvalidIdnHostText);
    return result;
}

bool IsInternalAddress(std::string_view numeric)
{
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(numeric);
    std::array<std::uint8_t, 16> bytes {};
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1)
        return isInternalV4(bytes.data());
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1)
        return isInternalV6(bytes.data());
    return false;
}

// The reference must lead to storage as large as its family's own structure. The address bytes are
// in network order, so the first is the leading octet that the tests expect.
bool IsInternalAddress(const sockaddr& address)
{
    if (address.sa_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        return isInternalV4(reinterpret_cast<const std::uint8_t*>(&v4.sin_addr));
    }
    if (address.sa_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        return isInternalV6(reinterpret_cast<const std::uint8_t*>(&v6.sin6_addr));
    }
    return false;
}

} // namespace net
