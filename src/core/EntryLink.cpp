#include "EntryLink.h"

#include "core/HtmlTree.h"
#include "core/PageCharset.h"
#include "core/Verdict.h"
#include "text/CodePage.h"
#include "text/Punycode.h"
#include "text/Site.h"
#include "text/Text.h"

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

std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && text::HexDigitValue(text[i + 1]) >= 0
            && text::HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(text::HexDigitValue(text[i + 1]) * 16 + text::HexDigitValue(text[i + 2]));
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

// Where a link leads, as far as the judgement needs it.
struct Target {
    bool relative = false; // to the page's own host
    std::string scheme; // lower case; the page's for "//host/"; empty when relative
    std::string host; // UTF-8, percent-decoded; empty when relative
    std::string_view port; // as written; empty when none is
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
    const text::AuthorityAndRest split = text::SplitAuthority(afterScheme);
    const text::Authority authority = text::ReadAuthority(split.authority);
    const std::string_view host = authority.host;
    target.scheme = text::AsciiLower(schemeEnd > 0 ? s.substr(0, schemeEnd) : baseScheme);
    target.host = host.find('%') != std::string_view::npos ? percentDecoded(host) : std::string(host);
    target.port = authority.port;
    target.rest = withoutFragment(split.rest);
    return target;
}

// ---------------------------------------------------------------- the domain

