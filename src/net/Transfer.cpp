#include "net/Transfer.h"

#include "net/Failures.h"
#include "net/Global.h"
#include "net/HostName.h"
#include "net/HostPins.h"
#include "net/Url.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace net {
namespace {

constexpr char kUserAgent[] = "Mozilla/5.0 (compatible; Trawlik/" TRAWLIK_NET_VERSION ")";

int localPortOf(int fd)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// Removing a transfer from its multi handle, also one that has not finished
// and whatever ended it, closes its connection.
class Running {
public:
    Running(CURLM* multi, CURL* easy) : m_multi(multi), m_easy(easy)
    {
        if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK)
            Fail(core::ExchangeKind::ClientSetUp, kNoTransferText);
    }
    ~Running() { curl_multi_remove_handle(m_multi, m_easy); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    CURLM* m_multi;
    CURL* m_easy;
};

} // namespace

std::string_view UserAgent() { return kUserAgent; }

namespace detail {

Transfer::Handles::~Handles()
{
    if (multi != nullptr && easy != nullptr)
        curl_multi_remove_handle(multi, easy);
    if (easy != nullptr)
        curl_easy_cleanup(easy);
    if (multi != nullptr)
        curl_multi_cleanup(multi);
    curl_slist_free_all(extraHeaders);
    curl_slist_free_all(resolve);
}

Transfer::Transfer(const ClientSettings& settings)
    : m_settings(settings),
      m_body(settings.bodyBudget != nullptr ? *settings.bodyBudget : BodyBudget::Process(), settings.maxBodyBytes),
      m_deadline(Clock::now() + settings.exchangeTimeout)
{
    Configure();
}

Transfer::~Transfer() = default;

template <typename Value> void Transfer::Set(CURLoption option, Value value)
{
    if (curl_easy_setopt(m_curl.easy, option, value) != CURLE_OK)
        Fail(core::ExchangeKind::ClientSetUp, kOptionRefusedText);
}

void Transfer::Configure()
{
    if (m_curl.easy == nullptr || m_curl.multi == nullptr)
        Fail(core::ExchangeKind::ClientSetUp, kNoClientText);
    Set(CURLOPT_NOSIGNAL, 1L);
    const char* const protocols = m_settings.allowHttps ? "http,https" : "http";
    Set(CURLOPT_PROTOCOLS_STR, protocols);
    Set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    Set(CURLOPT_SSL_VERIFYPEER, 1L);
    Set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_settings.caFile.empty()) {
        // In place of the system's store, not beside it.
        Set(CURLOPT_CAINFO, m_settings.caFile.c_str());
        Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    Set(CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy, not a missing one: libcurl would otherwise take one
    // from the environment, and this program reads no environment.
    Set(CURLOPT_PROXY, "");
    // Cookie engine on, with no file: cookies live and die with the client.
    Set(CURLOPT_COOKIEFILE, "");
    Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, m_settings.connectTimeout.count())));
    // The body is kept as it arrives, only chunks joined. libcurl would
    // otherwise inflate a body sent with "Transfer-Encoding: gzip" unasked,
    // and a few kilobytes on the wire could then take gigabytes; as it is,
    // the body limit and the budget bound what a transfer holds. The limit
    // is the client's own (OnBody): libcurl's would refuse a body that is
    // only to be dropped.
    Set(CURLOPT_TRANSFER_ENCODING, 0L);
    Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    Set(CURLOPT_USERAGENT, kUserAgent);
    m_curl.extraHeaders = curl_slist_append(nullptr, "Expect:");
    if (m_curl.extraHeaders == nullptr)
        Fail(core::ExchangeKind::OutOfMemory, kOutOfMemoryText);
    Set(CURLOPT_HTTPHEADER, m_curl.extraHeaders);
    Set(CURLOPT_ERRORBUFFER, m_errorBuffer);
    Set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    Set(CURLOPT_HEADERDATA, this);
    Set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    Set(CURLOPT_WRITEDATA, this);
    Set(CURLOPT_PREREQFUNCTION, &Transfer::OnRequestReady);
    Set(CURLOPT_PREREQDATA, this);
    Set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
    Set(CURLOPT_OPENSOCKETDATA, this);
    Set(CURLOPT_CLOSESOCKETFUNCTION, &Transfer::OnCloseSocket);
    Set(CURLOPT_CLOSESOCKETDATA, this);
}

curl_socket_t Transfer::OnOpenSocket(void* self, curlsocktype /*purpose*/, curl_sockaddr* address)
{
    auto* transfer = static_cast<Transfer*>(self);
    if (transfer->m_settings.internalAddressesRefused && IsInternalAddress(address->addr)) {
        transfer->m_addressRefused = true;
        return CURL_SOCKET_BAD;
    }
    const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) {
        transfer->m_socketErrno = errno;
        return CURL_SOCKET_BAD;
    }
    try {
        transfer->m_openSockets.push_back(fd);
    } catch (...) {
        close(fd);
        return CURL_SOCKET_BAD;
    }
    return fd;
}

