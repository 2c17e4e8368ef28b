/*
 * Walks a UTF-8 page once from front to back and hands its start tags, end tags and text to a
 * sink, decoding character references on the way. In markup it passes on the text before the next
 * '<' and then reads the one construct that begins there; in a text mode it jumps to where that
 * text ends. The sink's answer to a start tag sets the mode for what follows, so the sink has to
 * be told of each tag before reading goes on. The tag, name, value and text buffers are reused, so
 * what the sink is given holds only during the call.
 */
#include "HtmlTokenizer.h"

#include "text/CodePage.h"
#include "text/Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace core {

namespace {

// ---------------------------------------------------------------- references

struct NamedReference {
    std::string_view name;
    std::string_view value;
};

// findNamedReference searches this by halves, so the entries must be sorted by name in byte order.
// Names are without the '&', and those that need a ';' include it.
constexpr NamedReference kNamedReferences[] = {
#include "NamedReferences.inc"
};

// The longest name in the table, its ';' included.
constexpr std::size_t kLongestReferenceName = 32;

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
bool isHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// What a numeric reference stands for, as the standard maps it: the C1
// range as Windows-1252 has it, nothing that is no character.
char32_t numericReferenceValue(std::uint32_t value)
{
    // Indexed by value minus 0x80: &#128; takes slot 0 and becomes U+20AC. Five slots, such as
    // 0x81, hold their own number.
    static constexpr std::array<char32_t, 32> kC1
        = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
           0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    // Surrogates have no UTF-8 form, and a number clamped to 0x110000 while it was read ends up
    // here too.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F)
        return kC1[value - 0x80];
    return static_cast<char32_t>(value);
}

// The length of the reference at text[at] (an '&') after appending what it
// stands for; 0, appending nothing, when it is none.
std::size_t decodeNumericReference(std::string& out, std::string_view text, std::size_t at)
{
    // Past "&#", which decodeReference has already seen; i may now be the text's end, so each read
    // below checks first.
    std::size_t i = at + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    i += hex ? 1 : 0;
    const std::size_t digits = i;
    // Never more than 0x110000, so the next step reaches at most 0x110000 * 16 + 15 = 0x110000F
    // and cannot wrap around in 32 bits.
    std::uint32_t value = 0;
    for (; i < text.size() && (hex ? isHexDigit(text[i]) : isAsciiDigit(text[i])); ++i) {
        const char c = text::AsciiLower(text[i]);
        const std::uint32_t digit
            = isAsciiDigit(c) ? static_cast<std::uint32_t>(c - '0') : static_cast<std::uint32_t>(c - 'a' + 10);
        // Past the last character every value reads the same.
        value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    // "&#" or "&#x" without a digit is no reference; the 0 makes the caller write the '&' as it
    // stands.
    if (i == digits)
        return 0;
    // The ';' is optional, but belongs to the reference when it is there.
    if (i < text.size() && text[i] == ';')
        ++i;
    text::AppendUtf8(out, numericReferenceValue(value));
    return i - at;
}

const NamedReference* findNamedReference(std::string_view name)
{
    // The first entry not less than the name, so it still has to be compared for equality. Case
    // counts.
    const auto* const found = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), name,
                                               [](const NamedReference& r, std::string_view n) { return r.name < n; });
    return found != std::end(kNamedReferences) && found->name == name ? found : nullptr;
}

