#pragma once
// The HTTP client of the directory search, over libcurl: plain HTTP, and
// HTTPS when its settings allow it. No Qt. Every text here is a byte string;
// form values are Windows-1250 bytes and go out byte for byte.

#include "net/BodyBudget.h"
#include "net/ClientSettings.h"
#include "net/Failures.h"
#include "net/Global.h"

#include <memory>
#include <string>
#include <vector>

namespace net {

// One client per exchange: it holds the exchange's connection and cookies, and
// nothing of it passes to another client. A client is used by one thread at a
// time. Post and Get follow at most one redirect themselves (two requests per
// call); a redirect on the second request is the call's final answer. All
// calls of a client share one deadline (ClientSettings::exchangeTimeout),
// counted from its creation.
class HttpClient {
public:
    explicit HttpClient(const ClientSettings& settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // POST as HTTP/1.0 with the encoded form; the final body is read and
    // dropped. Throws HttpFailure (or SocketFailure).
    void Post(const std::string& url, const std::vector<std::string>& formLines);
    // GET as HTTP/1.1; returns the final answer's body bytes, none when it
    // is a redirect. Throws as Post. With charge, the page's memory stays
    // charged to the body budget until the caller lets the charge go.
    std::string Get(const std::string& url, BodyCharge* charge = nullptr);
    // GET as Get does, but one request only: a redirect is the final answer,
    // and Location() tells where it points; nothing is sent there.
    std::string GetWithoutRedirect(const std::string& url, BodyCharge* charge = nullptr);

    // Of the last call's final answer; empty when that call failed before one
    // arrived.
    const std::string& StatusLine() const;
    int StatusCode() const;
    // The Location value resolved to an absolute address (as received when it
    // cannot be resolved); empty when the answer had none.
    const std::string& Location() const;
    const std::string& ContentType() const;
    const std::vector<std::string>& RobotsTags() const;
    // The final answer's Link values, at most AnswerHead::kMostRobotsTags.
    const std::vector<std::string>& Links() const;
    // The address that the final answer came from.
    const std::string& FinalAddress() const;
    // The final answer's Retry-After and Date values as they came, kept also
    // when the call failed on that answer's status (a 429 or a 503).
    const std::string& RetryAfter() const;
    const std::string& AnswerDate() const;
    // The final answer was a redirect (a 3xx but 304, or any answer with a
    // Location), which the call did not follow.
    bool EndedOnRedirect() const;
    // The last call's body was cut at the body limit (ClientSettings::cutLongBody).
    bool BodyCut() const;

private:
    std::string get(const std::string& url, BodyCharge* charge, int maxRequests);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace net
