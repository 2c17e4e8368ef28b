// The results file takes found links and failure texts from any server and
// goes to a spreadsheet or straight to a terminal. Whatever the bytes, every
// field must read back as one field, start no formula, and hold nothing a
// terminal takes as a control: no C0 control but TAB, CR and LF (those two
// only inside quotes), no DEL, no C1 control, no broken UTF-8.

#include "FuzzCheck.h"

#include "core/ResultsCsv.h"
#include "core/Verdict.h"

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Well-formed UTF-8 as iconv reads it, so that the oracle shares nothing
// with the code under test; the code points, or nothing.
std::optional<std::u32string> codePoints(std::string_view utf8)
{
    static const iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1), FUZZ_SHOW(utf8));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string units(4 * utf8.size() + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* out = units.data();
    std::size_t outLeft = units.size();
    const bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
    if (!ok)
        return std::nullopt;
    std::u32string points;
    for (const char* unit = units.data(); unit < out; unit += 4) {
        char32_t ch = 0;
        for (int k = 3; k >= 0; --k)
            ch = ch << 8 | static_cast<unsigned char>(unit[k]);
        points += ch;
    }
    return points;
}

bool isForbiddenControl(char32_t ch)
{
    return (ch < 0x20 && ch != '\t' && ch != '\r' && ch != '\n') || (ch >= 0x7F && ch <= 0x9F);
}

// One field as written: its text once the quoting is undone, whether it was
// quoted, or nothing when the quoting is broken.
struct ReadField {
    std::string text;
    bool quoted = false;
};

std::optional<ReadField> unquote(std::string_view field)
{
    if (field.empty() || field.front() != '"')
        return ReadField {std::string(field), false};
    if (field.size() < 2 || field.back() != '"')
        return std::nullopt;
    ReadField read {{}, true};
    const std::string_view inner = field.substr(1, field.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '"') {
            if (i + 1 >= inner.size() || inner[i + 1] != '"')
                return std::nullopt;
            ++i;
        }
        read.text += inner[i];
    }
    return read;
}

void checkField(std::string_view input)
{
    const std::string field = core::CsvField(input);
    const std::optional<ReadField> read = unquote(field);
    FUZZ_CHECK(read.has_value(), FUZZ_SHOW(input), FUZZ_SHOW(field));
    const std::string& text = read->text;
    const std::optional<std::u32string> points = codePoints(field);
    FUZZ_CHECK(points.has_value(), FUZZ_SHOW(input), FUZZ_SHOW(field));
    for (const char32_t ch : *points)
        FUZZ_CHECK(!isForbiddenControl(ch), FUZZ_SHOW(input), FUZZ_SHOW(field));
    // Outside quotes nothing that ends a field or a line.
    const bool needsQuotes = text.find_first_of(";\"\r\n") != std::string::npos;
    FUZZ_CHECK(read->quoted == needsQuotes, FUZZ_SHOW(input), FUZZ_SHOW(field));
    // No formula: a field that would start one starts with the apostrophe.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        FUZZ_CHECK(false, FUZZ_SHOW(input), FUZZ_SHOW(field));
    // A replacement takes the place of what it replaces and no more.
    const bool guarded = !text.empty() && text.front() == '\'' && (input.empty() || input.front() != '\'');
    FUZZ_CHECK(text.size() <= input.size() + (guarded ? 1 : 0), FUZZ_SHOW(input), FUZZ_SHOW(field));
    // Text with nothing to replace comes through whole.
    const std::optional<std::u32string> inputPoints = codePoints(input);
    bool plain = inputPoints.has_value();
    if (plain)
        for (const char32_t ch : *inputPoints)
            plain = plain && !isForbiddenControl(ch);
    if (plain)
        FUZZ_CHECK(text == (guarded ? "'" + std::string(input) : std::string(input)), FUZZ_SHOW(input),
                   FUZZ_SHOW(field));
}

// A strict reader of the whole file: records end in CR LF, fields are bare
// or quoted; the number of fields of each record, or nothing.
std::optional<std::vector<std::size_t>> fieldCounts(std::string_view csv)
{
    std::vector<std::size_t> counts;
    std::size_t fields = 1;
    bool inQuotes = false;
    bool fieldStart = true;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < csv.size() && csv[i + 1] == '"')
                    ++i;
                else
                    inQuotes = false;
            }
            continue;
        }
        if (c == '"') {
            if (!fieldStart)
                return std::nullopt;
            inQuotes = true;
        } else if (c == ';') {
            ++fields;
            fieldStart = true;
            continue;
        } else if (c == '\r') {
            if (i + 1 >= csv.size() || csv[i + 1] != '\n')
                return std::nullopt;
            ++i;
            counts.push_back(fields);
            fields = 1;
            fieldStart = true;
            continue;
        } else if (c == '\n') {
            return std::nullopt;
        }
        fieldStart = false;
    }
    if (inQuotes || !fieldStart || fields != 1)
        return std::nullopt;
    return counts;
}

void checkFile(std::string_view cp1250, bool verifiedLinks)
{
    // The row's cells cut from the input, as the table holds them: five, and
    // the entry page's three after them when the run checked those pages
    // (its outcome a failure, the one kind that carries outside text). The
    // verdict is a kind whose words are the program's: the length of its
    // part picks it.
    const std::size_t cellCount = verifiedLinks ? 8 : 5;
    std::vector<std::string> cells;
    const std::size_t part = cp1250.size() / cellCount;
    for (std::size_t k = 0; k < cellCount; ++k)
        cells.emplace_back(cp1250.substr(k * part, k == cellCount - 1 ? std::string_view::npos : part));
    const auto verdict = static_cast<core::Verdict>(cells[3].size() % (core::kLastVerdict + 1));
    core::ResultRow row {cells[0], cells[1], cells[2], verdict, cells[4], {}};
    if (verifiedLinks)
        row.entryLink = {{core::EntryOutcome::PageFailed, 0, cells[5]}, cells[6], cells[7]};
    const std::string csv = core::ResultsCsv({row}, verifiedLinks);
    FUZZ_CHECK(csv.starts_with("\xEF\xBB\xBF"), FUZZ_SHOW(cp1250));
    const std::string_view body = std::string_view(csv).substr(3);
    const auto counts = fieldCounts(body);
    FUZZ_CHECK(counts && *counts == std::vector<std::size_t>({cellCount, cellCount}), FUZZ_SHOW(cp1250),
               FUZZ_SHOW(csv));
    const std::optional<std::u32string> points = codePoints(body);
    FUZZ_CHECK(points.has_value(), FUZZ_SHOW(cp1250), FUZZ_SHOW(csv));
    for (const char32_t ch : *points)
        FUZZ_CHECK(!isForbiddenControl(ch), FUZZ_SHOW(cp1250), FUZZ_SHOW(csv));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkField(bytes);
    checkFile(bytes, false);
    checkFile(bytes, true);
    return 0;
}
