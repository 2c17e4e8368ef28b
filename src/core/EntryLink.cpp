#include "EntryLink.h"

#include "core/Verdict.h"
#include "text/CodePage.h"
#include "text/Punycode.h"
#include "text/Text.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

namespace core {

namespace {

// ---------------------------------------------------------------- characters

bool isAsciiAlnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isDot(char32_t c) { return c == '.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }
// A character that can continue a host name: the domain is named only where
// none of these touches it.
bool isHostChar(char32_t c) { return isAsciiAlnum(c) || c == '-' || c == '_' || (c >= 0x80 && !isDot(c)); }

// Lower case for ASCII, Latin-1 and Latin Extended-A: every letter that
// Windows-1250 has, so every letter a typed domain can hold.
char32_t lowerLetter(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if ((c >= 0x100 && c <= 0x137 && c != 0x130) || (c >= 0x14A && c <= 0x177))
        return c % 2 == 0 ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return c % 2 == 1 ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    return c;
}

// The code points of UTF-8 text; a malformed byte stands for U+FFFD.
std::u32string decodeUtf8(std::string_view bytes)
{
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const text::Utf8Character character = text::DecodeUtf8At(bytes, i);
        out += character.length > 0 ? character.ch : char32_t {0xFFFD};
        i += character.length > 0 ? static_cast<std::size_t>(character.length) : 1;
    }
    return out;
}

std::string trimmed(std::string_view text) { return std::string(text::Trim(text)); }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---------------------------------------------------------------- addresses

// A host name compared in its ASCII form: letters lowered, every label that
// holds a letter past ASCII in Punycode, a final dot dropped. Empty when the
// text cannot be a host name.
// The longest host name DNS can carry, with room for a final dot.
constexpr std::size_t kLongestHost = 254;

std::string asciiHost(std::u32string_view host);

// The same for UTF-8; most hosts are plain ASCII and need no decoding.
std::string asciiHost(std::string_view utf8)
{
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return asciiHost(decodeUtf8(utf8));
    if (utf8.empty() || utf8.size() > kLongestHost)
        return {};
    if (utf8.back() == '.')
        utf8.remove_suffix(1);
    std::string out(utf8);
    for (char& c : out)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (out.empty() || out.front() == '.' || out.find("..") != std::string::npos)
        return {};
    return out;
}

std::string asciiHost(std::u32string_view host)
{
    if (host.empty() || host.size() > kLongestHost)
        return {};
    if (isDot(host.back()))
        host.remove_suffix(1);
    std::string out;
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t end = start;
        while (end < host.size() && !isDot(host[end]))
            ++end;
        std::u32string label;
        bool ascii = true;
        for (std::size_t i = start; i < end; ++i) {
            const char32_t c = lowerLetter(host[i]);
            ascii = ascii && c < 0x80;
            label += c;
        }
        if (label.empty())
            return {};
        if (!out.empty())
            out += '.';
        if (ascii) {
            for (const char32_t c : label)
                out += static_cast<char>(c);
        } else {
            const auto encoded = text::PunycodeEncode(label);
            if (!encoded)
                return {};
            out += "xn--";
            out += *encoded;
        }
        start = end + 1;
    }
    return out;
}

// The Unicode form of an ASCII host: every "xn--" label decoded.
std::u32string unicodeHost(std::string_view ascii)
{
    std::u32string out;
    std::size_t start = 0;
    while (start <= ascii.size()) {
        std::size_t end = ascii.find('.', start);
        if (end == std::string_view::npos)
            end = ascii.size();
        const std::string_view label = ascii.substr(start, end - start);
        if (!out.empty())
            out += U'.';
        std::optional<std::u32string> decoded;
        if (label.size() > 4 && label.substr(0, 4) == "xn--")
            decoded = text::PunycodeDecode(label.substr(4));
        if (decoded) {
            for (const char32_t c : *decoded)
                out += lowerLetter(c);
        } else {
            for (const char c : label)
                out += static_cast<char32_t>(static_cast<unsigned char>(c));
        }
        start = end + 1;
    }
    return out;
}

std::string withoutWww(std::string host)
{
    if (host.size() > 4 && host.compare(0, 4, "www.") == 0 && host.find('.', 4) != std::string::npos)
        host.erase(0, 4);
    return host;
}

// Where a link leads, as far as the judgement needs it.
struct Target {
    bool relative = false; // to the page's own host
    std::string host; // UTF-8, percent-decoded; empty when relative
    std::string_view rest; // path and query, without the fragment
};

bool isSlash(char c) { return c == '/' || c == '\\'; }

// nullopt for anything but http, https and relative references: javascript:,
// data:, mailto: and the like lead nowhere a search engine counts. The
// target's rest lies in href or, when it held line breaks or tabs (which
// browsers drop), in scratch.
std::optional<Target> targetOf(std::string_view href, std::string_view baseScheme, std::string& scratch)
{
    std::string_view s = text::Trim(href);
    if (s.find_first_of("\t\n\r") != std::string_view::npos) {
        scratch.clear();
        for (const char c : s)
            if (c != '\t' && c != '\n' && c != '\r')
                scratch += c;
        s = scratch;
    }

    std::size_t schemeEnd = 0;
    if (!s.empty() && isAsciiAlnum(s[0]) && !(s[0] >= '0' && s[0] <= '9')) {
        schemeEnd = 1;
        while (schemeEnd < s.size()
               && (isAsciiAlnum(s[schemeEnd]) || s[schemeEnd] == '+' || s[schemeEnd] == '-' || s[schemeEnd] == '.'))
            ++schemeEnd;
        if (schemeEnd >= s.size() || s[schemeEnd] != ':')
            schemeEnd = 0;
    }
    Target target;
    std::string_view afterScheme = s;
    if (schemeEnd > 0) {
        const std::string_view scheme = s.substr(0, schemeEnd);
        if (!text::EqualsIgnoringAsciiCase(scheme, "http") && !text::EqualsIgnoringAsciiCase(scheme, "https"))
            return std::nullopt;
        afterScheme = s.substr(schemeEnd + 1);
        // "http:page.html" on an http page is a path on that page's host.
        if ((afterScheme.empty() || !isSlash(afterScheme[0])) && text::EqualsIgnoringAsciiCase(scheme, baseScheme))
            target.relative = true;
    } else if (s.size() < 2 || !isSlash(s[0]) || !isSlash(s[1])) {
        target.relative = true;
    }
    const auto withoutFragment = [](std::string_view part) { return part.substr(0, part.find('#')); };
    if (target.relative) {
        target.rest = withoutFragment(afterScheme);
        return target;
    }
    while (!afterScheme.empty() && isSlash(afterScheme[0]))
        afterScheme.remove_prefix(1);
    std::size_t authorityEnd = 0;
    while (authorityEnd < afterScheme.size() && !isSlash(afterScheme[authorityEnd]) && afterScheme[authorityEnd] != '?'
           && afterScheme[authorityEnd] != '#')
        ++authorityEnd;
    std::string_view authority = afterScheme.substr(0, authorityEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host[0] == '[')
        host = host.substr(0, host.find(']'));
    else
        host = host.substr(0, host.find(':'));
    target.host = host.find('%') != std::string_view::npos ? percentDecoded(host) : std::string(host);
    target.rest = withoutFragment(afterScheme.substr(authorityEnd));
    return target;
}

// ---------------------------------------------------------------- the domain

struct Site {
    std::string ascii; // the domain's ASCII form
    std::u32string ascii32; // the same, as code points
    std::u32string unicode; // its Unicode form, lower case
    std::string directory; // the directory's host, ASCII form, without "www."
    std::string baseScheme; // the page's scheme
};

std::string hostOfTyped(std::string_view utf8)
{
    std::string address(utf8);
    if (address.find("//") == std::string::npos)
        address.insert(0, "http://");
    std::string scratch;
    const auto target = targetOf(address, "http", scratch);
    return target && !target->relative ? asciiHost(std::string_view(target->host)) : std::string();
}

Site siteOf(std::string_view domain, std::string_view pageAddress)
{
    Site site;
    site.ascii = withoutWww(hostOfTyped(text::Cp1250ToUtf8(text::Trim(domain))));
    for (const char c : site.ascii)
        site.ascii32 += static_cast<char32_t>(static_cast<unsigned char>(c));
    site.unicode = unicodeHost(site.ascii);
    const std::string address = text::Cp1250ToUtf8(text::Trim(pageAddress));
    site.baseScheme
        = text::EqualsIgnoringAsciiCase(std::string_view(address).substr(0, 6), "https:") ? "https" : "http";
    site.directory = withoutWww(hostOfTyped(address));
    return site;
}

bool isDomainOrBelow(std::string_view host, std::string_view domain)
{
    if (domain.empty() || host.size() < domain.size())
        return false;
    if (host.size() == domain.size())
        return host == domain;
    return host.substr(host.size() - domain.size()) == domain && host[host.size() - domain.size() - 1] == '.';
}

// True when `text` holds `name` as a host name: no host character right
// before it (a dot is fine: a subdomain), none right after it, and no label
// after it (a dot followed by a host character).
bool namesHost(std::u32string_view text, std::u32string_view name)
{
    if (name.empty())
        return false;
    for (std::size_t at = text.find(name); at != std::u32string_view::npos; at = text.find(name, at + 1)) {
        const bool startsClean = at == 0 || !isHostChar(text[at - 1]);
        const std::size_t end = at + name.size();
        bool endsClean = end == text.size() || !isHostChar(text[end]);
        if (endsClean && end < text.size() && isDot(text[end]))
            endsClean = end + 1 == text.size() || !isHostChar(text[end + 1]);
        if (startsClean && endsClean)
            return true;
    }
    return false;
}

// The path and query of a link to the directory's own script, percent-decoded
// until nothing changes (a link carried inside a link is encoded twice),
// name the domain in its ASCII or its Unicode form.
bool namesDomain(std::string_view rest, const Site& site)
{
    // Beyond this a link is no redirect but a stuffed page.
    constexpr std::size_t kLongestExaminedPart = std::size_t {64} * 1024;
    constexpr int kDecodingRounds = 3;
    std::string decoded(rest.substr(0, kLongestExaminedPart));
    for (int round = 0; round < kDecodingRounds && decoded.find('%') != std::string::npos; ++round) {
        std::string next = percentDecoded(decoded);
        if (next == decoded)
            break;
        decoded = std::move(next);
    }
    std::u32string lowered = decodeUtf8(decoded);
    for (char32_t& c : lowered)
        c = lowerLetter(c);
    return namesHost(lowered, site.ascii32) || (site.unicode != site.ascii32 && namesHost(lowered, site.unicode));
}

// ---------------------------------------------------------------- anchor text

// Gathers a link's text with whitespace collapsed, keeping no more than the
// kept text can need.
class CollapsedText {
public:
    void add(std::string_view utf8)
    {
        for (std::size_t i = 0; i < utf8.size() && m_text.size() < kEnough; ++i) {
            const auto byte = static_cast<unsigned char>(utf8[i]);
            // C1 controls, NEL and the no-break space are blanks too.
            const bool c1Blank = byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80
                                 && static_cast<unsigned char>(utf8[i + 1]) <= 0xA0;
            if (byte <= 0x20 || byte == 0x7F || c1Blank) {
                m_pendingSpace = !m_text.empty();
                i += c1Blank ? 1 : 0;
                continue;
            }
            if (m_pendingSpace)
                m_text += ' ';
            m_pendingSpace = false;
            m_text += static_cast<char>(byte);
        }
    }
    void breakLine() { m_pendingSpace = !m_text.empty(); }
    bool empty() const { return m_text.empty(); }
    const std::string& utf8() const { return m_text; }
    void clear()
    {
        m_text.clear();
        m_pendingSpace = false;
    }

private:
    // Every character of the kept text takes at most 4 bytes of UTF-8.
    static constexpr std::size_t kEnough = 4 * (kLongestAnchorText + 1);
    std::string m_text;
    bool m_pendingSpace = false;
};

std::string anchorTextOf(const std::string& utf8)
{
    std::string out = text::Utf8ToCp1250(utf8);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    if (out.size() > kLongestAnchorText)
        out.resize(kLongestAnchorText);
    return trimmed(out);
}

std::string keptHref(std::string_view utf8)
{
    // Enough UTF-8 for one character past the kept length.
    const std::string_view start = text::Trim(utf8).substr(0, 4 * (kLongestKeptLink + 1));
    const std::string href = text::Utf8ToCp1250(start);
    return href.size() > kLongestKeptLink ? text::CutForDisplay(href, kLongestKeptLink) : href;
}

// ---------------------------------------------------------------- directives

bool tokenIs(std::string_view token, std::string_view word) { return text::EqualsIgnoringAsciiCase(token, word); }

template <typename Each> void forEachToken(std::string_view list, std::string_view separators, Each each)
{
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = list.size();
        if (end > start)
            each(list.substr(start, end - start));
        start = end + 1;
    }
}