// Tries the longest candidate first and shortens it by one byte at a time. If the table has "not"
// but nothing longer that fits, "&notit;" appends the value of "not" and returns 4, and "it;"
// stays text.
std::size_t decodeNamedReference(std::string& out, std::string_view text, std::size_t at, bool inAttribute)
{
    // The limit on the scan keeps the work for one '&' bounded, however long the run of letters
    // after it.
    std::size_t end = at + 1;
    while (end < text.size() && end - at - 1 < kLongestReferenceName && isAsciiAlnum(text[end]))
        ++end;
    if (end < text.size() && text[end] == ';')
        ++end;
    // The longest name in the table that the text starts with.
    for (std::size_t length = end - at - 1; length > 0; --length) {
        const NamedReference* reference = findNamedReference(text.substr(at + 1, length));
        if (reference == nullptr)
            continue;
        const std::size_t after = at + 1 + length;
        // Keeps query strings whole: in href="?a=1&copy=2" the match "copy" has no ';' and is
        // followed by '=', so the '&' stays. Shorter names are not tried after that.
        if (inAttribute && reference->name.back() != ';' && after < text.size()
            && (text[after] == '=' || isAsciiAlnum(text[after])))
            return 0;
        out += reference->value;
        return 1 + length;
    }
    return 0;
}

// Returns how many bytes the reference takes, its '&' included, or 0 with out untouched.
std::size_t decodeReference(std::string& out, std::string_view text, std::size_t at, bool inAttribute)
{
    if (at + 1 >= text.size())
        return 0;
    if (text[at + 1] == '#')
        return decodeNumericReference(out, text, at);
    if (isAsciiAlnum(text[at + 1]))
        return decodeNamedReference(out, text, at, inAttribute);
    return 0;
}

// ---------------------------------------------------------------- the tokenizer

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view word)
{
    // The min keeps the unsigned subtraction from wrapping when at lies past the end.
    if (text.size() - std::min(at, text.size()) < word.size())
        return false;
    // Only the text is lowered, so word must already be lower case.
    for (std::size_t i = 0; i < word.size(); ++i)
        if (text::AsciiLower(text[at + i]) != word[i])
            return false;
    return true;
}

// A tag name (lower case) at text[at] that ends there as a tag name ends.
bool tagNameAt(std::string_view text, std::size_t at, std::string_view name)
{
    // A name that runs into the page's end has nothing to finish it and does not count.
    if (!startsWithIgnoringCase(text, at, name) || at + name.size() >= text.size())
        return false;
    // Without this look at the next byte, "</titles>" would end a title.
    const char next = text[at + name.size()];
    return isBlank(next) || next == '/' || next == '>';
}

bool endTagAt(std::string_view text, std::size_t at, std::string_view name)
{
    return at + 1 < text.size() && text[at] == '<' && text[at + 1] == '/' && tagNameAt(text, at + 2, name);
}

// Reads one page. The page and the sink are held by view and reference, so both must outlive
// run(). The reading methods pass control through m_pos: each leaves it just past what it
// consumed.
class Tokenizer {
public:
    Tokenizer(std::string_view page, HtmlTokenSink& sink) : m_in(page), m_sink(sink) { }

    // Every turn moves m_pos forward or to the end, which is what makes the loop finish: data()
    // takes at least a '<', and skipTo() at least an end tag.
    void run()
    {
        while (m_pos < m_in.size()) {
            switch (m_mode) {
            case HtmlTextMode::Markup:
                data();
                break;
            case HtmlTextMode::EscapableText:
            case HtmlTextMode::RawText:
                skipTo(rawTextEnd());
                break;
            case HtmlTextMode::ScriptText:
                skipTo(scriptTextEnd());
                break;
            case HtmlTextMode::PlainText:
                m_pos = m_in.size();
                break;
            }
        }
    }

private:
    // ------------------------------------------------------------ text

