#include "net/HttpClient.h"

#include "net/TransferFailure.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// One redirect followed per call: the directory script redirects a search
// once, and a second redirect is what the caller wants to see.
constexpr int kMaxRequestsPerCall = 2;

// Addresses come from users' list files and Location values from any server:
// a blank or a byte above 0x7F is sent %-encoded rather than refused, as
// libcurl does with Location when it follows redirects itself. No scheme is
// ever guessed.
constexpr unsigned kUrlFlags = CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME;

constexpr char kUserAgent[] = "Mozilla/5.0 (compatible; Trawlik/" TRAWLIK_NET_VERSION ")";

// Raised once, for good, at program shutdown. The pipe becomes readable then
// and stays so, which wakes every waiting transfer at once and every later
// wait immediately, without a list of running clients to keep.
struct AbortSignal {
    std::atomic<bool> raised{false};
    int readFd = -1;
    int writeFd = -1;

    AbortSignal()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            readFd = fds[0];
            writeFd = fds[1];
        }
    }
};

AbortSignal& Abort()
{
    // Never destroyed: workers are not awaited at shutdown and may still be
    // waiting on the pipe while static objects go away.
    static AbortSignal* const signal = new AbortSignal;
    return *signal;
}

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

bool HasNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The absolute http address that a request to url goes to; throws when url
// must not be requested at all, so nothing is sent for it.
std::string RequestTarget(const std::string& url)
{
    const auto notHttp = [&url] { return HttpFailure("Not an absolute http address: \"" + url + "\""); };
    UrlHandle parsed;
    if (parsed.handle == nullptr)
        throw HttpFailure("Out of memory");
    if (HasNul(url) || curl_url_set(parsed.handle, CURLUPART_URL, url.c_str(), kUrlFlags) != CURLUE_OK)
        throw notHttp();
    const std::string scheme = LowerAscii(parsed.Get(CURLUPART_SCHEME).value_or(""));
    if (scheme == "https")
        throw HttpFailure(std::string(kHttpsText));
    if (scheme != "http" || parsed.Get(CURLUPART_HOST).value_or("").empty())
        throw notHttp();
    auto target = parsed.Get(CURLUPART_URL);
    if (!target)
        throw notHttp();
    return *target;
}

enum class TransferEnd { Done, Aborted, ReadTimeout, Broken };

int LocalPortOf(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

std::string BodyTooLargeText(std::size_t limit)
{
    return "Answer body larger than " + std::to_string(limit) + " bytes.";
}

} // namespace

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw HttpFailure("libcurl cannot be initialised");
        Abort();
        // poll() is used throughout, so descriptors above 1024 are fine.
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}

void AbortAll()
{
    AbortSignal& signal = Abort();
    signal.raised.store(true);
    if (signal.writeFd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(signal.writeFd, &byte, 1);
    }
}

std::string EncodeFormBody(const std::vector<std::string>& lines)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto mustEncode = [](unsigned char c) {
        switch (c) {
        case ' ': case '#': case '%': case '*': case '<': case '>': case '[': case ']':
            return true;
        default:
            return c < 0x21 || c > 0x80;
        }
    };
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            body += '&';
        const std::string& line = lines[i];
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            body += line;
            continue;
        }
        body.append(line, 0, equals + 1);
        for (std::size_t k = equals + 1; k < line.size(); ++k) {
            const auto c = static_cast<unsigned char>(line[k]);
            if (mustEncode(c)) {
                body += '%';
                body += kHex[c >> 4];
                body += kHex[c & 0x0F];
            } else {
                body += static_cast<char>(c);
            }
        }
    }
    return body;
}

namespace {

bool IsRfcScheme(std::string_view scheme)
{
    const auto isSchemeChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    };
    return !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme.front()))
        && std::all_of(scheme.begin(), scheme.end(), isSchemeChar);
}

// libcurl takes any "x:" at the start for a scheme; a scheme must begin with a
// letter, so "1x://host/" is a relative path whose first segment holds a
// colon, and "./" in front makes it read as one.
std::string AsRfcReference(std::string_view reference)
{
    const size_t colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0 || reference.find_first_of("/?#") < colon
        || IsRfcScheme(reference.substr(0, colon)))
        return std::string(reference);
    return "./" + std::string(reference);
}

} // namespace