bool forbidsIndexing(std::string_view directives)
{
    bool forbids = false;
    forEachToken(directives, ", \t\n\r\f", [&](std::string_view token) {
        forbids = forbids || tokenIs(token, "noindex") || tokenIs(token, "none");
    });
    return forbids;
}

// An X-Robots-Tag value is a comma-separated list of directives, each of
// which may start with "agent:" to name the crawler it is for; the agent
// holds for the directives after it. Google's own crawler, "*" and no agent
// at all concern the user.
bool headerForbidsIndexing(std::string_view value)
{
    static constexpr std::array<std::string_view, 5> kDirectivesWithColon
        = {"unavailable_after", "max-snippet", "max-image-preview", "max-video-preview", "indexifembedded"};
    bool concerned = true;
    bool forbids = false;
    forEachToken(value, ",", [&](std::string_view part) {
        part = text::Trim(part);
        if (const std::size_t colon = part.find(':'); colon != std::string_view::npos) {
            const std::string_view name = text::Trim(part.substr(0, colon));
            const bool directive = std::any_of(kDirectivesWithColon.begin(), kDirectivesWithColon.end(),
                                               [&](std::string_view d) { return tokenIs(name, d); });
            if (!directive && !name.empty() && name.find_first_of(" \t") == std::string_view::npos) {
                concerned = tokenIs(name, "googlebot") || name == "*";
                part = text::Trim(part.substr(colon + 1));
            }
        }
        forbids = forbids || (concerned && forbidsIndexing(part));
    });
    return forbids;
}

