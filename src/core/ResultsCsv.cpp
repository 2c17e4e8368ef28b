#include "ResultsCsv.h"

#include "text/CodePage.h"
#include "text/Text.h"

#include <cstdio>

namespace core {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

bool startsFormula(std::string_view field)
{
    if (field.empty())
        return false;
    switch (field.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

// Windows and the common desktop file systems refuse these; control
// characters make names that no one can type.
bool unsafeInFileName(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
}

} // namespace

std::string CsvField(std::string_view utf8)
{
    std::string field;
    if (startsFormula(utf8))
        field += '\'';
    field += utf8;
    if (field.find_first_of(";\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvFileStart(std::string_view header)
{
    std::string out(kByteOrderMark);
    out += header;
    out += kLineEnd;
    return out;
}

void AppendCsvLine(std::string& out, std::initializer_list<std::string_view> utf8Fields)
{
    bool first = true;
    for (std::string_view field : utf8Fields) {
        if (!first)
            out += ';';
        first = false;
        out += CsvField(field);
    }
    out += kLineEnd;
}

std::string ResultsCsv(const std::vector<ResultRow>& rows)
{
    std::string out = CsvFileStart(kResultsCsvHeader);
    for (const ResultRow& row : rows)
        AppendCsvLine(out, {text::Cp1250ToUtf8(row.address), text::Cp1250ToUtf8(row.status), text::Cp1250ToUtf8(row.time),
                         text::Cp1250ToUtf8(row.verdict), text::Cp1250ToUtf8(row.link)});
    return out;
}

std::string ResultsFileName(std::string_view domain, std::chrono::year_month_day date)
{
    // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so the
    // replacement byte by byte leaves every letter whole.
    std::string name = text::Cp1250ToUtf8(text::Trim(domain));
    for (char& c : name)
        if (unsafeInFileName(c))
            c = '_';
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return "trawlik-" + (name.empty() ? std::string() : name + "-") + day + ".csv";
}

} // namespace core
