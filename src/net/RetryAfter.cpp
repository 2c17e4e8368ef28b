#include "net/RetryAfter.h"

#include "text/Text.h"

#include <algorithm>
#include <array>

namespace net {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 12> kMonths {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kDays {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                     "Friday", "Saturday", "Sunday"};

// A reader of the fixed shapes of a date, one field after another.
class Fields {
public:
    explicit Fields(std::string_view text) : m_text(text) { }

    bool Literal(std::string_view literal)
    {
        if (!m_text.starts_with(literal))
            return false;
        m_text.remove_prefix(literal.size());
        return true;
    }
    // Exactly `count` digits.
    std::optional<int> Number(std::size_t count)
    {
        if (m_text.size() < count)
            return std::nullopt;
        int value = 0;
        for (std::size_t at = 0; at < count; ++at) {
            if (m_text[at] < '0' || m_text[at] > '9')
                return std::nullopt;
            value = value * 10 + (m_text[at] - '0');
        }
        m_text.remove_prefix(count);
        return value;
    }
    // One of `words`: its place among them.
    template <std::size_t N> std::optional<unsigned> OneOf(const std::array<std::string_view, N>& words)
    {
        for (std::size_t at = 0; at < N; ++at) {
            if (Literal(words[at]))
                return static_cast<unsigned>(at);
        }
        return std::nullopt;
    }
    bool AtEnd() const { return m_text.empty(); }

private:
    std::string_view m_text;
};

struct DateParts {
    std::optional<int> year;
    std::optional<unsigned> month;
    std::optional<int> day;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;
};

bool readTime(Fields& fields, DateParts& parts)
{
    parts.hour = fields.Number(2);
    parts.minute = fields.Literal(":") ? fields.Number(2) : std::nullopt;
    parts.second = fields.Literal(":") ? fields.Number(2) : std::nullopt;
    return parts.hour.has_value() && parts.minute.has_value() && parts.second.has_value();
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<DateParts> fixDate(Fields fields)
{
    DateParts parts;
    if (!fields.OneOf(kDays) || !fields.Literal(", "))
        return std::nullopt;
    parts.day = fields.Number(2);
    parts.month = fields.Literal(" ") ? fields.OneOf(kMonths) : std::nullopt;
    parts.year = fields.Literal(" ") ? fields.Number(4) : std::nullopt;
    if (!parts.year || !fields.Literal(" ") || !readTime(fields, parts) || !fields.Literal(" GMT") || !fields.AtEnd())
        return std::nullopt;
    return parts;
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<DateParts> rfc850Date(Fields fields)
{
    DateParts parts;
    if (!fields.OneOf(kLongDays) || !fields.Literal(", "))
        return std::nullopt;
    parts.day = fields.Number(2);
    parts.month = fields.Literal("-") ? fields.OneOf(kMonths) : std::nullopt;
    const std::optional<int> year = fields.Literal("-") ? fields.Number(2) : std::nullopt;
    if (!year || !fields.Literal(" ") || !readTime(fields, parts) || !fields.Literal(" GMT") || !fields.AtEnd())
        return std::nullopt;
    constexpr int kFirstOfCentury = 70;
    parts.year = *year + (*year >= kFirstOfCentury ? 1900 : 2000);
    return parts;
}

// "Sun Nov  6 08:49:37 1994"
std::optional<DateParts> asctimeDate(Fields fields)
{
    DateParts parts;
    if (!fields.OneOf(kDays) || !fields.Literal(" "))
        return std::nullopt;
    parts.month = fields.OneOf(kMonths);
    if (!parts.month || !fields.Literal(" "))
        return std::nullopt;
    parts.day = fields.Literal(" ") ? fields.Number(1) : fields.Number(2);
    if (!parts.day || !fields.Literal(" ") || !readTime(fields, parts) || !fields.Literal(" "))
        return std::nullopt;
    parts.year = fields.Number(4);
    if (!fields.AtEnd())
        return std::nullopt;
    return parts;
}

std::optional<sys_seconds> momentOf(const std::optional<DateParts>& parts)
{
    if (!parts || !parts->year || !parts->month || !parts->day)
        return std::nullopt;
    const year_month_day date {year(*parts->year), month(*parts->month + 1), day(static_cast<unsigned>(*parts->day))};
    constexpr int kLastHour = 23;
    constexpr int kLastMinute = 59;
    constexpr int kLeapSecond = 60;
    if (!date.ok() || *parts->hour > kLastHour || *parts->minute > kLastMinute || *parts->second > kLeapSecond)
        return std::nullopt;
    return sys_days(date) + hours(*parts->hour) + minutes(*parts->minute) + seconds(*parts->second);
}

// 1*DIGIT, any number of them: past kLongestRetryAfter it holds there.
std::optional<seconds> delaySeconds(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    seconds::rep value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = std::min(value * 10 + (c - '0'), kLongestRetryAfter.count());
    }
    return seconds(value);
}

} // namespace

std::optional<sys_seconds> HttpDateOf(std::string_view text)
{
    const Fields fields(text::Trim(text));
    if (auto moment = momentOf(fixDate(fields)))
        return moment;
    if (auto moment = momentOf(rfc850Date(fields)))
        return moment;
    return momentOf(asctimeDate(fields));
}

std::optional<seconds> RetryAfterOf(std::string_view value, std::string_view date, system_clock::time_point now)
{
    value = text::Trim(value);
    if (auto delay = delaySeconds(value))
        return delay;
    const std::optional<sys_seconds> until = HttpDateOf(value);
    if (!until)
        return std::nullopt;
    const sys_seconds from = HttpDateOf(date).value_or(time_point_cast<seconds>(now));
    return std::clamp(*until - from, seconds::zero(), kLongestRetryAfter);
}

} // namespace net
