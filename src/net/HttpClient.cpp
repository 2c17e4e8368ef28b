#include "net/HttpClient.h"

#include "net/AnswerHead.h"
#include "net/FormBody.h"
#include "net/Transfer.h"
#include "net/Url.h"

namespace net {
namespace {

// One redirect followed per call: the directory script redirects a search
// once, and a second redirect is what the caller wants to see.
constexpr int kMaxRequestsPerCall = 2;

} // namespace

struct HttpClient::Impl {
    detail::Transfer transfer;
    bool allowHttps;

    // The final answer of the last call.
    std::string statusLine;
    std::string location;
    std::string contentType;
    std::vector<std::string> robotsTags;
    std::vector<std::string> links;
    std::string finalAddress;
    std::string retryAfter;
    std::string date;
    bool redirect = false;

    explicit Impl(const ClientSettings& settings) : transfer(settings), allowHttps(settings.allowHttps) { }

    // url by value: callers pass Location() of this very client, which is
    // cleared below. A call that fails keeps nothing of its body.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): the copy is the point, as said above.
    void Call(const std::string url, const std::string* formBody, bool wantBody, int maxRequests = kMaxRequestsPerCall)
    {
        try {
            CallOnce(url, formBody, wantBody, maxRequests);
        } catch (...) {
            transfer.DropBody();
            throw;
        }
    }

    void CallOnce(const std::string& url, const std::string* formBody, bool wantBody, int maxRequests)
    {
        statusLine.clear();
        location.clear();
        contentType.clear();
        robotsTags.clear();
        links.clear();
        finalAddress.clear();
        retryAfter.clear();
        date.clear();
        redirect = false;
        if (detail::AbortRaised())
            Fail(core::ExchangeKind::Aborted, kAbortedText);
        std::string target = RequestTarget(url, allowHttps);
        for (int request = 1;; ++request) {
            transfer.Run(target, formBody, wantBody);
            const AnswerHead& head = transfer.Head();
            statusLine = head.StatusLine();
            const int statusCode = StatusCodeOf(statusLine);
            contentType = head.ContentType();
            robotsTags = head.RobotsTags();
            links = head.Links();
            retryAfter = head.RetryAfter();
            date = head.Date();
            finalAddress = target;
            location.clear();
            if (!head.Location().empty())
                location = ResolveReference(target, head.Location()).value_or(head.Location());
            redirect = (statusCode >= 300 && statusCode <= 399 && statusCode != 304) || !location.empty();
            if (redirect) {
                // A redirect that names no target cannot be followed; it is the
                // final answer like a redirect on the last request.
                if (request >= maxRequests || location.empty())
                    return;
                target = RequestTarget(location, allowHttps);
                continue;
            }
            if (statusCode < 200 || statusCode > 299)
                Fail(core::ExchangeKind::Answered, statusLine, statusCode);
            return;
        }
    }
};

HttpClient::HttpClient(const ClientSettings& settings) : m_impl(std::make_unique<Impl>(settings)) { }

HttpClient::~HttpClient() = default;

void HttpClient::Post(const std::string& url, const std::vector<std::string>& formLines)
{
    const std::string body = EncodeFormBody(formLines);
    m_impl->Call(url, &body, false);
}

std::string HttpClient::Get(const std::string& url, BodyCharge* charge)
{
    return get(url, charge, kMaxRequestsPerCall);
}

std::string HttpClient::GetWithoutRedirect(const std::string& url, BodyCharge* charge) { return get(url, charge, 1); }

std::string HttpClient::get(const std::string& url, BodyCharge* charge, int maxRequests)
{
    m_impl->Call(url, nullptr, true, maxRequests);
    std::string body = m_impl->transfer.TakeBody();
    if (charge != nullptr)
        *charge = m_impl->transfer.TakeBodyCharge();
    else
        m_impl->transfer.DropBody();
    return body;
}

const std::string& HttpClient::StatusLine() const { return m_impl->statusLine; }

int HttpClient::StatusCode() const { return StatusCodeOf(m_impl->statusLine); }

const std::string& HttpClient::Location() const { return m_impl->location; }

const std::string& HttpClient::ContentType() const { return m_impl->contentType; }

const std::vector<std::string>& HttpClient::RobotsTags() const { return m_impl->robotsTags; }
const std::vector<std::string>& HttpClient::Links() const { return m_impl->links; }

const std::string& HttpClient::FinalAddress() const { return m_impl->finalAddress; }

const std::string& HttpClient::RetryAfter() const { return m_impl->retryAfter; }
const std::string& HttpClient::AnswerDate() const { return m_impl->date; }

bool HttpClient::EndedOnRedirect() const { return m_impl->redirect; }

bool HttpClient::BodyCut() const { return m_impl->transfer.BodyCut(); }

} // namespace net