    void data()
    {
        // run() calls this only with bytes left, so the search never starts at the page's end.
        const void* found = std::memchr(m_in.data() + m_pos, '<', m_in.size() - m_pos);
        const std::size_t lt
            = found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - m_in.data()) : m_in.size();
        text(m_in.substr(m_pos, lt - m_pos));
        m_pos = lt;
        if (m_pos < m_in.size())
            tagOpen();
    }

    // One stretch of text may reach the sink in several calls, and the sink is asked again before
    // each piece, as it may have had enough after the last.
    void text(std::string_view raw)
    {
        if (raw.empty() || !m_sink.WantsText())
            return;
        // In pieces, so that a page of text never becomes one more copy.
        constexpr std::size_t kPiece = 4096;
        for (std::size_t start = 0; start < raw.size() && m_sink.WantsText();) {
            std::size_t end = std::min(raw.size(), start + kPiece);
            // A reference is not split: it is at most a name's length.
            const std::size_t amp = raw.rfind('&', end);
            // An '&' close before the cut moves the cut back to itself. With start 0 and '&' at
            // 4090, 4096 - 4090 = 6, so this piece ends at 4090 and the next begins with the whole
            // reference.
            if (end < raw.size() && amp != std::string_view::npos && amp >= start && end - amp <= kLongestReferenceName)
                end = amp > start ? amp : end;
            m_text.clear();
            AppendDecodedReferences(m_text, raw.substr(start, end - start), false);
            m_sink.Text(m_text);
            start = end;
        }
    }

    // The mode goes back to Markup before the end tag is read, because emit() sets it for start
    // tags only; otherwise what follows the element would be skipped as its text.
    void skipTo(std::size_t endTag)
    {
        m_pos = endTag;
        m_mode = HtmlTextMode::Markup;
        if (m_pos < m_in.size())
            tagOpen();
    }

    // Where the text of an RCDATA or RAWTEXT element ends: its own end tag.
    std::size_t rawTextEnd() const
    {
        // Other end tags are part of the text: "</b>" inside a style is stepped over. Without its
        // own end tag the element takes the rest of the page.
        for (std::size_t at = m_in.find("</", m_pos); at != std::string_view::npos; at = m_in.find("</", at + 1))
            if (endTagAt(m_in, at, m_lastStartTag))
                return at;
        return m_in.size();
    }

    // A script's text ends at </script, except where "<!--" began an escape
    // in which "<script" opened a nested one.
    std::size_t scriptTextEnd() const
    {
        // In "<!-- <script> </script> --> </script>" the state goes to Escaped, then
        // DoubleEscaped; the first end tag only brings it back to Escaped, "-->" to Plain, and the
        // last end tag ends the script.
        enum class State { Plain, Escaped, DoubleEscaped } state = State::Plain;
        for (std::size_t i = m_pos; i < m_in.size(); ++i) {
            const char c = m_in[i];
            const bool commentEnd = c == '-' && m_in.compare(i, 3, "-->") == 0;
            if (c != '<' && !commentEnd)
                continue;
            if (commentEnd && state != State::Plain) {
                state = State::Plain;
                // With the loop's own step this passes all three bytes of "-->".
                i += 2;
            } else if (state != State::DoubleEscaped && endTagAt(m_in, i, "script")) {
                // A script's end tag ends it in the Escaped state too; only a nested script holds
                // it off.
                return i;
            } else if (state == State::Plain && m_in.compare(i, 4, "<!--") == 0) {
                state = State::Escaped;
                // The dashes may end the escape at once, as in "<!-->".
                i += 1;
            } else if (state == State::Escaped && tagNameAt(m_in, i + 1, "script")) {
                state = State::DoubleEscaped;
            } else if (state == State::DoubleEscaped && endTagAt(m_in, i, "script")) {
                state = State::Escaped;
            }
        }
        return m_in.size();
    }

    // ------------------------------------------------------------ markup

    void tagOpen()
    {
        // m_pos is at a '<' here, and every branch has to leave it further on.
        const std::size_t next = m_pos + 1;
        const char c = next < m_in.size() ? m_in[next] : '\0';
        if (next < m_in.size() && c == '!') {
            markupDeclaration(next + 1);
        } else if (c == '/' && next < m_in.size()) {
            endTagOpen(next + 1);
        } else if (isAsciiAlpha(c)) {
            m_pos = next;
            tag(false);
        } else if (c == '?' && next < m_in.size()) {
            bogusComment(next);
        } else {
            // A '<' that opens nothing is text, handed over by itself: "a < b" arrives as "a ",
            // "<" and " b".
            text("<");
            m_pos = next;
        }
    }

    void markupDeclaration(std::size_t at)
    {
        // at is never more than the page's size, which compare accepts; a larger position would
        // throw.
        if (m_in.compare(at, 2, "--") == 0) {
            comment(at + 2);
        } else if (m_in.compare(at, 7, "[CDATA[") == 0 && m_sink.InForeignContent()) {
            // An unclosed section runs to the page's end.
            const std::size_t end = m_in.find("]]>", at + 7);
            text(m_in.substr(at + 7, (end == std::string_view::npos ? m_in.size() : end) - at - 7));
            m_pos = end == std::string_view::npos ? m_in.size() : end + 3;
        } else {
            // A doctype ends at its first '>' as a bogus comment does.
            bogusComment(at);
        }
    }

    void bogusComment(std::size_t at)
    {
        // Quotes mean nothing here: the first '>' ends it even inside a quoted string. With no '>'
        // the rest of the page is dropped.
        const std::size_t end = m_in.find('>', at);
        m_pos = end == std::string_view::npos ? m_in.size() : end + 1;
    }

    // at: just past "<!--". "<!-->" and "<!--->" end at once; otherwise the
    // first "-->" or "--!>" ends it, a run of dashes before '>' included.
    void comment(std::size_t at)
    {
        if (m_in.compare(at, 1, ">") == 0 || m_in.compare(at, 2, "->") == 0) {
            m_pos = at + (m_in[at] == '>' ? 1 : 2);
            return;
        }
        // In "a--->" the pair is found at 1, the run of dashes is followed to 4, and the '>' there
        // ends the comment.
        for (std::size_t dashes = m_in.find("--", at); dashes != std::string_view::npos;
             dashes = m_in.find("--", dashes)) {
            std::size_t after = dashes + 2;
            while (after < m_in.size() && m_in[after] == '-')
                ++after;
            if (after < m_in.size() && m_in[after] == '>') {
                m_pos = after + 1;
                return;
            }
            if (m_in.compare(after, 2, "!>") == 0) {
                m_pos = after + 2;
                return;
            }
            // The search goes on after the whole run, so a long line of dashes is not read again
            // from each of its dashes.
            dashes = after;
        }
        m_pos = m_in.size();
    }

    void endTagOpen(std::size_t at)
    {
        // "</" at the very end of the page is text, "</>" yields nothing at all, and "</3>" is
        // passed over as a comment.
        if (at >= m_in.size()) {
            text("</");
            m_pos = at;
        } else if (isAsciiAlpha(m_in[at])) {
            m_pos = at;
            tag(true);
        } else if (m_in[at] == '>') {
            m_pos = at + 1;
        } else {
            bogusComment(at);
        }
    }

    // ------------------------------------------------------------ tags

    void tag(bool endTag)
    {
        m_tag.name.clear();
        // The count is reset but the slots stay, so their strings keep their memory for this tag.
        m_tag.attributeCount = 0;
        m_tag.selfClosing = false;
        readName(m_tag.name, false);
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (isBlank(c)) {
                ++m_pos;
            } else if (c == '>') {
                ++m_pos;
                emit(endTag);
                return;
            } else if (c == '/') {
                ++m_pos;
                // True only when '>' follows at once: "<br/>" closes itself, "<br/ >" does not.
                m_tag.selfClosing = m_pos < m_in.size() && m_in[m_pos] == '>';
            } else {
                // Always consumes a byte, since c is none of those that stop a name at its start,
                // so the loop cannot stall.
                attribute();
            }
        }
        // A tag that the page's end cuts is no tag.
    }

    // A tag or attribute name: lower case, NUL as U+FFFD, at most
    // kLongestTagName bytes kept. An attribute's name may begin with '='.
    void readName(std::string& name, bool attributeName)
    {
        const std::size_t start = m_pos;
        for (; m_pos < m_in.size(); ++m_pos) {
            const char c = m_in[m_pos];
            if (isBlank(c) || c == '/' || c == '>' || (attributeName && c == '=' && m_pos > start))
                break;
            // What is over the limit is still read, so that m_pos gets to the name's real end and
            // the leftover is not taken for another attribute.
            if (name.size() >= kLongestTagName)
                continue;
            if (c == '\0')
                name += "\xEF\xBF\xBD";
            else
                name += text::AsciiLower(c);
        }
    }

    void attribute()
    {
        m_name.clear();
        readName(m_name, true);
        while (m_pos < m_in.size() && isBlank(m_in[m_pos]))
            ++m_pos;
        // Leaves an attribute without '=' with an empty value, and clears the old text that the
        // swap in keep() put here.
        m_value.clear();
        if (m_pos < m_in.size() && m_in[m_pos] == '=') {
            ++m_pos;
            while (m_pos < m_in.size() && isBlank(m_in[m_pos]))
                ++m_pos;
            value();
        }
        keep();
    }

    void value()
    {
        if (m_pos >= m_in.size())
            return;
        std::size_t start = m_pos;
        std::size_t end = 0;
        if (m_in[m_pos] == '"' || m_in[m_pos] == '\'') {
            start = m_pos + 1;
            end = m_in.find(m_in[m_pos], start);
            // An unclosed quote takes the rest of the page, so tag() finds no '>' and the tag is
            // never handed over.
            if (end == std::string_view::npos) {
                m_pos = m_in.size();
                return;
            }
            m_pos = end + 1;
        } else {
            end = start;
            // A '/' belongs to an unquoted value: "<a href=x/>" has the value "x/" and is not
            // self-closing.
            while (end < m_in.size() && !isBlank(m_in[end]) && m_in[end] != '>')
                ++end;
            m_pos = end;
        }
        // m_pos is already past the value, so one that will not be kept costs no decoding.
        if (!keeping())
            return;
        // The limit is applied to the raw bytes, before decoding.
        AppendDecodedReferences(m_value, m_in.substr(start, std::min(end - start, kLongestAttributeValue)), true);
        if (m_value.find('\0') != std::string::npos) {
            std::string withoutNul;
            for (const char c : m_value)
                withoutNul += c == '\0' ? std::string_view("\xEF\xBF\xBD") : std::string_view(&c, 1);
            m_value.swap(withoutNul);
        }
    }

    bool keeping() const
    {
        static constexpr std::array<std::string_view, 12> kAlwaysKept
            = {"href", "rel",     "name",       "content", "hidden", "style",
               "alt",  "charset", "http-equiv", "color",   "face",   "size"};
        // Any name gets one of the first 64 places; after that only the twelve listed names do, up
        // to 76. As duplicates are dropped, twelve extra places are enough for each listed name
        // once.
        return m_tag.attributeCount < kMostAttributes
               || (m_tag.attributeCount < kMostAttributes + kAlwaysKept.size()
                   && std::find(kAlwaysKept.begin(), kAlwaysKept.end(), m_name) != kAlwaysKept.end());
    }

    void keep()
    {
        // Name and count are as they were in value(), so the answer is the same, and a value
        // skipped there is never stored as empty.
        if (!keeping())
            return;
        // The first one wins: "<a href=x href=y>" keeps x. The list is at most 76 long, which
        // bounds this search.
        for (std::size_t i = 0; i < m_tag.attributeCount; ++i)
            if (m_tag.attributes[i].name == m_name)
                return;
        if (m_tag.attributeCount == m_tag.attributes.size())
            m_tag.attributes.emplace_back();
        HtmlAttribute& slot = m_tag.attributes[m_tag.attributeCount++];
        slot.name.assign(m_name);
        // The swap moves the value without a copy and leaves the slot's old buffer in m_value for
        // reuse.
        slot.value.swap(m_value);
    }

    void emit(bool endTag)
    {
        if (endTag) {
            m_sink.EndTag(m_tag);
            return;
        }
        m_mode = m_sink.StartTag(m_tag);
        // Kept aside because m_tag is overwritten by the next tag, while rawTextEnd() needs the
        // name to know its end tag.
        if (m_mode != HtmlTextMode::Markup)
            m_lastStartTag = m_tag.name;
    }

    std::string_view m_in;
    HtmlTokenSink& m_sink;
    std::size_t m_pos = 0;
    HtmlTextMode m_mode = HtmlTextMode::Markup;
    std::string m_lastStartTag;
    HtmlTag m_tag;
    std::string m_name;
    std::string m_value;
    std::string m_text;
};

} // namespace

