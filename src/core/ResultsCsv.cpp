/*
 * Builds CSV text in UTF-8 out of rows held as Windows-1250, and joins finished files under a
 * leading column. Rows are converted first, then go through AppendCsvLine to CsvField, which
 * cleans, guards and quotes a field in that order. Header names skip CsvField and are written as
 * they stand, so they must hold nothing that needs quoting. CsvWithLeadingColumn reads the same
 * format back and leans on that quoting to tell a line's end from a line break inside a field.
 */
#include "ResultsCsv.h"

#include "core/ResultColumns.h"

#include "text/CodePage.h"
#include "text/Text.h"

#include <cstdio>

namespace core {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// Looks at the first byte alone. TAB and CR are listed because WithoutControls lets them through,
// so they can still stand first here.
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
    // Where char is signed, a byte from 0x80 up would be negative and count as below 0x20; the
    // cast keeps the letters of UTF-8 text.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
}

bool isControl(unsigned char byte)
{
    return (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F;
}

} // namespace

std::string WithoutControls(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += isControl(lead) ? '?' : utf8[i];
            ++i;
            continue;
        }
        const text::Utf8Character character = text::DecodeUtf8At(utf8, i);
        if (character.length == 0) {
            out += '?'; // the bytes after it may still begin a character
            ++i;
            continue;
        }
        const auto length = static_cast<size_t>(character.length);
        // U+0080 to U+009F, the C1 controls, which some terminals take as
        // ESC and its partner (CSI, OSC).
        const bool c1 = character.ch < 0xA0;
        if (c1)
            out += '?';
        else
            out += utf8.substr(i, length);
        i += length;
    }
    return out;
}

std::string CsvField(std::string_view utf8)
{
    // Controls go first: what takes their place must meet the formula guard
    // and the quoting as any other character does.
    const std::string plain = WithoutControls(utf8);
    std::string field;
    if (startsFormula(plain))
        field += '\'';
    field += plain;
    if (field.find_first_of(";\"\r\n") == std::string::npos)
        return field;
    // The apostrophe is already in the field, so it lands inside the quotes: =A1;B2 comes out as
    // "'=A1;B2".
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// The order here must match the order of the cells in ResultsCsv: five columns by default, eight
// with verifiedLinks.
std::string ResultsCsvHeader(bool verifiedLinks)
{
    std::string header(kAddressColumn.csvName);
    for (const ResultColumn& column : kSubItemColumns)
        header.append(";").append(column.csvName);
    header.append(";").append(kFoundLinkCsvName);
    if (!verifiedLinks)
        return header;
    for (const ResultColumn& column : kEntryLinkColumns)
        header.append(";").append(column.csvName);
    return header.append(";").append(kLinkAddressCsvName);
}

std::string CsvFileStart(std::string_view header)
{
    std::string out(kByteOrderMark);
    out += header;
    out += kLineEnd;
    return out;
}

namespace {

// Where the line that `csv` begins with ends, past its line end: a line end
// inside a quoted field is the field's.
std::size_t lineEnd(std::string_view csv)
{
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        // A doubled quote flips the state twice and so leaves it as it was, which is why no look
        // at the next byte is needed.
        if (csv[i] == '"')
            quoted = !quoted;
        else if (csv[i] == '\n' && !quoted)
            return i + 1;
    }
    return csv.size();
}

} // namespace

std::string CsvWithLeadingColumn(std::string_view header, const std::vector<LeadingColumnPart>& parts)
{
    std::string out;
    for (const LeadingColumnPart& part : parts) {
        // CsvFileStart writes a new mark below; the first part's own would otherwise end up in the
        // middle of the joined header.
        std::string_view rest(part.csv);
        if (rest.starts_with(kByteOrderMark))
            rest.remove_prefix(kByteOrderMark.size());
        const std::size_t headerEnd = lineEnd(rest);
        // True for the first part only, since CsvFileStart leaves at least the byte order mark in
        // out. Without parts the result is empty, with no header at all.
        if (out.empty()) {
            std::string_view partHeader = rest.substr(0, headerEnd);
            if (partHeader.ends_with(kLineEnd))
                partHeader.remove_suffix(kLineEnd.size());
            out = CsvFileStart(std::string(header) + ";" + std::string(partHeader));
        }
        rest.remove_prefix(headerEnd);
        const std::string field = CsvField(text::Cp1250ToUtf8(part.value)) + ";";
        // lineEnd returns at least 1 for text that is not empty, so the loop ends even when the
        // last line has no line end.
        while (!rest.empty()) {
            const std::size_t end = lineEnd(rest);
            out += field;
            out += rest.substr(0, end);
            rest.remove_prefix(end);
        }
    }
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

std::string ResultsCsv(const std::vector<ResultRow>& rows, bool verifiedLinks)
{
    std::string out = CsvFileStart(ResultsCsvHeader(verifiedLinks));
    for (const ResultRow& row : rows) {
        // AppendCsvLine takes views, so the converted strings must live until it returns: these as
        // locals, the ones made inside the longer call as temporaries of that statement.
        const std::string address = text::Cp1250ToUtf8(row.address);
        const std::string status = text::Cp1250ToUtf8(row.status);
        const std::string time = text::Cp1250ToUtf8(row.time);
        const std::string verdict = text::Cp1250ToUtf8(VerdictCellText(row.verdict));
        const std::string link = text::Cp1250ToUtf8(row.link);
        if (!verifiedLinks) {
            AppendCsvLine(out, {address, status, time, verdict, link});
            continue;
        }
        AppendCsvLine(out, {address, status, time, verdict, link,
                            text::Cp1250ToUtf8(EntryLinkOutcomeText(row.entryLink.outcome)),
                            text::Cp1250ToUtf8(row.entryLink.anchorText), text::Cp1250ToUtf8(row.entryLink.href)});
    }
    return out;
}

text::Utf8String ResultsFileName(std::string_view domain, std::chrono::year_month_day date, std::string_view extension)
{
    // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so the
    // replacement byte by byte leaves every letter whole.
    std::string name = text::Cp1250ToUtf8(text::Trim(domain));
    for (char& c : name)
        if (unsafeInFileName(c))
            c = '_';
    // A usual date takes ten characters; even year -32767 with month and day at 255 needs 14 and
    // the terminator, which still fits.
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return text::Utf8String("trawlik-" + (name.empty() ? std::string() : name + "-") + day + "."
                            + std::string(extension));
}

} // namespace core