std::optional<std::string> ResolveReference(std::string_view base, std::string_view reference)
{
    if (HasNul(base) || HasNul(reference))
        return std::nullopt;
    UrlHandle url;
    if (url.handle == nullptr)
        return std::nullopt;
    const size_t baseColon = base.find(':');
    if (baseColon == std::string_view::npos || !IsRfcScheme(base.substr(0, baseColon)))
        return std::nullopt;
    if (curl_url_set(url.handle, CURLUPART_URL, std::string(base).c_str(), kUrlFlags) != CURLUE_OK)
        return std::nullopt;
    if (curl_url_set(url.handle, CURLUPART_URL, AsRfcReference(reference).c_str(), kUrlFlags) != CURLUE_OK)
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

int StatusCodeOf(std::string_view statusLine)
{
    const auto firstBlank = statusLine.find(' ');
    if (firstBlank == std::string_view::npos)
        return -1;
    std::string_view field = statusLine.substr(firstBlank + 1);
    field = field.substr(0, field.find(' '));
    if (field.empty() || field.size() > 9)
        return -1;
    int code = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return -1;
        code = code * 10 + (c - '0');
    }
    return code;
}

std::string_view UserAgent()
{
    return kUserAgent;
}

struct HttpClient::Impl {
    ClientSettings settings;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* extraHeaders = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The final answer of the last call.
    std::string statusLine;
    int statusCode = -1;
    std::string location;
    std::string contentType;

    // The answer that the running transfer receives. libcurl hands over the
    // headers of interim answers too; a new status line starts afresh.
    bool sawStatusLine = false;
    bool headersDone = false;
    std::string answerStatusLine;
    std::string answerLocation;
    std::string answerContentType;
    bool keepBody = false;
    std::string body;
    std::size_t bodyBytes = 0;
    bool bodyTooLarge = false;

    // The read limit runs from the moment the request goes out and restarts
    // with every byte that arrives. libcurl reports headers only line by line,
    // so the transfer's socket itself is watched for incoming data: the
    // sockets are opened here, and the one a request goes out on is told
    // apart by its local port.
    bool awaitingData = false;
    Clock::time_point lastData{};
    std::vector<int> openSockets;
    int transferSocket = -1;

    explicit Impl(ClientSettings s) : settings(s) {}

    template <typename Value>
    void Set(CURLoption option, Value value)
    {
        if (curl_easy_setopt(easy, option, value) != CURLE_OK)
            throw HttpFailure("libcurl refused an option of the HTTP client");
    }

