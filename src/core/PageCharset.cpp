/*
 * Turns a fetched page's bytes into UTF-8 in two steps: encodingOf picks an encoding name, and
 * DecodePageToUtf8 decodes by that name. The name comes from a byte order mark, else the
 * Content-Type header, else a <meta> tag that Prescan finds near the start, else a guess from the
 * bytes. Labels from the header and from <meta> both go through EncodingOfLabel, whose table
 * yields the names that the decoding step compares against or hands to iconv. UTF-8, "replacement"
 * and "x-user-defined" are decoded here, the rest by iconv.
 */
#include "PageCharset.h"

#include "core/PageDecoding.h"
#include "text/CodePage.h"
#include "text/Text.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <utility>

namespace core {

namespace {

// One row of kLabels. The first row whose label matches wins, so a label entered twice would keep
// its earlier encoding.
struct Label {
    // Must be lower case, since EncodingOfLabel lowers its input and then compares exactly.
    std::string_view label;
    // Either a name for iconv_open or one that DecodePageToUtf8 handles itself; a new special name
    // needs a branch there, or it ends up at iconv.
    std::string_view encoding;
};

// The Encoding standard's labels, each with the name iconv knows its
// encoding by. Where the standard's encoding is a superset of an older one
// (windows-1252 for latin1, windows-31j for Shift_JIS), iconv's name is the
// superset's.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    {"866", "IBM866"},
    {"cp866", "IBM866"},
    {"csibm866", "IBM866"},
    {"ibm866", "IBM866"},
    {"csisolatin2", "ISO-8859-2"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso88592", "ISO-8859-2"},
    {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"},
    {"l2", "ISO-8859-2"},
    {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso88593", "ISO-8859-3"},
    {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"},
    {"l3", "ISO-8859-3"},
    {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso88594", "ISO-8859-4"},
    {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"},
    {"l4", "ISO-8859-4"},
    {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"cyrillic", "ISO-8859-5"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"},
    {"asmo-708", "ISO-8859-6"},
    {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"},
    {"csisolatinarabic", "ISO-8859-6"},
    {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"},
    {"ecma-118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-ir-126", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso88597", "ISO-8859-7"},
    {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"},
    {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"},
    {"csisolatinhebrew", "ISO-8859-8"},
    {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso88598", "ISO-8859-8"},
    {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"},
    {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"logical", "ISO-8859-8"},
    {"csisolatin6", "ISO-8859-10"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso885910", "ISO-8859-10"},
    {"l6", "ISO-8859-10"},
    {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"},
    {"iso_8859-15", "ISO-8859-15"},
    {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"csmacintosh", "MACINTOSH"},
    {"mac", "MACINTOSH"},
    {"macintosh", "MACINTOSH"},
    {"x-mac-roman", "MACINTOSH"},
    {"dos-874", "CP874"},
    {"iso-8859-11", "CP874"},
    {"iso8859-11", "CP874"},
    {"iso885911", "CP874"},
    {"tis-620", "CP874"},
    {"windows-874", "CP874"},
    {"cp1250", "CP1250"},
    {"windows-1250", "CP1250"},
    {"x-cp1250", "CP1250"},
    {"cp1251", "CP1251"},
    {"windows-1251", "CP1251"},
    {"x-cp1251", "CP1251"},
    {"ansi_x3.4-1968", "CP1252"},
    {"ascii", "CP1252"},
    {"cp1252", "CP1252"},
    {"cp819", "CP1252"},
    {"csisolatin1", "CP1252"},
    {"ibm819", "CP1252"},
    {"iso-8859-1", "CP1252"},
    {"iso-ir-100", "CP1252"},
    {"iso8859-1", "CP1252"},
    {"iso88591", "CP1252"},
    {"iso_8859-1", "CP1252"},
    {"iso_8859-1:1987", "CP1252"},
    {"l1", "CP1252"},
    {"latin1", "CP1252"},
    {"us-ascii", "CP1252"},
    {"windows-1252", "CP1252"},
    {"x-cp1252", "CP1252"},
    {"cp1253", "CP1253"},
    {"windows-1253", "CP1253"},
    {"x-cp1253", "CP1253"},
    {"cp1254", "CP1254"},
    {"csisolatin5", "CP1254"},
    {"iso-8859-9", "CP1254"},
    {"iso-ir-148", "CP1254"},
    {"iso8859-9", "CP1254"},
    {"iso88599", "CP1254"},
    {"iso_8859-9", "CP1254"},
    {"iso_8859-9:1989", "CP1254"},
    {"l5", "CP1254"},
    {"latin5", "CP1254"},
    {"windows-1254", "CP1254"},
    {"x-cp1254", "CP1254"},
    {"cp1255", "CP1255"},
    {"windows-1255", "CP1255"},
    {"x-cp1255", "CP1255"},
    {"cp1256", "CP1256"},
    {"windows-1256", "CP1256"},
    {"x-cp1256", "CP1256"},
    {"cp1257", "CP1257"},
    {"windows-1257", "CP1257"},
    {"x-cp1257", "CP1257"},
    {"cp1258", "CP1258"},
    {"windows-1258", "CP1258"},
    {"x-cp1258", "CP1258"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"x-mac-ukrainian", "MAC-CYRILLIC"},
    {"chinese", "GB18030"},
    {"csgb2312", "GB18030"},
    {"csiso58gb231280", "GB18030"},
    {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"},
    {"gb_2312-80", "GB18030"},
    {"gbk", "GB18030"},
    {"iso-ir-58", "GB18030"},
    {"x-gbk", "GB18030"},
    {"gb18030", "GB18030"},
    {"big5", "BIG5-HKSCS"},
    {"big5-hkscs", "BIG5-HKSCS"},
    {"cn-big5", "BIG5-HKSCS"},
    {"csbig5", "BIG5-HKSCS"},
    {"x-x-big5", "BIG5-HKSCS"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"euc-jp", "EUC-JP"},
    {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "CP932"},
    {"ms932", "CP932"},
    {"ms_kanji", "CP932"},
    {"shift-jis", "CP932"},
    {"shift_jis", "CP932"},
    {"sjis", "CP932"},
    {"windows-31j", "CP932"},
    {"x-sjis", "CP932"},
    {"cseuckr", "CP949"},
    {"csksc56011987", "CP949"},
    {"euc-kr", "CP949"},
    {"iso-ir-149", "CP949"},
    {"korean", "CP949"},
    {"ks_c_5601-1987", "CP949"},
    {"ks_c_5601-1989", "CP949"},
    {"ksc5601", "CP949"},
    {"ksc_5601", "CP949"},
    {"windows-949", "CP949"},
    {"csiso2022kr", "replacement"},
    {"hz-gb-2312", "replacement"},
    {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-kr", "replacement"},
    {"replacement", "replacement"},
    {"unicodefffe", "UTF-16BE"},
    {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"},
    {"utf-16", "UTF-16LE"},
    {"utf-16le", "UTF-16LE"},
    {"x-user-defined", "x-user-defined"},
};

// Compares with the exact spellings used in kLabels, so it takes a result of EncodingOfLabel, not
// a raw label.
bool isUtf16(std::string_view encoding) { return encoding == "UTF-16LE" || encoding == "UTF-16BE"; }

// The five characters HTML counts as white space. Unlike isspace, it leaves out the vertical tab
// and doesn't depend on the locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// ---------------------------------------------------------------- prescan

// The charset that a <meta content="text/html; charset=..."> names.
std::string_view charsetInContent(std::string_view content)
{
    // The search is case-sensitive and relies on attribute() having lowered the value. In
    // "text/html; charset=iso-8859-2; x" the word is found at 11, the '=' stands at 18, and the
    // result runs from 19 up to the semicolon at 29.
    for (std::size_t at = content.find("charset"); at != std::string_view::npos; at = content.find("charset", at + 1)) {
        std::size_t i = at + 7;
        while (i < content.size() && isBlank(content[i]))
            ++i;
        // The word without an '=' after it names nothing, so the search goes on: "charset
        // charset=utf-8" still gives utf-8 from the second one.
        if (i >= content.size() || content[i] != '=')
            continue;
        ++i;
        while (i < content.size() && isBlank(content[i]))
            ++i;
        if (i < content.size() && (content[i] == '"' || content[i] == '\'')) {
            const std::size_t end = content.find(content[i], i + 1);
            // A quote that is never closed gives an empty result, which meta() treats as no
            // charset at all.
            return end == std::string_view::npos ? std::string_view() : content.substr(i + 1, end - i - 1);
        }
        std::size_t end = i;
        while (end < content.size() && !isBlank(content[end]) && content[end] != ';')
            ++end;
        return content.substr(i, end - i);
    }
    return {};
}

// The standard's prescan of the first bytes, one attribute at a time.
class Prescan {
public:
    // Keeps a view, not a copy: the bytes must outlive this object.
    explicit Prescan(std::string_view start) : m_in(start) { }

    // Walks the markup until a <meta> yields a known encoding, and returns empty if none does. The
    // result points to a literal or into kLabels, never into the page, so it stays valid after the
    // Prescan is gone. Each round moves m_pos forward, which is what ends the loop.
    std::string_view encoding()
    {
        while (m_pos < m_in.size()) {
            // Tested before the general "<!" case below, which would end a comment at its first
            // '>' and then read a commented-out <meta> as a real one.
            if (m_in.compare(m_pos, 4, "<!--") == 0) {
                // Starting at +2 lets the opening dashes also serve as the closing ones: "<!-->"
                // is a whole comment, and m_pos goes from 0 to 5.
                const std::size_t end = m_in.find("-->", m_pos + 2);
                m_pos = end == std::string_view::npos ? m_in.size() : end + 3;
            } else if (startsMeta()) {
                // Steps over "<meta" and the blank or slash after it, to where the attributes
                // begin.
                m_pos += 6;
                // A <meta> without a usable charset, or with an unknown label, doesn't stop the
                // scan; a later one may still decide.
                if (const std::string_view found = meta(); !found.empty())
                    return found;
            } else if (m_in[m_pos] == '<' && m_pos + 1 < m_in.size() && startsTagName(m_pos + 1)) {
                skipTag();
            } else if (m_in[m_pos] == '<' && m_pos + 1 < m_in.size()
                       && (m_in[m_pos + 1] == '!' || m_in[m_pos + 1] == '/' || m_in[m_pos + 1] == '?')) {
                const std::size_t end = m_in.find('>', m_pos);
                m_pos = end == std::string_view::npos ? m_in.size() : end + 1;
            } else {
                ++m_pos;
            }
        }
        return {};
    }

private:
    // The sixth character has to be a blank or a slash, so "<metadata" doesn't match. A bare
    // "<meta>" doesn't either and is skipped as an ordinary tag, having no attributes to read.
    bool startsMeta() const
    {
        if (m_pos + 6 > m_in.size())
            return false;
        for (std::size_t i = 0; i < 5; ++i)
            if (text::AsciiLower(m_in[m_pos + i]) != "<meta"[i])
                return false;
        return isBlank(m_in[m_pos + 5]) || m_in[m_pos + 5] == '/';
    }

    // True for a start or an end tag's name. The caller makes sure that at lies within the input.
    bool startsTagName(std::size_t at) const
    {
        const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        return alpha(m_in[at]) || (m_in[at] == '/' && at + 1 < m_in.size() && alpha(m_in[at + 1]));
    }

    // Reads the attributes instead of looking for the next '>', because a quoted value may hold
    // one: in <a title="> <meta charset=x>"> the inner text must not pass for a tag. The closing
    // '>' is left for encoding() to step over.
    void skipTag()
    {
        while (m_pos < m_in.size() && !isBlank(m_in[m_pos]) && m_in[m_pos] != '>')
            ++m_pos;
        while (attribute()) { }
    }

    // Collects the attributes first and judges them afterwards, since http-equiv may come after
    // content. Of attributes repeated in one tag the first counts.
    std::string_view meta()
    {
        bool gotPragma = false;
        int needPragma = -1; // unknown, no, yes
        // A copy, because charsetInContent returns a view into m_value, which the next attribute()
        // call overwrites.
        std::string charset;
        bool seenHttpEquiv = false;
        bool seenContent = false;
        bool seenCharset = false;
        while (attribute()) {
            if (m_name == "http-equiv" && !seenHttpEquiv) {
                seenHttpEquiv = true;
                gotPragma = m_value == "content-type";
            } else if (m_name == "content" && !seenContent) {
                seenContent = true;
                // A charset attribute takes precedence in either order: if it came first with a
                // value, content is not searched, and if it comes later, it replaces what content
                // gave.
                if (charset.empty()) {
                    charset = charsetInContent(m_value);
                    needPragma = charset.empty() ? needPragma : 1;
                }
            } else if (m_name == "charset" && !seenCharset) {
                seenCharset = true;
                charset = m_value;
                needPragma = 0;
            }
        }
        // A charset found in content counts only along with http-equiv="content-type"; one from a
        // charset attribute needs no such company.
        if (needPragma < 0 || (needPragma == 1 && !gotPragma))
            return {};
        const std::string_view encoding = EncodingOfLabel(charset);
        // The tag was just read as single ASCII bytes, which a UTF-16 page would not have allowed,
        // so the claim can't be true and UTF-8 is taken instead.
        if (isUtf16(encoding))
            return "UTF-8";
        return encoding == "x-user-defined" ? "CP1252" : encoding;
    }

    // The next attribute into m_name and m_value, lower case; false at the
    // tag's end.
    bool attribute()
    {
        while (m_pos < m_in.size() && (isBlank(m_in[m_pos]) || m_in[m_pos] == '/'))
            ++m_pos;
        // The '>' is not consumed, so further calls at the same tag's end keep returning false.
        if (m_pos >= m_in.size() || m_in[m_pos] == '>')
            return false;
        m_name.clear();
        m_value.clear();
        for (; m_pos < m_in.size(); ++m_pos) {
            const char c = m_in[m_pos];
            // An '=' in first place belongs to the name. This way at least one character is
            // consumed per attribute, and the loops that call this method come to an end.
            if ((c == '=' && !m_name.empty()) || isBlank(c) || c == '/' || c == '>')
                break;
            m_name += text::AsciiLower(c);
        }
        while (m_pos < m_in.size() && isBlank(m_in[m_pos]))
            ++m_pos;
        // An attribute without a value still returns true, with m_value empty.
        if (m_pos >= m_in.size() || m_in[m_pos] != '=')
            return true;
        ++m_pos;
        while (m_pos < m_in.size() && isBlank(m_in[m_pos]))
            ++m_pos;
        if (m_pos < m_in.size() && (m_in[m_pos] == '"' || m_in[m_pos] == '\'')) {
            const char quote = m_in[m_pos++];
            for (; m_pos < m_in.size() && m_in[m_pos] != quote; ++m_pos)
                m_value += text::AsciiLower(m_in[m_pos]);
            // Steps over the closing quote. If the input ended before it, m_pos is now one past
            // the size, so tests of the position must use < or >=, not equality.
            ++m_pos;
            return true;
        }
        // A slash doesn't end an unquoted value, so content=text/html is read whole.
        for (; m_pos < m_in.size() && !isBlank(m_in[m_pos]) && m_in[m_pos] != '>'; ++m_pos)
            m_value += text::AsciiLower(m_in[m_pos]);
        return true;
    }

    std::string_view m_in;
    std::size_t m_pos = 0;
    std::string m_name;
    std::string m_value;
};

// ---------------------------------------------------------------- decoding

std::string_view encodingOf(std::string_view body, std::string_view contentType, std::size_t& bomLength)
{
    // Set on every path, so the caller may strip that many bytes whichever source gave the name.
    bomLength = 0;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        bomLength = 3;
        return "UTF-8";
    }
    // A mark outranks the header and the <meta>, as in browsers. FE FF means the high byte comes
    // first.
    if (body.substr(0, 2) == "\xFE\xFF" || body.substr(0, 2) == "\xFF\xFE") {
        bomLength = 2;
        return body[0] == '\xFE' ? "UTF-16BE" : "UTF-16LE";
    }
    // An absent or unknown charset gives an empty name here and leaves the choice to the page
    // itself.
    if (const std::string_view named = EncodingOfLabel(CharsetOfContentType(contentType)); !named.empty())
        return named;
    constexpr std::size_t kPrescanned = 1024;
    Prescan prescan(body.substr(0, kPrescanned));
    if (const std::string_view named = prescan.encoding(); !named.empty())
        return named;
    // Text in a single-byte encoding with letters past ASCII rarely happens to be valid UTF-8, so
    // validity is good evidence. Plain ASCII passes too and reads the same in both.
    return text::IsValidUtf8(body) ? "UTF-8" : "CP1250";
}

// Copies whole characters and puts U+FFFD for one byte at a time where none can be decoded, so
// reading resumes at the very next byte. Each replacement takes three bytes, so out can outgrow
// the input.
void appendMalformedAsReplacement(std::string& out, std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size();) {
        const text::Utf8Character character = text::DecodeUtf8At(utf8, i);
        if (character.length > 0) {
            out.append(utf8.substr(i, static_cast<std::size_t>(character.length)));
            i += static_cast<std::size_t>(character.length);
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
}

// Through iconv, a malformed byte as U+FFFD and the decoding going on after
// it, as the standard's decoders do.
void decodeWithIconv(std::string_view body, std::string_view encoding, std::string& out)
{
    const iconv_t cd = iconv_open("UTF-8", std::string(encoding).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Reached when this iconv doesn't know the encoding. There is no descriptor to close yet.
        out = text::Cp1250ToUtf8(body);
        return;
    }
    constexpr std::size_t kChunk = std::size_t {64} * 1024;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    // An estimate, not a limit; append grows the string if the text needs more.
    out.reserve(body.size() + body.size() / 2);
    // iconv's parameter is declared without const, though it doesn't write to the input.
    char* in = const_cast<char*>(body.data());
    std::size_t inLeft = body.size();
    for (bool flushed = false; !flushed;) {
        char* outPtr = buffer.get();
        std::size_t outLeft = kChunk;
        // iconv advances in and inLeft itself, so the next round continues where this one stopped.
        // Once the input is used up, the null input asks for anything still held back, such as a
        // CP1258 letter waiting for a possible combining mark.
        const std::size_t rc
            = inLeft > 0 ? iconv(cd, &in, &inLeft, &outPtr, &outLeft) : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        // Saved before the append, whose allocation may change errno.
        const int error = errno;
        out.append(buffer.get(), static_cast<std::size_t>(outPtr - buffer.get()));
        if (rc != static_cast<std::size_t>(-1)) {
            flushed = inLeft == 0 && outPtr == buffer.get();
            continue;
        }
        // EILSEQ is an invalid sequence, EINVAL one cut off by the end of the input. In both cases
        // in points at its first byte, and only that byte is dropped: an EUC-JP page ending in a
        // lone A4 ends in one U+FFFD.
        if (error == EILSEQ || error == EINVAL) {
            out += "\xEF\xBF\xBD";
            ++in;
            // E2BIG, by contrast, only means that the buffer is full: it has been emptied above,
            // and the loop goes on.
            --inLeft;
        } else if (error != E2BIG) {
            break;
        }
    }
    iconv_close(cd);
}

} // namespace

// Ignores case and surrounding blanks, and returns empty for an unknown label. The result points
// to a literal in kLabels and so outlives the argument.
std::string_view EncodingOfLabel(std::string_view label)
{
    label = text::Trim(label);
    // The longest label in the table, cseucpkdfmtjapanese, has 19 characters. A new one longer
    // than 20 would never match unless this grows too.
    constexpr std::size_t kLongestLabel = 20;
    if (label.empty() || label.size() > kLongestLabel)
        return {};
    const std::string lowered = text::AsciiLower(label);
    for (const Label& known : kLabels)
        if (known.label == lowered)
            return known.encoding;
    return {};
}

// False means that body is already valid UTF-8 without a mark: out is then empty and the caller
// goes on with body itself. True means that out holds the decoded page, which may be empty.
bool DecodePageToUtf8(std::string_view body, std::string_view contentType, std::string& out)
{
    out.clear();
    std::size_t bomLength = 0;
    const std::string_view encoding = encodingOf(body, contentType, bomLength);
    // Otherwise the mark would be decoded as a character, U+FEFF, at the start of the text.
    body.remove_prefix(bomLength);
    if (encoding == "UTF-8") {
        // The name may come from a header or a tag that is wrong about the bytes, so they are
        // checked here. After a mark even valid text is copied, as it no longer equals what the
        // caller passed.
        if (bomLength == 0 && text::IsValidUtf8(body))
            return false;
        out.reserve(body.size());
        appendMalformedAsReplacement(out, body);
    } else if (encoding == "replacement") {
        // The standard reads these as one replacement character: whatever
        // they hold, no browser shows it.
        out = body.empty() ? "" : "\xEF\xBF\xBD";
    } else if (encoding == "x-user-defined") {
        // The bytes past ASCII stand for U+F780 to U+F7FF.
        for (const char c : body) {
            // Plain char may be signed, and a byte past ASCII would then be negative and pass the
            // test below. For 0xC5 the sum gives EF 9F 85, which is U+F7C5.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80)
                out += c;
            else
                out += {'\xEF', static_cast<char>(0x80 | (0x1C | (byte >> 6))),
                        static_cast<char>(0x80 | (byte & 0x3F))};
        }
    } else {
        decodeWithIconv(body, encoding, out);
    }
    return true;
}

} // namespace core
