#include "net/TransferFailure.h"

#include "net/HttpClient.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>

namespace net {

SocketFailure::SocketFailure(int errorNumber, const std::string& description)
    : HttpFailure("Socket Error # " + std::to_string(errorNumber) + "\r\n" + description),
      errorNumber_(errorNumber)
{
}

namespace detail {
namespace {

// libcurl keeps the errno of the last socket call, which may belong to an
// earlier, harmless attempt (an IPv6 address refused before IPv4 answered);
// only numbers that a broken connection produces count as the cause of a
// failed read or write.
bool IsBrokenConnection(long osErrno)
{
    switch (osErrno) {
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ETIMEDOUT:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENOTCONN:
    case ESHUTDOWN:
        return true;
    default:
        return false;
    }
}

std::string CurlText(int curlCode, std::string_view curlMessage)
{
    if (!curlMessage.empty())
        return std::string(curlMessage);
    return curl_easy_strerror(static_cast<CURLcode>(curlCode));
}

} // namespace

std::string SocketErrorDescription(int errorNumber)
{
    if (errorNumber == kHostNotFoundError)
        return "Host not found.";
    // The untranslated text: the rest of the program speaks Polish and
    // English only, whatever the locale of the desktop.
    if (const char* text = strerrordesc_np(errorNumber))
        return std::string(text) + ".";
    return "Unknown error " + std::to_string(errorNumber) + ".";
}

std::exception_ptr TransferFailure(int curlCode, long osErrno, std::string_view curlMessage)
{
    const auto socketFailure = [](long number) {
        const int n = static_cast<int>(number);
        return std::make_exception_ptr(SocketFailure(n, SocketErrorDescription(n)));
    };
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT:
        // The connect limit is the only limit that libcurl itself watches.
        return std::make_exception_ptr(HttpFailure(std::string(kConnectTimeoutText)));
    case CURLE_COULDNT_RESOLVE_HOST:
        return socketFailure(kHostNotFoundError);
    case CURLE_COULDNT_CONNECT:
        if (osErrno > 0)
            return socketFailure(osErrno);
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        if (IsBrokenConnection(osErrno))
            return socketFailure(osErrno);
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return std::make_exception_ptr(HttpFailure(std::string(kClosedText)));
    default:
        break;
    }
    return std::make_exception_ptr(HttpFailure(CurlText(curlCode, curlMessage)));
}

} // namespace detail
} // namespace net
