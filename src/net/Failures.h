#pragma once
// Every way an exchange can fail and every text that a failure reads, in one
// place: the rest of the client only says which failure it has met.

#include "core/ExchangeStatus.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace net {

// Every failure of a call: its kind, and what() the text shown to the user.
class HttpFailure : public std::runtime_error {
public:
    HttpFailure(core::ExchangeKind kind, const std::string& text, int code = 0)
        : std::runtime_error(text),
          m_status {kind, code}
    { }
    const core::ExchangeStatus& Status() const noexcept { return m_status; }

private:
    core::ExchangeStatus m_status;
};

// A failure of the socket layer, worded "Socket Error # N" CR LF and the
// system's description with a full stop.
class SocketFailure : public HttpFailure {
public:
    explicit SocketFailure(int errorNumber);
    int ErrorNumber() const noexcept { return m_errorNumber; }

private:
    int m_errorNumber;
};

// A connection that the client's settings forbid
// (ClientSettings::internalAddressesRefused): the socket was never opened.
class AddressRefused : public HttpFailure {
public:
    explicit AddressRefused(const std::string& text) : HttpFailure(core::ExchangeKind::AddressRefused, text) { }
};

inline constexpr std::string_view kReadTimeoutText = "Read Timeout";
// The whole exchange outlived its deadline (ClientSettings::exchangeTimeout),
// however steadily data came: named apart from the read limit, so that a row
// tells which of the two limits ended it.
inline constexpr std::string_view kExchangeTimeoutText = "Exchange Timeout";
inline constexpr std::string_view kConnectTimeoutText = "Connect timed out.";
inline constexpr std::string_view kHttpsText = "IOHandler value is not valid";
inline constexpr std::string_view kClosedText = "Connection Closed Gracefully.";
inline constexpr std::string_view kAbortedText = "Operation aborted.";
// Leads libcurl's words when the TLS handshake fails for a reason other than
// the server's certificate; a refused certificate is worded by libcurl alone
// ("SSL certificate problem: ...").
inline constexpr std::string_view kTlsHandshakePrefix = "TLS handshake failed: ";
inline constexpr std::string_view kOutOfMemoryText = "Out of memory";
inline constexpr std::string_view kHeaderLineTooLongText = "Header line too long.";
// Every body-size failure begins alike.
inline constexpr std::string_view kBodyTooLargePrefix = "Answer body larger than ";
inline constexpr std::string_view kUnknownFailureText = "Unknown failure";
// A host written in other letters than ASCII that has no IDNA form (a label
// that IDNA does not allow), or whose IDNA form is a number or no host name
// at all: nothing is sent for it.
inline constexpr std::string_view kInvalidIdnHostText = "Invalid international host name";
inline constexpr std::string_view kAddressRefusedText = "Address on the user's own network refused";
// Failures of the client's own set-up, not of the server.
inline constexpr std::string_view kNoLibcurlText = "libcurl cannot be initialised";
inline constexpr std::string_view kOptionRefusedText = "libcurl refused an option of the HTTP client";
inline constexpr std::string_view kNoClientText = "Cannot create an HTTP client";
inline constexpr std::string_view kNoTransferText = "Cannot start an HTTP transfer";
inline constexpr std::string_view kNotDrivenText = "The HTTP transfer could not be driven";
// Name resolution has no errno of its own; Windows' socket layer numbers it
// 11001, and that is the number people who check directories know.
inline constexpr int kHostNotFoundError = 11001;

// Each throws the failure it names; Fail one of `kind` worded `text` (for
// an answer the client refuses, its status line and HTTP code).
[[noreturn]] void Fail(core::ExchangeKind kind, std::string_view text, int code = 0);
[[noreturn]] void FailNotHttpAddress(std::string_view url);
[[noreturn]] void FailBodyTooLarge(std::size_t limit);
[[noreturn]] void FailSocket(int errorNumber);
// How libcurl ended a transfer that failed.
struct TransferEnd {
    int curlCode = 0; // a CURLcode other than CURLE_OK
    long osErrno = 0; // its CURLINFO_OS_ERRNO
    std::string_view curlMessage; // its error buffer, possibly empty
    bool headComplete = false; // the blank line after the answer's headers had arrived
};
[[noreturn]] void FailTransfer(const TransferEnd& end);

// A failure as a row keeps it: its kind and the text shown for it.
struct Failure {
    core::ExchangeStatus status;
    std::string text;
};

// Inside a catch block: the failure being handled. A socket failure's text
// is trimmed of bytes up to 0x20 at both ends, any other std::exception
// reads as it is (a kind of its own only for a lack of memory, else
// ExchangeKind::Other), anything else is kUnknownFailureText.
Failure CurrentFailure();
// Its text alone.
std::string CurrentFailureText();

} // namespace net
