#pragma once
// What became of a row's exchange, as a kind: the server answered (with its
// HTTP code), or the way the exchange failed (with the system's error
// number where there is one). It travels beside the status cell's words,
// which stay the answer's status line or the failure's text, from the
// client that decides it to the history that keeps it; what reads a row's
// outcome goes by the kind, never by the words.

#include <cstdint>
#include <string_view>

namespace core {

// The history keeps a kind as its number: a kind is only ever appended.
enum class ExchangeKind : std::uint8_t {
    None = 0, // nothing reported yet: "---", "Start..."
    Answered = 1, // the server's status line; its code in ExchangeStatus::code
    HostNotFound = 2, // "Socket Error # 11001"
    ConnectionRefused = 3, // "Socket Error # 111"
    ConnectTimeout = 4,
    ReadTimeout = 5,
    ExchangeTimeout = 6,
    Closed = 7, // the server closed the connection without a whole answer
    Tls = 8, // the handshake or the server's certificate
    HttpsNotAllowed = 9, // an https address while the option is off
    BodyTooLarge = 10,
    HeaderLineTooLong = 11,
    AddressRefused = 12, // an address on the user's own network
    InvalidIdnHost = 13,
    Aborted = 14,
    OutOfMemory = 15,
    ClientSetUp = 16, // the client itself could not be made ready
    SocketError = 17, // any other system error; its number in code
    Other = 18, // any other failure the client words itself
    Unknown = 19, // a failure that carries no words at all
};
inline constexpr int kLastExchangeKind = static_cast<int>(ExchangeKind::Unknown);

struct ExchangeStatus {
    ExchangeKind kind = ExchangeKind::None;
    // The answer's HTTP code for Answered; the system's error number for
    // the socket's kinds (HostNotFound's is 11001); 0 otherwise.
    int code = 0;

    bool operator==(const ExchangeStatus&) const = default;
};

// The status cell's words as the history kept them before it kept the
// kind, read into a kind: the words the client wrote then, each of them,
// and a status line "HTTP/x.y NNN ..." as an answer. Words that no kind
// matches are ExchangeKind::Other; no words at all, or the table's
// placeholders, ExchangeKind::None.
ExchangeStatus ExchangeStatusOfWords(std::string_view words);

} // namespace core
