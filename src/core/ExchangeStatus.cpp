#include "ExchangeStatus.h"

#include <array>
#include <charconv>
#include <utility>

namespace core {
namespace {

// The number that `words` begin with, if they begin with one.
int leadingNumber(std::string_view words)
{
    int number = 0;
    const auto [end, error] = std::from_chars(words.data(), words.data() + words.size(), number);
    return error == std::errc() && end != words.data() ? number : -1;
}

// The system's error numbers that the client wrote as kinds of their own:
// 11001 for a host that does not resolve, as Windows' socket layer has it,
// and ECONNREFUSED.
constexpr int kHostNotFoundNumber = 11001;
constexpr int kConnectionRefusedNumber = 111;

ExchangeStatus socketStatus(int number)
{
    if (number == kHostNotFoundNumber)
        return {ExchangeKind::HostNotFound, number};
    if (number == kConnectionRefusedNumber)
        return {ExchangeKind::ConnectionRefused, number};
    return {ExchangeKind::SocketError, number};
}

} // namespace

ExchangeStatus ExchangeStatusOfWords(std::string_view words)
{
    using K = ExchangeKind;
    // Every whole text the client wrote for a failure of its own.
    static constexpr std::array<std::pair<std::string_view, K>, 17> kWhole {{
        {"---", K::None},
        {"Start...", K::None},
        {"Connect timed out.", K::ConnectTimeout},
        {"Read Timeout", K::ReadTimeout},
        {"Exchange Timeout", K::ExchangeTimeout},
        {"Connection Closed Gracefully.", K::Closed},
        {"IOHandler value is not valid", K::HttpsNotAllowed},
        {"Header line too long.", K::HeaderLineTooLong},
        {"Address on the user's own network refused", K::AddressRefused},
        {"Invalid international host name", K::InvalidIdnHost},
        {"Operation aborted.", K::Aborted},
        {"Out of memory", K::OutOfMemory},
        {"libcurl cannot be initialised", K::ClientSetUp},
        {"libcurl refused an option of the HTTP client", K::ClientSetUp},
        {"Cannot create an HTTP client", K::ClientSetUp},
        {"Cannot start an HTTP transfer", K::ClientSetUp},
        {"The HTTP transfer could not be driven", K::ClientSetUp},
    }};
    if (words.empty())
        return {};
    if (words == "Unknown failure")
        return {K::Unknown, 0};
    for (const auto& [whole, kind] : kWhole)
        if (words == whole)
            return {kind, 0};
    if (words.starts_with("HTTP/")) {
        const std::size_t space = words.find(' ');
        const int code = space == std::string_view::npos ? -1 : leadingNumber(words.substr(space + 1));
        if (code >= 100 && code <= 999)
            return {K::Answered, code};
    }
    if (words.starts_with("Socket Error # ")) {
        const int number = leadingNumber(words.substr(15));
        if (number > 0)
            return socketStatus(number);
    }
    if (words.starts_with("Answer body larger than "))
        return {K::BodyTooLarge, 0};
    // Its own words before OpenSSL's, or libcurl's alone for a certificate.
    if (words.starts_with("TLS handshake failed: ") || words.starts_with("SSL"))
        return {K::Tls, 0};
    return {K::Other, 0};
}

} // namespace core