struct Site {
    std::string ascii; // the domain's ASCII form
    std::u32string ascii32; // the same, as code points
    std::u32string unicode; // its Unicode form, lower case
    std::optional<text::SiteOrigin> directory; // the page's, its host in ASCII form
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

// The site of the page's own address (UTF-8), its host in ASCII form.
std::optional<text::SiteOrigin> directoryOf(std::string_view address)
{
    std::optional<text::SiteOrigin> origin = text::SiteOriginOf(address);
    if (origin)
        origin->host = asciiHost(std::string_view(percentDecoded(origin->host)));
    return origin && !origin->host.empty() ? origin : std::nullopt;
}

Site siteOf(std::string_view domain, std::string_view pageAddress)
{
    Site site;
    site.ascii = text::SiteHost(hostOfTyped(text::Cp1250ToUtf8(text::Trim(domain))));
    for (const char c : site.ascii)
        site.ascii32 += static_cast<char32_t>(static_cast<unsigned char>(c));
    site.unicode = unicodeHost(site.ascii);
    const std::string address = text::Cp1250ToUtf8(text::Trim(pageAddress));
    site.baseScheme
        = text::EqualsIgnoringAsciiCase(std::string_view(address).substr(0, 6), "https:") ? "https" : "http";
    site.directory = directoryOf(address);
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
    static bool isBlankByte(unsigned char byte)
    {
        return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
    }

    void add(std::string_view utf8)
    {
        for (std::size_t i = 0; i < utf8.size() && m_text.size() < kEnough; ++i) {
            const auto byte = static_cast<unsigned char>(utf8[i]);
            // C1 controls, NEL and the no-break space are blanks too.
            const bool c1Blank = byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80
                                 && static_cast<unsigned char>(utf8[i + 1]) <= 0xA0;
            // Other control characters show nothing at all.
            if ((byte < 0x20 && !isBlankByte(byte)) || byte == 0x7F)
                continue;
            if (byte <= 0x20 || c1Blank) {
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

// What robots directives say of the page: not to index it, not to follow
// its links. "none" says both.
struct Directives {
    bool noindex = false;
    bool nofollow = false;
};

void takeDirectives(std::string_view list, Directives& directives)
{
    forEachToken(list, ", \t\n\r\f", [&](std::string_view token) {
        const bool none = tokenIs(token, "none");
        directives.noindex = directives.noindex || none || tokenIs(token, "noindex");
        directives.nofollow = directives.nofollow || none || tokenIs(token, "nofollow");
    });
}

// An X-Robots-Tag value is a comma-separated list of directives, each of
// which may start with "agent:" to name the crawler it is for; the agent
// holds for the directives after it. Google's own crawler, "*" and no agent
// at all concern the user.
void takeHeaderDirectives(std::string_view value, Directives& directives)
{
    static constexpr std::array<std::string_view, 5> kDirectivesWithColon
        = {"unavailable_after", "max-snippet", "max-image-preview", "max-video-preview", "indexifembedded"};
    bool concerned = true;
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
        if (concerned)
            takeDirectives(part, directives);
    });
}

// rel is a set of tokens; browsers split it on ASCII whitespace, search
// engines on commas too.
constexpr std::string_view kRelSeparators = ", \t\n\r\f";

bool relHas(std::string_view rel, std::string_view word)
{
    bool found = false;
    forEachToken(rel, kRelSeparators, [&](std::string_view token) { found = found || tokenIs(token, word); });
    return found;
}

NotFollowedBy notFollowedBy(std::string_view rel)
{
    NotFollowedBy found = NotFollowedBy::None;
    forEachToken(rel, kRelSeparators, [&](std::string_view token) {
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

// ---------------------------------------------------------------- canonical

// An absolute http or https address in the form two addresses are compared
// in: scheme and host in lower case (the host in its ASCII form), the
// default port dropped, no fragment, the path's bytes past ASCII and its
// percent escapes in one spelling.
struct Address {
    std::string scheme;
    std::string host;
    std::string port;
    std::string rest; // path and query; "/" at least

    bool operator==(const Address& other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port && rest == other.rest;
    }
};

std::string normalRest(std::string_view rest)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const auto byte = static_cast<unsigned char>(rest[i]);
        if (rest[i] == '%' && i + 2 < rest.size() && text::HexDigitValue(rest[i + 1]) >= 0
            && text::HexDigitValue(rest[i + 2]) >= 0) {
            out += '%';
            out += kHex[text::HexDigitValue(rest[i + 1])];
            out += kHex[text::HexDigitValue(rest[i + 2])];
            i += 2;
        } else if (byte >= 0x80 || byte <= 0x20) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += rest[i] == '\\' ? '/' : rest[i];
        }
    }
    return out.empty() || out[0] != '/' ? "/" + out : out;
}

std::string_view schemeOf(std::string_view address)
{
    if (text::EqualsIgnoringAsciiCase(address.substr(0, 6), "https:"))
        return "https";
    return text::EqualsIgnoringAsciiCase(address.substr(0, 5), "http:") ? "http" : std::string_view();
}

// An href resolved against an absolute address, as far as comparing needs:
// nullopt for what is no http or https address.
std::optional<Address> resolved(std::string_view href, const Address& base)
{
    std::string cleaned;
    for (const char c : text::Trim(href.substr(0, kLongestAttributeValue)))
        if (c != '\t' && c != '\n' && c != '\r')
            cleaned += c;
    std::string_view s = std::string_view(cleaned).substr(0, cleaned.find('#'));
    const std::string_view scheme = schemeOf(s);
    if (scheme.empty() && s.find(':') != std::string_view::npos && s.find(':') < s.find_first_of("/?"))
        return std::nullopt;
    Address out = base;
    if (!scheme.empty() && (s.size() <= scheme.size() + 1 || !isSlash(s[scheme.size() + 1])) && scheme != base.scheme)
        return std::nullopt;
    if (!scheme.empty()) {
        out.scheme = std::string(scheme);
        s.remove_prefix(scheme.size() + 1);
    }
    if (s.size() >= 2 && isSlash(s[0]) && isSlash(s[1])) {
        std::string scratch;
        const std::string absolute = "http:" + std::string(s);
        const auto target = targetOf(absolute, "http", scratch);
        if (!target || target->relative)
            return std::nullopt;
        out.host = asciiHost(std::string_view(target->host));
        out.port = std::string(target->port);
        out.rest = normalRest(target->rest);
    } else if (!s.empty() && isSlash(s[0])) {
        out.rest = normalRest(s);
    } else if (!s.empty() && s[0] == '?') {
        out.rest = base.rest.substr(0, base.rest.find('?')) + normalRest(s).substr(1);
    } else if (!s.empty()) {
        const std::string directory = base.rest.substr(0, base.rest.find('?'));
        out.rest = directory.substr(0, directory.rfind('/') + 1) + normalRest(s).substr(1);
    }
    if ((out.scheme == "http" && out.port == "80") || (out.scheme == "https" && out.port == "443"))
        out.port.clear();
    if (out.host.empty())
        return std::nullopt;
    return out;
}

std::optional<Address> addressOf(std::string_view absolute)
{
    const std::string_view scheme = schemeOf(absolute);
    if (scheme.empty())
        return std::nullopt;
    Address none;
    none.scheme = std::string(scheme);
    none.rest = "/";
    return resolved(absolute, none);
}

// The targets of a Link header's rel="canonical" entries.
template <typename Each> void forEachCanonicalInHeader(std::string_view value, Each each)
{
    for (std::size_t open = value.find('<'); open != std::string_view::npos; open = value.find('<', open + 1)) {
        const std::size_t close = value.find('>', open);
        if (close == std::string_view::npos)
            return;
        const std::size_t next = value.find('<', close);
        const std::string_view parameters
            = value.substr(close + 1, next == std::string_view::npos ? std::string_view::npos : next - close - 1);
        forEachToken(parameters, ";", [&](std::string_view parameter) {
            const std::size_t eq = parameter.find('=');
            if (eq == std::string_view::npos || !tokenIs(text::Trim(parameter.substr(0, eq)), "rel"))
                return;
            std::string_view rel = text::Trim(parameter.substr(eq + 1));
            while (!rel.empty() && (rel.back() == ',' || rel.back() == '"' || rel.back() == ' '))
                rel.remove_suffix(1);
            if (!rel.empty() && rel.front() == '"')
                rel.remove_prefix(1);
            if (relHas(rel, "canonical"))
                each(value.substr(open + 1, close - open - 1));
        });
        open = close;
    }
}

// ---------------------------------------------------------------- the page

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

std::string_view attributeOf(const HtmlTag& tag, std::string_view name)
{
    const std::string* value = tag.Find(name);
    return value != nullptr ? std::string_view(*value) : std::string_view();
}

// Where the page's relative links lead: its own address, or the first
// <base href> resolved against it.
struct Base {
    std::string scheme = "http";
    std::string host; // ASCII form; empty: the page's own host
    std::string port; // as written; empty: the scheme's own (or the page's, with no host)
    bool usable = true; // false when the base is no http or https address
    std::optional<Address> address; // for the canonical; nullopt when the page's own address is none
};

// The base of the page's links: its own address, or the <base href> that
// resolves against it.
Base baseOf(std::string_view pageAddressUtf8, const std::string* baseHref)
{
    Base base;
    base.address = addressOf(pageAddressUtf8);
    if (base.address)
        base.scheme = base.address->scheme;
    if (baseHref == nullptr)
        return base;
    if (!base.address) {
        base.usable = false;
        return base;
    }
    const auto address = resolved(*baseHref, *base.address);
    base.usable = address.has_value();
    if (address) {
        base.scheme = address->scheme;
        base.host = address->host == base.address->host ? std::string() : address->host;
        base.port = address->port;
        base.address = address;
    }
    return base;
}

class Judge final : public HtmlTreeReader {
public:
    Judge(const Site& site, std::string_view pageAddressUtf8, const std::string* baseHref, EntryLinkJudgement& result)
        : m_site(site),
          m_pageAddress(pageAddressUtf8),
          m_base(baseOf(pageAddressUtf8, baseHref)),
          m_sawBase(baseHref != nullptr),
          m_result(result)
    { }

    bool Element(const HtmlTag& tag, HtmlPlace place) override
    {
        if (place.inert)
            return false;
        const std::string& name = tag.name;
        if (name == "a" || name == "area") {
            const std::string* href = tag.Find("href");
            return href != nullptr && link(name == "a", tag, *href, place);
        }
        if (name == "meta") {
            const std::string_view metaName = text::Trim(attributeOf(tag, "name"));
            if (tokenIs(metaName, "robots") || tokenIs(metaName, "googlebot"))
                takeDirectives(attributeOf(tag, "content"), m_directives);
        } else if (name == "base") {
            if (const std::string* href = tag.Find("href"); href != nullptr && !m_sawBase) {
                m_sawBase = true;
                m_baseHref = *href;
                m_base = baseOf(m_pageAddress, href);
            }
        } else if (name == "link") {
            if (const std::string* href = tag.Find("href");
                href != nullptr && relHas(attributeOf(tag, "rel"), "canonical"))
                canonical(*href);
        } else if (m_collecting && place.hidden == m_linkHidden) {
            if (name == "img" && m_alt.empty())
                m_alt.add(attributeOf(tag, "alt"));
            else if (name == "br")
                m_text.breakLine();
        }
        return false;
    }

    void Ended() override { m_collecting = false; }

    void Text(std::string_view utf8, HtmlPlace place) override
    {
        if (m_collecting && !place.inert && place.hidden == m_linkHidden)
            m_text.add(utf8);
    }

    bool WantsText() const override { return m_collecting; }

    void canonical(std::string_view href)
    {
        if (!m_base.address)
            return;
        const auto named = resolved(href, *m_base.address);
        m_result.otherCanonical = m_result.otherCanonical || !named || !(*named == *m_base.address);
    }

    Directives& directives() { return m_directives; }
    // The first <base href> came after a relative link had been judged
    // without it: browsers resolve every link against it.
    bool baseCameLate() const { return m_sawBase && m_relativeBeforeBase; }
    const std::string& baseHref() const { return m_baseHref; }

    void finish()
    {
        m_result.anchorText = anchorTextOf(!m_text.empty() ? m_text.utf8() : m_alt.utf8());
        if (m_directives.nofollow && m_result.kind == EntryLinkKind::Followed) {
            m_result.kind = EntryLinkKind::NotFollowed;
            m_result.notFollowedBy = NotFollowedBy::NoFollow;
        }
        m_result.noindex = m_result.noindex || m_directives.noindex;
    }

private:
    bool link(bool isAnchor, const HtmlTag& tag, std::string_view href, HtmlPlace place)
    {
        const auto target = targetOf(href.substr(0, kLongestExaminedHref), m_base.scheme, m_scratch);
        if (!target || (target->relative && !m_base.usable))
            return false;
        m_relativeBeforeBase = m_relativeBeforeBase || (target->relative && !m_sawBase);
        EntryLinkKind kind = EntryLinkKind::NoLink;
        NotFollowedBy by = NotFollowedBy::None;
        const std::string host = target->relative ? m_base.host : asciiHost(std::string_view(target->host));
        const std::string& scheme = target->relative ? m_base.scheme : target->scheme;
        const std::string_view port = target->relative ? std::string_view(m_base.port) : target->port;
        // A port that is none matches no directory.
        const text::SiteOrigin origin {scheme, host, text::PortOf(scheme, port).value_or(-1)};
        if (!host.empty() && isDomainOrBelow(host, m_site.ascii)) {
            by = notFollowedBy(attributeOf(tag, "rel"));
            kind = by == NotFollowedBy::None ? EntryLinkKind::Followed : EntryLinkKind::NotFollowed;
        } else if (isAnchor && !m_site.ascii.empty()
                   && ((target->relative && host.empty())
                       || (m_site.directory && text::SameSite(origin, *m_site.directory)))
                   && namesDomain(target->rest, m_site)) {
            kind = EntryLinkKind::ThroughRedirect;
        }
        if (kind != EntryLinkKind::NoLink && place.hidden) {
            kind = EntryLinkKind::Hidden;
            by = NotFollowedBy::None;
        }
        // The first link of the best kind counts.
        if (rankOf(kind) >= rankOf(m_result.kind))
            return false;
        m_result.kind = kind;
        m_result.notFollowedBy = by;
        m_result.href = keptHref(href);
        m_text.clear();
        m_alt.clear();
        m_linkHidden = place.hidden;
        // An image map's area shows no text of its own but its alt.
        m_collecting = isAnchor;
        if (!isAnchor)
            m_alt.add(attributeOf(tag, "alt"));
        return isAnchor;
    }

    // The host and the start of the path are all a link's judgement needs.
    static constexpr std::size_t kLongestExaminedHref = std::size_t {64} * 1024;

    const Site& m_site;
    std::string_view m_pageAddress;
    Base m_base;
    bool m_sawBase = false;
    EntryLinkJudgement& m_result;
    Directives m_directives;
    bool m_relativeBeforeBase = false;
    std::string m_baseHref;
    bool m_collecting = false;
    bool m_linkHidden = false;
    CollapsedText m_text;
    CollapsedText m_alt;
    std::string m_scratch;
};

struct Headers {
    const std::vector<std::string>& robotsTags;
    const std::vector<std::string>& links;
};

EntryLinkJudgement judged(std::string_view utf8, std::string_view pageAddressUtf8, const Site& site,
                          const Headers& headers, const std::string* baseHref)
{
    EntryLinkJudgement result;
    Judge judge(site, pageAddressUtf8, baseHref, result);
    for (const std::string& value : headers.robotsTags)
        takeHeaderDirectives(value, judge.directives());
    // A header's canonical resolves against the address asked for.
    for (const std::string& value : headers.links)
        forEachCanonicalInHeader(value, [&](std::string_view target) {
            if (const auto own = addressOf(pageAddressUtf8)) {
                const auto named = resolved(target, *own);
                result.otherCanonical = result.otherCanonical || !named || !(*named == *own);
            }
        });
    ReadHtmlTree(utf8, judge);
    if (baseHref == nullptr && judge.baseCameLate()) {
        const std::string& late = judge.baseHref();
        return judged(utf8, pageAddressUtf8, site, headers, &late);
    }
    judge.finish();
    if (result.kind == EntryLinkKind::NoLink)
        result.anchorText.clear();
    return result;
}

} // namespace

EntryLinkJudgement JudgeEntryPage(std::string_view body, std::string_view contentType, std::string_view pageAddress,
                                  std::string_view domain, const std::vector<std::string>& robotsHeaders,
                                  const std::vector<std::string>& linkHeaders)
{
    body = body.substr(0, kLongestJudgedPage);
    std::string decoded;
    const std::string_view utf8 = DecodePageToUtf8(body, contentType, decoded) ? std::string_view(decoded) : body;
    const Site site = siteOf(domain, pageAddress);
    return judged(utf8, text::Cp1250ToUtf8(text::Trim(pageAddress)), site, {robotsHeaders, linkHeaders}, nullptr);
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