const std::string* HtmlTag::Find(std::string_view attributeName) const
{
    // Stops at attributeCount, as later slots still hold attributes of earlier tags. The name
    // asked for must be lower case.
    for (std::size_t i = 0; i < attributeCount; ++i)
        if (attributes[i].name == attributeName)
            return &attributes[i].value;
    return nullptr;
}

void TokenizeHtml(std::string_view utf8, HtmlTokenSink& sink)
{
    Tokenizer tokenizer(utf8, sink);
    tokenizer.run();
}

void AppendDecodedReferences(std::string& out, std::string_view text, bool inAttribute)
{
    // The first byte not yet written to out.
    std::size_t start = 0;
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        out.append(text.substr(start, amp - start));
        const std::size_t length = decodeReference(out, text, amp, inAttribute);
        if (length == 0) {
            // A lone '&' is written as it is, and the search goes on right after it.
            out += '&';
            start = amp + 1;
        } else {
            start = amp + length;
            // The loop searches from amp + 1, which is then start. In "a&lt;b" the '&' is at 1 and
            // the length 4, so start is 5 and amp 4. Decoded text is never decoded again:
            // "&amp;lt;" becomes "&lt;".
            amp = start - 1;
        }
    }
    out.append(text.substr(std::min(start, text.size())));
}