NotFollowedBy notFollowedBy(std::string_view rel)
{
    NotFollowedBy found = NotFollowedBy::None;
    forEachToken(rel, " \t\n\r\f", [&](std::string_view token) {
        if (found != NotFollowedBy::None)
            return;
        if (tokenIs(token, "nofollow"))
            found = NotFollowedBy::NoFollow;
        else if (tokenIs(token, "ugc"))
            found = NotFollowedBy::Ugc;
        else if (tokenIs(token, "sponsored"))
            found = NotFollowedBy::Sponsored;
    });
    return found;
}

// ---------------------------------------------------------------- the parse

int rankOf(EntryLinkKind kind)
{
    switch (kind) {
    case EntryLinkKind::Followed:
        return 0;
    case EntryLinkKind::NotFollowed:
        return 1;
    case EntryLinkKind::ThroughRedirect:
        return 2;
    case EntryLinkKind::Hidden:
        return 3;
    case EntryLinkKind::NoLink:
        break;
    }
    return 4;
}

std::string_view asView(const xmlChar* text)
{
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

std::string_view attribute(const xmlChar** attributes, std::string_view name)
{
    if (attributes == nullptr)
        return {};
    for (std::size_t i = 0; attributes[i] != nullptr; i += 2)
        if (tokenIs(asView(attributes[i]), name))
            return asView(attributes[i + 1]);
    return {};
}

bool hasAttribute(const xmlChar** attributes, std::string_view name)
{
    if (attributes == nullptr)
        return false;
    for (std::size_t i = 0; attributes[i] != nullptr; i += 2)
        if (tokenIs(asView(attributes[i]), name))
            return true;
    return false;
}

// libxml2 2.9 looks through its whole stack of open elements for every end
// tag that matches none of them, and for a few misplaced start tags: on a
// deeply nested page that is quadratic. Each such look reports an error, so
// the errors are charged with the depth they searched, and the parse stops
// when their total passes this; each error is charged more besides, since
// libxml2 formats its message even when nobody reads it.
constexpr std::uint64_t kErrorWorkBudget = std::uint64_t {1} << 26;
constexpr std::uint64_t kCostOfAnError = 64;

class Judge {
public:
    Judge(const Site& site, EntryLinkJudgement& result) : m_site(site), m_result(result) { }

    void startElement(std::string_view name, const xmlChar** attributes)
    {
        ++m_depth;
        if (tokenIs(name, "a") || tokenIs(name, "area")) {
            if (hasAttribute(attributes, "href"))
                link(tokenIs(name, "a"), attributes);
        } else if (tokenIs(name, "meta")) {
            const std::string_view metaName = text::Trim(attribute(attributes, "name"));
            if (tokenIs(metaName, "robots") || tokenIs(metaName, "googlebot"))
                m_result.noindex = m_result.noindex || forbidsIndexing(attribute(attributes, "content"));
        } else if (m_collecting) {
            if (tokenIs(name, "img") && m_alt.empty())
                m_alt.add(attribute(attributes, "alt"));
            else if (tokenIs(name, "br"))
                m_text.breakLine();
        }
    }

    void endElement()
    {
        if (m_collecting && m_depth == m_collectingDepth)
            m_collecting = false;
        --m_depth;
    }

    void characters(std::string_view utf8)
    {
        if (m_collecting)
            m_text.add(utf8);
    }

    // True when the parse should stop.
    bool chargeError(int openElements)
    {
        m_errorWork += kCostOfAnError + static_cast<std::uint64_t>(std::max(openElements, 0));
        return m_errorWork > kErrorWorkBudget;
    }

    void finish() { m_result.anchorText = anchorTextOf(!m_text.empty() ? m_text.utf8() : m_alt.utf8()); }

private:
    void link(bool isAnchor, const xmlChar** attributes)
    {
        const std::string_view href = attribute(attributes, "href");
        const auto target = targetOf(href.substr(0, kLongestExaminedHref), m_site.baseScheme, m_scratch);
        if (!target)
            return;
        EntryLinkKind kind = EntryLinkKind::NoLink;
        NotFollowedBy by = NotFollowedBy::None;
        const std::string host = target->relative ? std::string() : asciiHost(std::string_view(target->host));
        if (!target->relative && isDomainOrBelow(host, m_site.ascii)) {
            by = notFollowedBy(attribute(attributes, "rel"));
            kind = by == NotFollowedBy::None ? EntryLinkKind::Followed : EntryLinkKind::NotFollowed;
        } else if (isAnchor && !m_site.ascii.empty() && (target->relative || withoutWww(host) == m_site.directory)
                   && namesDomain(target->rest, m_site)) {
            kind = EntryLinkKind::ThroughRedirect;
        }
        // The first link of the best kind counts.
        if (rankOf(kind) >= rankOf(m_result.kind))
            return;
        m_result.kind = kind;
        m_result.notFollowedBy = by;
        m_result.href = keptHref(href);
        m_text.clear();
        m_alt.clear();
        if (isAnchor) {
            m_collecting = true;
            m_collectingDepth = m_depth;
        } else {
            // An image map's area shows no text of its own but its alt.
            m_collecting = false;
            m_alt.add(attribute(attributes, "alt"));
        }
    }

    // The host and the start of the path are all a link's judgement needs.
    static constexpr std::size_t kLongestExaminedHref = std::size_t {64} * 1024;

    const Site& m_site;
    EntryLinkJudgement& m_result;
    std::int64_t m_depth = 0;
    bool m_collecting = false;
    std::int64_t m_collectingDepth = 0;
    CollapsedText m_text;
    CollapsedText m_alt;
    std::string m_scratch;
    std::uint64_t m_errorWork = 0;
};

Judge& judgeOf(void* context) { return *static_cast<Judge*>(static_cast<htmlParserCtxtPtr>(context)->_private); }

void onStartElement(void* context, const xmlChar* name, const xmlChar** attributes)
{
    judgeOf(context).startElement(asView(name), attributes);
}

void onEndElement(void* context, const xmlChar*) { judgeOf(context).endElement(); }

void onCharacters(void* context, const xmlChar* characters, int length)
{
    judgeOf(context).characters(
        std::string_view(reinterpret_cast<const char*>(characters), static_cast<std::size_t>(std::max(length, 0))));
}

// Script and style text is not visible.
void onHiddenText(void*, const xmlChar*, int) { }

void onError(void* context, xmlErrorPtr)
{
    const auto parser = static_cast<htmlParserCtxtPtr>(context);
    if (judgeOf(context).chargeError(parser->nameNr))
        xmlStopParser(parser);
}

// The page in UTF-8 for libxml2, with every NUL byte as U+FFFD: libxml2 2.9
// takes a NUL inside an attribute value for the end of the document.
std::string parserInput(std::string_view pageText)
{
    pageText = pageText.substr(0, kLongestJudgedPage);
    std::string utf8;
    utf8.reserve(pageText.size() + pageText.size() / 2);
    std::size_t i = 0;
    while (i < pageText.size()) {
        // Runs of ASCII, most of a page, go across as they are.
        std::size_t end = i;
        while (end < pageText.size() && pageText[end] != '\0' && static_cast<unsigned char>(pageText[end]) < 0x80)
            ++end;
        utf8.append(pageText.substr(i, end - i));
        i = end;
        while (end < pageText.size() && static_cast<unsigned char>(pageText[end]) >= 0x80)
            ++end;
        if (end > i) {
            utf8 += text::Cp1250ToUtf8(pageText.substr(i, end - i));
            i = end;
        } else if (i < pageText.size()) {
            utf8 += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return utf8;
}

void parse(const std::string& utf8, Judge& judge)
{
    // libxml2 sets up its global tables once; done here, the first calls
    // from several worker threads cannot race.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX))
        return;

    // libxml2 2.9.14 copies the text; reading it in place through a static
    // input buffer loses the page's end on large pages.
    htmlParserCtxtPtr parser = htmlCreateMemoryParserCtxt(utf8.data(), static_cast<int>(utf8.size()));
    if (parser == nullptr)
        return;
    // Events only, no tree: memory stays in proportion to the nesting depth.
    htmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = onStartElement;
    handler.endElement = onEndElement;
    handler.characters = onCharacters;
    handler.ignorableWhitespace = onCharacters;
    handler.cdataBlock = onHiddenText;
    handler.initialized = XML_SAX2_MAGIC;
    handler.serror = onError;
    htmlSAXHandlerPtr ownHandler = parser->sax;
    parser->sax = &handler;
    parser->userData = parser;
    parser->_private = &judge;
    // The text is UTF-8 whatever its own meta element says: without
    // IGNORE_ENC a <meta charset> would have libxml2 decode it again.
    htmlCtxtUseOptions(parser, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET
                                   | HTML_PARSE_NOIMPLIED | HTML_PARSE_IGNORE_ENC);
    xmlSwitchEncoding(parser, XML_CHAR_ENCODING_UTF8);
    htmlParseDocument(parser);
    parser->sax = ownHandler;
    htmlFreeParserCtxt(parser);
}

} // namespace

EntryLinkJudgement JudgeEntryPage(std::string_view pageText, std::string_view pageAddress, std::string_view domain,
                                  const std::vector<std::string>& robotsHeaders)
{
    EntryLinkJudgement result;
    for (const std::string& value : robotsHeaders)
        result.noindex = result.noindex || headerForbidsIndexing(value);
    const Site site = siteOf(domain, pageAddress);
    Judge judge(site, result);
    parse(parserInput(pageText), judge);
    judge.finish();
    if (result.kind == EntryLinkKind::NoLink)
        result.anchorText.clear();
    return result;
}

bool LeadsToDomain(std::string_view address, std::string_view domain)
{
    const Site site = siteOf(domain, {});
    std::string scratch;
    const std::string utf8 = text::Cp1250ToUtf8(text::Trim(address));
    const auto target = targetOf(utf8, "http", scratch);
    return target && !target->relative && !site.ascii.empty()
           && isDomainOrBelow(asciiHost(std::string_view(target->host)), site.ascii);
}

} // namespace core