// Also called while the handles are cleaned up, with the other members alive.
int Transfer::OnCloseSocket(void* self, curl_socket_t fd)
{
    auto* transfer = static_cast<Transfer*>(self);
    std::erase(transfer->m_openSockets, fd);
    if (transfer->m_transferSocket == fd)
        transfer->m_transferSocket = -1;
    return close(fd);
}

// libcurl's callback type gives the addresses as char*.
// NOLINTNEXTLINE(readability-non-const-parameter)
int Transfer::OnRequestReady(void* self, char* primaryAddress, char* /*localAddress*/, int /*primaryPort*/,
                             int localPort)
{
    auto* transfer = static_cast<Transfer*>(self);
    try {
        transfer->m_requestAddress = primaryAddress != nullptr ? primaryAddress : "";
    } catch (...) {
        return CURL_PREREQFUNC_ABORT;
    }
    transfer->m_awaitingData = true;
    transfer->m_lastData = Clock::now();
    transfer->m_transferSocket = -1;
    for (int fd : transfer->m_openSockets) {
        if (localPortOf(fd) == localPort) {
            transfer->m_transferSocket = fd;
            break;
        }
    }
    return CURL_PREREQFUNC_OK;
}

std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* transfer = static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    transfer->m_lastData = Clock::now();
    const bool wasComplete = transfer->m_head.Complete();
    try {
        transfer->m_head.TakeLine(std::string_view(data, length));
    } catch (...) {
        return 0;
    }
    // Whether the body is kept is known once the head is (an interim
    // answer's head is followed by another); a declared size above the limit
    // fails before a byte of it is read.
    if (!wasComplete && transfer->m_head.Complete()) {
        transfer->m_keepingBody = transfer->keepsBody();
        const long long declared = transfer->m_head.ContentLength();
        if (transfer->m_keepingBody && !transfer->m_settings.cutLongBody && declared > 0
            && static_cast<unsigned long long>(declared) > transfer->m_settings.maxBodyBytes) {
            transfer->m_bodyTooLarge = true;
            return 0;
        }
    }
    return length;
}

// Only the body that the call would return is worth its memory: a
// redirect's, a failure answer's and a POST's are never looked at.
bool Transfer::keepsBody() const
{
    if (!m_keepBody)
        return false;
    const int statusCode = StatusCodeOf(m_head.StatusLine());
    const bool redirect = (statusCode >= 300 && statusCode <= 399 && statusCode != 304) || !m_head.Location().empty();
    return !redirect && statusCode >= 200 && statusCode <= 299;
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* transfer = static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    const std::size_t limit = transfer->m_settings.maxBodyBytes;
    transfer->m_lastData = Clock::now();
    if (!transfer->m_keepingBody)
        return length;
    const std::size_t room = limit - std::min(transfer->m_bodyBytes, limit);
    std::string_view kept(data, length);
    if (length > room) {
        if (!transfer->m_settings.cutLongBody) {
            transfer->m_bodyTooLarge = true;
            return 0;
        }
        // What fits is kept; refusing the rest ends the transfer, so that
        // nothing beyond the limit is read.
        transfer->m_bodyCut = true;
        kept = kept.substr(0, room);
    }
    transfer->m_bodyBytes += kept.size();
    const long long declared = transfer->m_head.ContentLength();
    const std::size_t expected = declared > 0 ? std::min(static_cast<std::size_t>(declared), limit) : 0;
    try {
        if (!transfer->m_body.Append(kept, expected, transfer->m_deadline)) {
            transfer->m_bodyWaitEnded = true;
            return 0;
        }
    } catch (...) {
        return 0;
    }
    // A wait for room in the budget was the client's, not the server's.
    transfer->m_lastData = Clock::now();
    return transfer->m_bodyCut ? 0 : length;
}

void Transfer::Run(const std::string& target, const std::string* formBody, bool keepBody)
{
    m_errorBuffer[0] = '\0';
    Set(CURLOPT_URL, target.c_str());
    if (formBody != nullptr) {
        Set(CURLOPT_POST, 1L);
        Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody->size()));
        Set(CURLOPT_COPYPOSTFIELDS, formBody->data());
        Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    } else {
        Set(CURLOPT_HTTPGET, 1L);
        Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    }
    m_head = {};
    m_keepBody = keepBody;
    m_keepingBody = false;
    m_body.Clear();
    m_bodyBytes = 0;
    m_bodyTooLarge = false;
    m_bodyCut = false;
    m_bodyWaitEnded = false;
    m_awaitingData = false;
    m_transferSocket = -1;
    m_socketErrno = 0;
    m_addressRefused = false;
    m_requestAddress.clear();
    applyResolve();

    CURLcode result = CURLE_OK;
    {
        const Running running(m_curl.multi, m_curl.easy);
        result = Drive();
    }
    pinConnection(target);
    if (m_addressRefused && result != CURLE_OK)
        throw AddressRefused(std::string(kAddressRefusedText));
    if (m_bodyTooLarge)
        FailBodyTooLarge(m_settings.maxBodyBytes);
    // A body waits for the budget until the exchange's deadline and no longer.
    if (m_bodyWaitEnded) {
        if (AbortRaised())
            Fail(core::ExchangeKind::Aborted, kAbortedText);
        Fail(core::ExchangeKind::ExchangeTimeout, kExchangeTimeoutText);
    }
    // The transfer ended because the body was cut, not because it failed.
    if (m_bodyCut && result == CURLE_WRITE_ERROR)
        result = CURLE_OK;
    if (result != CURLE_OK) {
        long osErrno = 0;
        curl_easy_getinfo(m_curl.easy, CURLINFO_OS_ERRNO, &osErrno);
        // libcurl records no errno for a socket it could not open.
        if (result == CURLE_COULDNT_CONNECT && osErrno == 0)
            osErrno = m_socketErrno;
        FailTransfer(
            {.curlCode = result, .osErrno = osErrno, .curlMessage = m_errorBuffer, .headComplete = m_head.Complete()});
    }
    // libcurl accepts an answer whose header section the server cut off.
    if (!m_head.Complete())
        Fail(core::ExchangeKind::Closed, kClosedText);
}