    void Configure()
    {
        easy = curl_easy_init();
        multi = curl_multi_init();
        if (easy == nullptr || multi == nullptr)
            throw HttpFailure("Cannot create an HTTP client");
        Set(CURLOPT_NOSIGNAL, 1L);
        Set(CURLOPT_PROTOCOLS_STR, "http");
        Set(CURLOPT_REDIR_PROTOCOLS_STR, "http");
        Set(CURLOPT_FOLLOWLOCATION, 0L);
        // An empty proxy, not a missing one: libcurl would otherwise take one
        // from the environment, and this program reads no environment.
        Set(CURLOPT_PROXY, "");
        // Cookie engine on, with no file: cookies live and die with the client.
        Set(CURLOPT_COOKIEFILE, "");
        Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, settings.connectTimeout.count())));
        Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<std::size_t>(settings.maxBodyBytes, INT64_MAX)));
        Set(CURLOPT_USERAGENT, kUserAgent);
        extraHeaders = curl_slist_append(nullptr, "Expect:");
        if (extraHeaders == nullptr)
            throw HttpFailure("Out of memory");
        Set(CURLOPT_HTTPHEADER, extraHeaders);
        Set(CURLOPT_ERRORBUFFER, errorBuffer);
        Set(CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
        Set(CURLOPT_HEADERDATA, this);
        Set(CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        Set(CURLOPT_WRITEDATA, this);
        Set(CURLOPT_PREREQFUNCTION, &Impl::OnRequestReady);
        Set(CURLOPT_PREREQDATA, this);
        Set(CURLOPT_OPENSOCKETFUNCTION, &Impl::OnOpenSocket);
        Set(CURLOPT_OPENSOCKETDATA, this);
        Set(CURLOPT_CLOSESOCKETFUNCTION, &Impl::OnCloseSocket);
        Set(CURLOPT_CLOSESOCKETDATA, this);
    }

    static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address)
    {
        auto* impl = static_cast<Impl*>(self);
        const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd < 0)
            return CURL_SOCKET_BAD;
        try {
            impl->openSockets.push_back(fd);
        } catch (...) {
            close(fd);
            return CURL_SOCKET_BAD;
        }
        return fd;
    }

    // Also called from curl_multi_cleanup in the destructor, while the
    // members are still alive.
    static int OnCloseSocket(void* self, curl_socket_t fd)
    {
        auto* impl = static_cast<Impl*>(self);
        std::erase(impl->openSockets, fd);
        if (impl->transferSocket == fd)
            impl->transferSocket = -1;
        return close(fd);
    }

    ~Impl()
    {
        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle(multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        if (multi != nullptr)
            curl_multi_cleanup(multi);
        curl_slist_free_all(extraHeaders);
    }

    static int OnRequestReady(void* self, char*, char*, int, int localPort)
    {
        auto* impl = static_cast<Impl*>(self);
        impl->awaitingData = true;
        impl->lastData = Clock::now();
        impl->transferSocket = -1;
        for (int fd : impl->openSockets) {
            if (LocalPortOf(fd) == localPort) {
                impl->transferSocket = fd;
                break;
            }
        }
        return CURL_PREREQFUNC_OK;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        const std::size_t length = size * count;
        impl->lastData = Clock::now();
        try {
            impl->TakeHeaderLine(std::string_view(data, length));
        } catch (...) {
            return 0;
        }
        return length;
    }

    void TakeHeaderLine(std::string_view line)
    {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (!sawStatusLine || (headersDone && line.starts_with("HTTP/"))) {
            // The first line, or the status line of the answer after an
            // interim one; lines after the last blank line are trailers.
            sawStatusLine = true;
            headersDone = false;
            answerStatusLine.assign(line);
            answerLocation.clear();
            answerContentType.clear();
            return;
        }
        if (line.empty()) {
            headersDone = true;
            return;
        }
        if (headersDone)
            return;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string name = LowerAscii(line.substr(0, colon));
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        if (name == "location" && answerLocation.empty())
            answerLocation.assign(value);
        else if (name == "content-type" && answerContentType.empty())
            answerContentType.assign(value);
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        const std::size_t length = size * count;
        impl->lastData = Clock::now();
        if (length > impl->settings.maxBodyBytes - std::min(impl->bodyBytes, impl->settings.maxBodyBytes)) {
            impl->bodyTooLarge = true;
            return 0;
        }
        impl->bodyBytes += length;
        if (impl->keepBody) {
            try {
                impl->body.append(data, length);
            } catch (...) {
                return 0;
            }
        }
        return length;
    }

    // url by value: callers pass Location() of this very client, which is
    // cleared below.
    void Call(const std::string url, const std::string* formBody, bool wantBody)
    {
        statusLine.clear();
        statusCode = -1;
        location.clear();
        contentType.clear();
        body.clear();
        if (Abort().raised.load())
            throw HttpFailure(std::string(kAbortedText));
        std::string target = RequestTarget(url);
        for (int request = 1;; ++request) {
            Transfer(target, formBody, wantBody);
            statusLine = answerStatusLine;
            statusCode = StatusCodeOf(statusLine);
            contentType = answerContentType;
            location.clear();
            if (!answerLocation.empty())
                location = ResolveReference(target, answerLocation).value_or(answerLocation);
            const bool redirect =
                (statusCode >= 300 && statusCode <= 399 && statusCode != 304) || !location.empty();
            if (redirect) {
                // A redirect that names no target cannot be followed; it is the
                // final answer like a redirect on the last request.
                if (request >= kMaxRequestsPerCall || location.empty())
                    return;
                target = RequestTarget(location);
                continue;
            }
            if (statusCode < 200 || statusCode > 299)
                throw HttpFailure(statusLine);
            return;
        }
    }

    void Transfer(const std::string& target, const std::string* formBody, bool wantBody)
    {
        errorBuffer[0] = '\0';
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
        sawStatusLine = false;
        headersDone = false;
        answerStatusLine.clear();
        answerLocation.clear();
        answerContentType.clear();
        keepBody = wantBody;
        body.clear();
        bodyBytes = 0;
        bodyTooLarge = false;
        awaitingData = false;
        transferSocket = -1;

        if (curl_multi_add_handle(multi, easy) != CURLM_OK)
            throw HttpFailure("Cannot start an HTTP transfer");
        TransferEnd end = TransferEnd::Broken;
        CURLcode result = CURLE_OK;
        try {
            end = Drive(result);
        } catch (...) {
            curl_multi_remove_handle(multi, easy);
            throw;
        }
        // Removing a transfer that has not finished closes its connection.
        curl_multi_remove_handle(multi, easy);

        switch (end) {
        case TransferEnd::Aborted:
            throw HttpFailure(std::string(kAbortedText));
        case TransferEnd::ReadTimeout:
            throw HttpFailure(std::string(kReadTimeoutText));
        case TransferEnd::Broken:
            throw HttpFailure("The HTTP transfer could not be driven");
        case TransferEnd::Done:
            break;
        }
        if (bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED)
            throw HttpFailure(BodyTooLargeText(settings.maxBodyBytes));
        if (result != CURLE_OK) {
            long osErrno = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
            std::rethrow_exception(detail::TransferFailure(result, osErrno, errorBuffer));
        }
        // libcurl accepts an answer whose header section the server cut off.
        if (!headersDone)
            throw HttpFailure(std::string(kClosedText));
    }

    // Runs the added transfer to its end on this thread. Waits in poll, woken
    // by the transfer's sockets, by libcurl's own timers, by the read limit
    // and by the abort pipe.
    TransferEnd Drive(CURLcode& result)
    {
        const AbortSignal& abort = Abort();
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                return TransferEnd::Broken;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    result = message->data.result;
                    return TransferEnd::Done;
                }
            }
            if (abort.raised.load())
                return TransferEnd::Aborted;
            curl_waitfd extra[2]{};
            unsigned extraCount = 0;
            if (abort.readFd >= 0)
                extra[extraCount++] = {abort.readFd, CURL_WAIT_POLLIN, 0};
            curl_waitfd* const socketWait = transferSocket >= 0 ? &extra[extraCount] : nullptr;
            if (socketWait != nullptr)
                extra[extraCount++] = {transferSocket, CURL_WAIT_POLLIN, 0};
            // Without the pipe the flag is all there is, so look at it often.
            auto wait = std::chrono::milliseconds(abort.readFd >= 0 ? 1000 : 50);
            if (awaitingData) {
                const auto left = lastData + settings.readTimeout - Clock::now();
                if (left <= Clock::duration::zero())
                    return TransferEnd::ReadTimeout;
                wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(left));
            }
            if (curl_multi_poll(multi, extraCount > 0 ? extra : nullptr, extraCount,
                                static_cast<int>(wait.count()), nullptr) != CURLM_OK)
                return TransferEnd::Broken;
            // Readable means data (or the peer's close) has arrived; libcurl
            // reads it all in the next round, so this does not repeat idly.
            if (socketWait != nullptr && socketWait->revents != 0)
                lastData = Clock::now();
        }
    }
};

HttpClient::HttpClient(ClientSettings settings) : impl_(std::make_unique<Impl>(settings))
{
    impl_->Configure();
}

HttpClient::~HttpClient() = default;

void HttpClient::Post(const std::string& url, const std::vector<std::string>& formLines)
{
    const std::string body = EncodeFormBody(formLines);
    impl_->Call(url, &body, false);
}

std::string HttpClient::Get(const std::string& url)
{
    impl_->Call(url, nullptr, true);
    return std::move(impl_->body);
}

const std::string& HttpClient::StatusLine() const
{
    return impl_->statusLine;
}

int HttpClient::StatusCode() const
{
    return impl_->statusCode;
}

const std::string& HttpClient::Location() const
{
    return impl_->location;
}

const std::string& HttpClient::ContentType() const
{
    return impl_->contentType;
}

} // namespace net
