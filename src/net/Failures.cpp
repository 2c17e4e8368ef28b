#include "net/Failures.h"

#include "text/ErrnoText.h"
#include "text/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>

namespace net {
namespace {

std::string socketErrorDescription(int errorNumber)
{
    if (errorNumber == kHostNotFoundError)
        return "Host not found.";
    // The untranslated text: the line copies a fixed English form, whatever
    // the locale of the desktop.
    return text::ErrnoText(errorNumber, text::ErrnoWording::Untranslated) + ".";
}

// The errors that a broken connection produces.
constexpr int kBrokenConnectionErrors[] = {ECONNRESET, ECONNABORTED, EPIPE,        ETIMEDOUT, ENETDOWN, ENETUNREACH,
                                           ENETRESET,  EHOSTDOWN,    EHOSTUNREACH, ENOTCONN,  ESHUTDOWN};

// libcurl keeps the errno of the last socket call, which may belong to an
// earlier, harmless attempt (an IPv6 address refused before IPv4 answered);
// only numbers that a broken connection produces count as the cause of a
// failed read or write.
bool isBrokenConnection(long osErrno)
{
    return std::ranges::find(kBrokenConnectionErrors, osErrno) != std::end(kBrokenConnectionErrors);
}

// The broken-connection error whose system text ends curlMessage, as in
// "Recv failure: Connection reset by peer". Over TLS the errno that libcurl
// keeps is the one of the close alert it sends once the read has failed
// (EPIPE after a reset), so its words are the better witness. libcurl words
// the error in the program's locale, hence both texts.
std::optional<int> brokenConnectionNamedIn(std::string_view curlMessage)
{
    for (const int number : kBrokenConnectionErrors) {
        char buffer[256];
        const std::string localised = strerror_r(number, buffer, sizeof buffer);
        const char* const untranslated = strerrordesc_np(number);
        if (curlMessage.ends_with(": " + localised)
            || (untranslated != nullptr && curlMessage.ends_with(": " + std::string(untranslated))))
            return number;
    }
    return std::nullopt;
}

core::ExchangeKind socketKind(int errorNumber)
{
    if (errorNumber == kHostNotFoundError)
        return core::ExchangeKind::HostNotFound;
    return errorNumber == ECONNREFUSED ? core::ExchangeKind::ConnectionRefused : core::ExchangeKind::SocketError;
}

// The codes by which libcurl ends a TLS handshake or refuses a certificate.
bool isTlsCode(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return true;
    default:
        return false;
    }
}

} // namespace

SocketFailure::SocketFailure(int errorNumber)
    : HttpFailure(socketKind(errorNumber),
                  "Socket Error # " + std::to_string(errorNumber) + "\r\n" + socketErrorDescription(errorNumber),
                  errorNumber),
      m_errorNumber(errorNumber)
{ }

void Fail(core::ExchangeKind kind, std::string_view text, int code)
{
    throw HttpFailure(kind, std::string(text), code);
}

void FailNotHttpAddress(std::string_view url)
{
    Fail(core::ExchangeKind::Other, "Not an absolute http address: \"" + std::string(url) + "\"");
}

void FailBodyTooLarge(std::size_t limit)
{
    Fail(core::ExchangeKind::BodyTooLarge, std::string(kBodyTooLargePrefix) + std::to_string(limit) + " bytes.");
}

void FailSocket(int errorNumber) { throw SocketFailure(errorNumber); }

void FailTransfer(const TransferEnd& end)
{
    const long osErrno = end.osErrno;
    switch (static_cast<CURLcode>(end.curlCode)) {
    case CURLE_OPERATION_TIMEDOUT:
        // The connect limit is the only limit that libcurl itself watches.
        Fail(core::ExchangeKind::ConnectTimeout, kConnectTimeoutText);
    case CURLE_COULDNT_RESOLVE_HOST:
        FailSocket(kHostNotFoundError);
    case CURLE_COULDNT_CONNECT:
        if (osErrno > 0)
            FailSocket(static_cast<int>(osErrno));
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        if (const auto named = brokenConnectionNamedIn(end.curlMessage))
            FailSocket(*named);
        if (isBrokenConnection(osErrno))
            FailSocket(static_cast<int>(osErrno));
        break;
    case CURLE_SSL_CONNECT_ERROR: {
        // OpenSSL's own words ("wrong version number") do not say which step
        // went wrong.
        const std::string words = end.curlMessage.empty() ? curl_easy_strerror(CURLE_SSL_CONNECT_ERROR)
                                                          : std::string(text::Trim(end.curlMessage));
        Fail(core::ExchangeKind::Tls, std::string(kTlsHandshakePrefix) + words);
    }
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        Fail(core::ExchangeKind::Closed, kClosedText);
    case CURLE_OUT_OF_MEMORY:
        // libcurl gathers a header line in a buffer of fixed size and calls
        // a line that does not fit a lack of memory.
        if (!end.headComplete)
            Fail(core::ExchangeKind::HeaderLineTooLong, kHeaderLineTooLongText);
        break;
    default:
        break;
    }
    const auto code = static_cast<CURLcode>(end.curlCode);
    const core::ExchangeKind kind = isTlsCode(code) ? core::ExchangeKind::Tls : core::ExchangeKind::Other;
    if (!end.curlMessage.empty())
        Fail(kind, end.curlMessage);
    Fail(kind, curl_easy_strerror(code));
}

Failure CurrentFailure()
{
    try {
        throw;
    } catch (const SocketFailure& failure) {
        return {failure.Status(), std::string(text::Trim(failure.what()))};
    } catch (const HttpFailure& failure) {
        return {failure.Status(), failure.what()};
    } catch (const std::bad_alloc& failure) {
        return {{core::ExchangeKind::OutOfMemory, 0}, failure.what()};
    } catch (const std::exception& failure) {
        return {{core::ExchangeKind::Other, 0}, failure.what()};
    } catch (...) {
        return {{core::ExchangeKind::Unknown, 0}, std::string(kUnknownFailureText)};
    }
}

std::string CurrentFailureText() { return CurrentFailure().text; }

} // namespace net
