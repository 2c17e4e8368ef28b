#include "net/Failures.h"

#include "text/ErrnoText.h"
#include "text/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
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

} // namespace

SocketFailure::SocketFailure(int errorNumber)
    : HttpFailure("Socket Error # " + std::to_string(errorNumber) + "\r\n" + socketErrorDescription(errorNumber)),
      m_errorNumber(errorNumber)
{ }

void Fail(std::string_view text) { throw HttpFailure(std::string(text)); }

void FailNotHttpAddress(std::string_view url)
{
    throw HttpFailure("Not an absolute http address: \"" + std::string(url) + "\"");
}

void FailBodyTooLarge(std::size_t limit)
{
    throw HttpFailure(std::string(kBodyTooLargePrefix) + std::to_string(limit) + " bytes.");
}

void FailSocket(int errorNumber) { throw SocketFailure(errorNumber); }

void FailTransfer(const TransferEnd& end)
{
    const long osErrno = end.osErrno;
    switch (static_cast<CURLcode>(end.curlCode)) {
    case CURLE_OPERATION_TIMEDOUT:
        // The connect limit is the only limit that libcurl itself watches.
        Fail(kConnectTimeoutText);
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
        Fail(std::string(kTlsHandshakePrefix) + words);
    }
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        Fail(kClosedText);
    case CURLE_OUT_OF_MEMORY:
        // libcurl gathers a header line in a buffer of fixed size and calls
        // a line that does not fit a lack of memory.
        if (!end.headComplete)
            Fail(kHeaderLineTooLongText);
        break;
    default:
        break;
    }
    if (!end.curlMessage.empty())
        Fail(end.curlMessage);
    Fail(curl_easy_strerror(static_cast<CURLcode>(end.curlCode)));
}

std::string CurrentFailureText()
{
    try {
        throw;
    } catch (const SocketFailure& failure) {
        return std::string(text::Trim(failure.what()));
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return std::string(kUnknownFailureText);
    }
}

} // namespace net
