#include "net/Url.h"

#include "text/Text.h"

#include "net/Failures.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace net {
namespace {

// Addresses come from users' list files and Location values from any server:
// a blank or a byte above 0x7F is sent %-encoded rather than refused, as
// libcurl does with Location when it follows redirects itself. No scheme is
// ever guessed.
constexpr unsigned kUrlFlags = CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME;

struct UrlHandle {
    CURLU* handle = curl_url();
    UrlHandle() = default;
    UrlHandle(const UrlHandle&) = delete;
    UrlHandle& operator=(const UrlHandle&) = delete;
    ~UrlHandle() { curl_url_cleanup(handle); }

    std::optional<std::string> Get(CURLUPart part) const
    {
        char* text = nullptr;
        if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || text == nullptr)
            return std::nullopt;
        std::string result(text);
        curl_free(text);
        return result;
    }
};

bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool isRfcScheme(std::string_view scheme)
{
    const auto isSchemeChar
        = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; };
    return !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme.front()))
           && std::all_of(scheme.begin(), scheme.end(), isSchemeChar);
}

// libcurl takes any "x:" at the start for a scheme; a scheme must begin with a
// letter, so "1x://host/" is a relative path whose first segment holds a
// colon, and "./" in front makes it read as one.
std::string asRfcReference(std::string_view reference)
{
    const size_t colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0 || reference.find_first_of("/?#") < colon
        || isRfcScheme(reference.substr(0, colon)))
        return std::string(reference);
    return "./" + std::string(reference);
}

} // namespace

std::string RequestTarget(const std::string& url, bool allowHttps)
{
    UrlHandle parsed;
    if (parsed.handle == nullptr)
        Fail(core::ExchangeKind::OutOfMemory, kOutOfMemoryText);
    if (hasNul(url) || curl_url_set(parsed.handle, CURLUPART_URL, url.c_str(), kUrlFlags) != CURLUE_OK)
        FailNotHttpAddress(url);
    const std::string scheme = parsed.Get(CURLUPART_SCHEME).value_or("");
    const bool https = text::EqualsIgnoringAsciiCase(scheme, "https");
    if (https && !allowHttps)
        Fail(core::ExchangeKind::HttpsNotAllowed, kHttpsText);
    if ((!https && !text::EqualsIgnoringAsciiCase(scheme, "http")) || parsed.Get(CURLUPART_HOST).value_or("").empty())
        FailNotHttpAddress(url);
    // Credentials in an address, a Location above all, are a stranger's
    // choice; libcurl would send them to the server as an Authorization
    // header.
    if (curl_url_set(parsed.handle, CURLUPART_USER, nullptr, 0) != CURLUE_OK
        || curl_url_set(parsed.handle, CURLUPART_PASSWORD, nullptr, 0) != CURLUE_OK
        || curl_url_set(parsed.handle, CURLUPART_OPTIONS, nullptr, 0) != CURLUE_OK)
        Fail(core::ExchangeKind::OutOfMemory, kOutOfMemoryText);
    auto target = parsed.Get(CURLUPART_URL);
    if (!target)
        FailNotHttpAddress(url);
    return *target;
}

std::optional<std::string> ResolveReference(std::string_view base, std::string_view reference)
{
    if (hasNul(base) || hasNul(reference))
        return std::nullopt;
    UrlHandle url;
    if (url.handle == nullptr)
        return std::nullopt;
    const size_t baseColon = base.find(':');
    if (baseColon == std::string_view::npos || !isRfcScheme(base.substr(0, baseColon)))
        return std::nullopt;
    if (curl_url_set(url.handle, CURLUPART_URL, std::string(base).c_str(), kUrlFlags) != CURLUE_OK)
        return std::nullopt;
    if (curl_url_set(url.handle, CURLUPART_URL, asRfcReference(reference).c_str(), kUrlFlags) != CURLUE_OK)
        return std::nullopt;
    std::optional<std::string> resolved = url.Get(CURLUPART_URL);
    // libcurl decodes some escapes of a host ("%7F") into bytes that its own
    // parser then refuses: an address the client could not use is no answer.
    UrlHandle check;
    if (!resolved || check.handle == nullptr
        || curl_url_set(check.handle, CURLUPART_URL, resolved->c_str(), kUrlFlags) != CURLUE_OK)
        return std::nullopt;
    return resolved;
}

std::optional<Origin> OriginOf(std::string_view address)
{
    UrlHandle url;
    if (url.handle == nullptr || hasNul(address)
        || curl_url_set(url.handle, CURLUPART_URL, std::string(address).c_str(), kUrlFlags) != CURLUE_OK)
        return std::nullopt;
    Origin origin;
    origin.scheme = text::AsciiLower(url.Get(CURLUPART_SCHEME).value_or(""));
    origin.host = text::AsciiLower(url.Get(CURLUPART_HOST).value_or(""));
    if ((origin.scheme != "http" && origin.scheme != "https") || origin.host.empty())
        return std::nullopt;
    char* port = nullptr;
    if (curl_url_get(url.handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) != CURLUE_OK || port == nullptr)
        return std::nullopt;
    origin.port = std::atoi(port);
    curl_free(port);
    return origin;
}

} // namespace net