// The fixed answers, then the row's pins: of two entries for one host and
// port libcurl keeps the later.
void Transfer::applyResolve()
{
    std::vector<std::string> entries = m_settings.resolve;
    if (m_settings.pins) {
        const std::vector<std::string> pinned = m_settings.pins->ResolveEntries();
        entries.insert(entries.end(), pinned.begin(), pinned.end());
    }
    curl_slist* list = nullptr;
    for (const std::string& entry : entries) {
        curl_slist* const longer = curl_slist_append(list, entry.c_str());
        if (longer == nullptr) {
            curl_slist_free_all(list);
            Fail(core::ExchangeKind::OutOfMemory, kOutOfMemoryText);
        }
        list = longer;
    }
    // The handles own the new list before libcurl sees it; the old one is
    // read only when a request starts.
    std::swap(m_curl.resolve, list);
    curl_slist_free_all(list);
    Set(CURLOPT_RESOLVE, m_curl.resolve);
}

// The address this request's connection went to, pinned for the row's
// later clients; nothing when the request never had a connection (libcurl's
// CURLINFO_PRIMARY_IP may then still name an earlier request's). A numeric
// host needs no pin.
void Transfer::pinConnection(const std::string& target)
{
    if (!m_settings.pins)
        return;
    if (m_requestAddress.empty())
        return;
    const std::optional<Origin> origin = OriginOf(target);
    in6_addr numeric {};
    if (!origin || origin->host.starts_with('[') || inet_pton(AF_INET, origin->host.c_str(), &numeric) == 1)
        return;
    // libcurl looks a name up without its final dot.
    std::string host = origin->host;
    if (host.ends_with('.'))
        host.pop_back();
    m_settings.pins->Pin(host, origin->port, m_requestAddress);
}

// Runs the added transfer to its end and returns libcurl's result. Waits in
// poll, woken by the transfer's sockets, by libcurl's own timers, by the read
// limit, the exchange's deadline and the abort pipe.
CURLcode Transfer::Drive()
{
    const int abortFd = AbortWakeFd();
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m_curl.multi, &running) != CURLM_OK)
            Fail(core::ExchangeKind::ClientSetUp, kNotDrivenText);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_curl.multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_curl.easy)
                return message->data.result;
        }
        if (AbortRaised())
            Fail(core::ExchangeKind::Aborted, kAbortedText);
        curl_waitfd extra[2] {};
        unsigned extraCount = 0;
        if (abortFd >= 0)
            extra[extraCount++] = {abortFd, CURL_WAIT_POLLIN, 0};
        curl_waitfd* const socketWait = m_transferSocket >= 0 ? &extra[extraCount] : nullptr;
        if (socketWait != nullptr)
            extra[extraCount++] = {m_transferSocket, CURL_WAIT_POLLIN, 0};
        // Without the pipe the flag is all there is, so look at it often.
        auto wait = std::chrono::milliseconds(abortFd >= 0 ? 1000 : 50);
        const bool readLimitFirst = m_awaitingData && m_lastData + m_settings.readTimeout < m_deadline;
        const Clock::time_point limit = readLimitFirst ? m_lastData + m_settings.readTimeout : m_deadline;
        const auto left = limit - Clock::now();
        if (left <= Clock::duration::zero()) {
            if (readLimitFirst)
                Fail(core::ExchangeKind::ReadTimeout, kReadTimeoutText);
            Fail(core::ExchangeKind::ExchangeTimeout, kExchangeTimeoutText);
        }
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(left));
        if (curl_multi_poll(m_curl.multi, extraCount > 0 ? extra : nullptr, extraCount, static_cast<int>(wait.count()),
                            nullptr)
            != CURLM_OK)
            Fail(core::ExchangeKind::ClientSetUp, kNotDrivenText);
        // Readable means data (or the peer's close) has arrived; libcurl
        // reads it all in the next round, so this does not repeat idly.
        if (socketWait != nullptr && socketWait->revents != 0)
            m_lastData = Clock::now();
    }
}

} // namespace detail
} // namespace net