std::string DecodeCharacterReferences(std::string_view cp1250)
{
    if (cp1250.find('&') == std::string_view::npos)
        return std::string(cp1250);
    std::string utf8;
    // Decoded in UTF-8, since a reference can name a character the code page has no byte for.
    AppendDecodedReferences(utf8, text::Cp1250ToUtf8(cp1250), true);
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const text::Utf8Character character = text::DecodeUtf8At(utf8, i);
        // A byte that does not decode counts as one, so that the loop moves on; it is then
        // percent-encoded below.
        const std::size_t length = character.length > 0 ? static_cast<std::size_t>(character.length) : 1;
        // Only the code page's own character, never a look-alike.
        const std::string byte = character.ch < 0x80 ? std::string() : text::UnicodeToCp1250(character.ch);
        // The byte must convert back to the same character, or it stands for another one.
        const bool exact
            = byte.size() == 1 && text::Cp1250ToUnicode(static_cast<unsigned char>(byte[0])) == character.ch;
        if (character.length > 0 && (character.ch < 0x80 || exact)) {
            out += character.ch < 0x80 ? static_cast<char>(character.ch) : byte[0];
        } else {
            // Every byte of the UTF-8 form is written: &#241; is U+00F1, which Windows-1250 lacks,
            // and becomes "%C3%B1".
            static constexpr char kHex[] = "0123456789ABCDEF";
            for (std::size_t k = i; k < i + length; ++k) {
                // Unsigned, so that bytes from 0x80 up give an index of 0 to 15 and not a negative
                // one.
                const auto b = static_cast<unsigned char>(utf8[k]);
                out += '%';
                out += kHex[b >> 4];
                out += kHex[b & 0xF];
            }
        }
        i += length;
    }
    return out;
}

} // namespace core
