#pragma once
// One request and its answer over libcurl, driven to its end on the calling
// thread.

#include "net/AnswerHead.h"
#include "net/BodyBudget.h"
#include "net/ClientSettings.h"

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// The User-Agent sent with every request.
std::string_view UserAgent();

namespace detail {

// Keeps its connection and cookies from one request to the next, and nothing
// else: each request starts with a fresh answer. Every request of a transfer
// shares one deadline, counted from the transfer's creation.
class Transfer {
public:
    explicit Transfer(const ClientSettings& settings);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Sends a POST of formBody as HTTP/1.0, or a GET as HTTP/1.1 when
    // formBody is null, to target (an address that RequestTarget gave) and
    // waits for the whole answer. With keepBody an answer that the caller
    // would return (in the 200s, not a redirect) has its body kept, within
    // the body limit and the budget; any other body is read and dropped as
    // it arrives. Throws HttpFailure (or SocketFailure).
    void Run(const std::string& target, const std::string* formBody, bool keepBody);

    // Of the last request's answer.
    const AnswerHead& Head() const { return m_head; }
    // The body; its memory stays charged to the budget until the next
    // request, or until TakeBodyCharge hands the charge on.
    std::string TakeBody() { return m_body.Take(); }
    BodyCharge TakeBodyCharge() { return m_body.TakeCharge(); }
    // The kept body was cut at the body limit (ClientSettings::cutLongBody).
    bool BodyCut() const { return m_bodyCut; }
    // Gives the body's memory back to the budget: for a call that failed,
    // in the request or on what its answer said.
    void DropBody() { m_body.Clear(); }

private:
    using Clock = std::chrono::steady_clock;

    template <typename Value> void Set(CURLoption option, Value value);
    void Configure();
    CURLcode Drive();
    bool keepsBody() const;
    void applyResolve();
    void pinConnection(const std::string& target);

    static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address);
    static int OnCloseSocket(void* self, curl_socket_t fd);
    static int OnRequestReady(void* self, char*, char*, int, int localPort);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);

    ClientSettings m_settings;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

    AnswerHead m_head;
    bool m_keepBody = false;
    // Decided when the answer's head is complete.
    bool m_keepingBody = false;
    BodyBuffer m_body;
    std::size_t m_bodyBytes = 0;
    bool m_bodyTooLarge = false;
    bool m_bodyCut = false;
    // No room came in the budget before the deadline.
    bool m_bodyWaitEnded = false;
    const Clock::time_point m_deadline;

    // The read limit runs from the moment the request goes out and restarts
    // with every byte that arrives. libcurl reports headers only line by line,
    // so the transfer's socket itself is watched for incoming data: the
    // sockets are opened here, and the one a request goes out on is told
    // apart by its local port.
    bool m_awaitingData = false;
    Clock::time_point m_lastData {};
    std::vector<int> m_openSockets;
    int m_transferSocket = -1;
    // Why the last socket of this request could not be opened; 0 when none
    // failed.
    int m_socketErrno = 0;
    // A socket was not opened because its address is an internal one.
    bool m_addressRefused = false;
    // The address of the connection this request went out on; empty until
    // it goes out.
    std::string m_requestAddress;

    // Last, so that they go first: cleaning up closes sockets through
    // OnCloseSocket, which needs the members above.
    struct Handles {
        CURL* easy = curl_easy_init();
        CURLM* multi = curl_multi_init();
        curl_slist* extraHeaders = nullptr;
        // libcurl reads it at the start of each request.
        curl_slist* resolve = nullptr;
        Handles() = default;
        Handles(const Handles&) = delete;
        Handles& operator=(const Handles&) = delete;
        ~Handles();
    };
    Handles m_curl;
};

} // namespace detail
} // namespace net
