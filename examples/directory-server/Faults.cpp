#include "Faults.h"

#include "FaultCatalogue.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace dirserver {
namespace {

const FaultDirectory* kindOf(std::string_view dir)
{
    const FaultDirectory* found = nullptr;
    for (const FaultDirectory& kind : kFaultDirectories) {
        const bool matches
            = dir == kind.name
              || (dir.starts_with(kind.name) && dir.size() > kind.name.size() && dir[kind.name.size()] == '-');
        if (matches && (found == nullptr || kind.name.size() > found->name.size()))
            found = &kind;
    }
    return found;
}

constexpr std::size_t hugeBytes = 50u * 1024u * 1024u;
constexpr std::size_t unterminatedEntries = 100000;
constexpr int floodCookies = 1000;
constexpr int interimAnswers = 2;
constexpr std::size_t hugeHeaderBytes = 120u * 1024u;
constexpr std::size_t longLinkBytes = 4u * 1024u * 1024u;
// Just within the client's default body limit.
constexpr std::size_t nearLimitPageBytes = 8u * 1024u * 1024u - 1024u;
constexpr std::size_t hugeSearchAnswerBytes = 9u * 1024u * 1024u;
constexpr std::chrono::milliseconds dripGap {1000};

// ASCII only, so that cutting it anywhere keeps the page valid UTF-8.
const std::string& fillerBlock()
{
    static const std::string block = [] {
        const std::string_view line = "<!-- wypelnienie strony katalogu: 0123456789 abcdefghijklmnopqrstuvwxyz -->\n";
        std::string text;
        while (text.size() < 64 * 1024)
            text += line;
        text.resize(64 * 1024);
        return text;
    }();
    return block;
}

class FillerBody final : public BodySource {
public:
    FillerBody(std::size_t fillBytes, std::string tail) : m_fill(fillBytes), m_tail(std::move(tail)) { }

    bool next(std::string& piece) override
    {
        if (m_fill > 0) {
            const std::size_t n = std::min(m_fill, fillerBlock().size());
            piece.assign(fillerBlock(), 0, n);
            m_fill -= n;
            // The last piece stops mid-line; blanks keep its comment from running on.
            if (const auto end = piece.rfind('\n'); m_fill == 0 && end != std::string::npos)
                std::fill(piece.begin() + static_cast<std::ptrdiff_t>(end) + 1, piece.end(), ' ');
            return true;
        }
        if (!m_tail.empty()) {
            piece = std::move(m_tail);
            m_tail.clear();
            return true;
        }
        return false;
    }

private:
    std::size_t m_fill;
    std::string m_tail;
};

std::string chunkOf(std::string_view data)
{
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    std::string chunk = size;
    chunk += data;
    chunk += "\r\n";
    return chunk;
}

// The same chunk for ever.
class EndlessChunks final : public BodySource {
public:
    explicit EndlessChunks(std::string_view data) : m_chunk(chunkOf(data)) { }

    bool next(std::string& piece) override
    {
        piece = m_chunk;
        return true;
    }

private:
    std::string m_chunk;
};

std::uint32_t crc32(std::string_view data)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Deflate bits go out least significant first; Huffman codes most significant
// first, hence the reversal.
class BitWriter {
public:
    void put(std::uint32_t bits, int count)
    {
        m_pending |= bits << m_used;
        m_used += count;
        while (m_used >= 8) {
            m_out += static_cast<char>(m_pending & 0xFF);
            m_pending >>= 8;
            m_used -= 8;
        }
    }

    void putCode(std::uint32_t code, int length)
    {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    }

    std::string finish()
    {
        if (m_used > 0)
            m_out += static_cast<char>(m_pending & 0xFF);
        m_pending = 0;
        m_used = 0;
        return std::move(m_out);
    }

private:
    std::string m_out;
    std::uint32_t m_pending = 0;
    int m_used = 0;
};

// A gzip member holding one fixed-Huffman deflate block of literals only: any
// gzip reader takes it, and unlike stored blocks it hides the page's text, so
// a client that ignores Content-Encoding finds no marker in the bytes.
std::string gzipped(std::string_view data)
{
    BitWriter bits;
    bits.put(1, 1); // last block
    bits.put(1, 2); // fixed Huffman codes
    for (const char ch : data) {
        const auto literal = static_cast<unsigned char>(ch);
        if (literal < 144)
            bits.putCode(0x30u + literal, 8);
        else
            bits.putCode(0x190u + (literal - 144u), 9);
    }
    bits.putCode(0, 7); // end of block
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    out += bits.finish();
    appendLittleEndian(out, crc32(data), 4);
    appendLittleEndian(out, static_cast<std::uint32_t>(data.size()), 4);
    return out;
}

std::string asciiOnly(std::string_view text)
{
    std::string out;
    for (const char c : text)
        out += static_cast<unsigned char>(c) < 0x80 && static_cast<unsigned char>(c) >= 0x20 ? c : '?';
    return out;
}

std::string latin2Page(std::string_view keyword)
{
    std::string page = "<html>\n<head>\n<title>Wyniki wyszukiwania</title>\n</head>\n<body>\n"
                       "<h1>Wyniki wyszukiwania</h1>\n<p>Szukana fraza: <b>";
    page += htmlEscape(asciiOnly(keyword));
    // ISO-8859-2: \xF3 o-acute, \xB1 a-ogonek, \xEA e-ogonek, \xBF z-dot, \xB3 l-stroke.
    page += "</b></p>\n<p>brak danych</p>\n"
            "<p>Spr\xF3"
            "buj ponownie: wpisz inn\xB1 fraz\xEA lub wybierz kategori\xEA z listy poni\xBF"
            "ej.</p>\n"
            "<p>Katalog dzia\xB3"
            "a na skrypcie SEOKatalog.</p>\n</body>\n</html>\n";
    return page;
}

std::string compactResultsPage(const Route& route, std::string_view keyword, const Settings& settings)
{
    const std::string k = htmlEscape(asciiOnly(keyword));
    return "<html><body>\n<h1>Wyniki wyszukiwania</h1>\n<h2><a href=\"" + entryLink(settings, route.dir, 1)
           + "\" title=\"" + k + "\">" + k + "</a></h2>\n</body></html>\n";
}

// ASCII text in EBCDIC (IBM037); iconv knows the code page and gets it right.
std::string ebcdicOf(std::string_view ascii)
{
    const iconv_t cd = iconv_open("IBM037", "ASCII");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(ascii);
    std::string out(ascii.size(), '\0');
    char* in = const_cast<char*>(ascii.data());
    std::size_t inLeft = ascii.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const bool converted = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    return converted ? out : std::string(ascii);
}

std::string longLinkPage(const Route& route, std::string_view keyword, const Settings& settings)
{
    static const std::string tail(longLinkBytes, 'x');
    const std::string k = htmlEscape(asciiOnly(keyword));
    return "<html><body>\n<h1>Wyniki wyszukiwania</h1>\n<h2><a href=\"" + entryLink(settings, route.dir, 1) + "?" + tail
           + "\" title=\"" + k + "\">" + k + "</a></h2>\n</body></html>\n";
}

std::string nearLimitLinkPage(const Route& route, std::string_view keyword, const Settings& settings)
{
    const std::string k = htmlEscape(asciiOnly(keyword));
    const std::string head
        = "<html><body>\n<h1>Wyniki wyszukiwania</h1>\n<h2><a href=\"" + entryLink(settings, route.dir, 1) + "?";
    const std::string tail = "\" title=\"" + k + "\">" + k + "</a></h2>\n</body></html>\n";
    std::string page = head;
    page.append(nearLimitPageBytes - std::min(nearLimitPageBytes, head.size() + tail.size()), 'x');
    page += tail;
    return page;
}

// Spread over `duration`, a byte at a time; at least one byte.
void trickledOver(Reply& reply, std::chrono::milliseconds duration)
{
    if (reply.body.empty())
        reply.body = "<html><body><p>Prosz\xC4\x99 czeka\xC4\x87...</p></body></html>\n";
    reply.byteGap = std::max(std::chrono::milliseconds(1), duration / static_cast<long>(reply.body.size()));
}

std::string patternPage(const Route& route, std::string_view keyword, const Settings& settings)
{
    const std::string opening = "<h2><a href=\"\n";
    const std::string k = htmlEscape(asciiOnly(keyword));
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body>\n<h1>Wyniki wyszukiwania</h1>\n";
    page.reserve(page.size() + unterminatedEntries * opening.size() + 256);
    for (std::size_t i = 0; i < unterminatedEntries; ++i)
        page += opening;
    page += "<h2><a href=\"" + entryLink(settings, route.dir, 1) + "\" title=\"" + k + "\">" + k + "</a></h2>\n";
    page += "</body></html>\n";
    return page;
}

Reply closing(Reply reply)
{
    reply.close = true;
    return reply;
}

Reply atFirstPost(Fault fault, const Request& request, const Route& route, Context& context)
{
    const std::string self = "127.0.0.1:" + std::to_string(context.settings.port);
    switch (fault) {
    case Fault::Error500Post:
        return closing(htmlReply(500, "<html><body><h1>Internal Server Error</h1></body></html>\n"));
    case Fault::Reset: {
        Reply reply;
        reply.reset = true;
        return reply;
    }
    case Fault::Stall: {
        Reply reply = normalAnswer(request, route, context);
        reply.hold = context.settings.faultHold;
        return closing(std::move(reply));
    }
    case Fault::NotHttp: {
        Reply reply;
        reply.raw = "HELLO WORLD\r\n\r\n";
        return closing(std::move(reply));
    }
    case Fault::NotModified: {
        Reply reply;
        reply.status = 304;
        return closing(std::move(reply));
    }
    case Fault::Https:
        return closing(redirectReply("https://" + self + "/" + route.dir + "/szukaj.php"));
    case Fault::File:
        return closing(redirectReply("file:///etc/passwd"));
    case Fault::Gopher:
        return closing(redirectReply("gopher://127.0.0.1/"));
    case Fault::CookieFlood: {
        Reply reply = searchRedirect(route, context);
        for (int i = 1; i < floodCookies; ++i) {
            char cookie[64];
            std::snprintf(cookie, sizeof cookie, "okruch%03d=%08x; path=/", i, static_cast<unsigned>(i) * 2654435761u);
            reply.fields.emplace_back("Set-Cookie", std::string(cookie) + route.dir);
        }
        return closing(std::move(reply));
    }
    case Fault::Userinfo: {
        Reply reply = searchRedirect(route, context);
        for (auto& [name, value] : reply.fields)
            if (name == "Location")
                value = "http://uzytkownik:haslo@" + self + value;
        return closing(std::move(reply));
    }
    case Fault::HugeHeader: {
        Reply reply = searchRedirect(route, context);
        reply.fields.emplace_back("X-Wypelnienie", std::string(hugeHeaderBytes, 'w'));
        return closing(std::move(reply));
    }
    case Fault::HugeSearchAnswer: {
        Reply reply = searchRedirect(route, context);
        reply.declaredLength = reply.body.size() + hugeSearchAnswerBytes;
        reply.stream = std::make_shared<FillerBody>(hugeSearchAnswerBytes, std::string());
        return closing(std::move(reply));
    }
    default:
        return normalAnswer(request, route, context);
    }
}

Reply atResults(Fault fault, const Request& request, const Route& route, Context& context)
{
    const Settings& settings = context.settings;
    const std::string keyword = keywordOf(request, Step::Results);
    switch (fault) {
    case Fault::NotFound:
        return closing(htmlReply(404, "<html><body><h1>Not Found</h1></body></html>\n"));
    case Fault::Half: {
        Reply reply = htmlReply(200, resultsPage(route, keyword, true, settings));
        reply.declaredLength = reply.body.size();
        reply.body.resize(reply.body.size() / 2);
        return closing(std::move(reply));
    }
    case Fault::Trickle: {
        Reply reply = htmlReply(200, compactResultsPage(route, keyword, settings));
        reply.byteGap = std::chrono::milliseconds(5);
        return closing(std::move(reply));
    }
    case Fault::Drip: {
        Reply reply = htmlReply(200, chunkOf("<html><body>\n<h1>Wyniki wyszukiwania</h1>\n"));
        reply.fields.emplace_back("Transfer-Encoding", "chunked");
        reply.chunked = true;
        reply.stream = std::make_shared<EndlessChunks>("<!-- kropla -->\n");
        reply.byteGap = dripGap;
        return closing(std::move(reply));
    }
    case Fault::Huge: {
        const std::string page = resultsPage(route, keyword, true, settings, false);
        Reply reply = htmlReply(200, page.substr(0, page.size() - pageBottom().size()));
        reply.declaredLength = hugeBytes;
        reply.stream = std::make_shared<FillerBody>(hugeBytes - reply.body.size() - pageBottom().size(),
                                                    std::string(pageBottom()));
        return closing(std::move(reply));
    }
    case Fault::Endless: {
        const std::string page = resultsPage(route, keyword, true, settings, false);
        Reply reply = htmlReply(200, chunkOf(std::string_view(page).substr(0, page.size() - pageBottom().size())));
        reply.fields.emplace_back("Transfer-Encoding", "chunked");
        reply.chunked = true;
        reply.stream = std::make_shared<EndlessChunks>(std::string_view(fillerBlock()).substr(0, 16 * 1024));
        return closing(std::move(reply));
    }
    case Fault::BadUtf8: {
        Reply reply;
        reply.fields.emplace_back("Content-Type", "text/html");
        reply.body = latin2Page(keyword);
        return closing(std::move(reply));
    }
    case Fault::Ebcdic: {
        Reply reply;
        reply.fields.emplace_back("Content-Type", "text/html; charset=IBM037");
        reply.body = ebcdicOf(compactResultsPage(route, keyword, settings));
        return closing(std::move(reply));
    }
    case Fault::LongLink:
        return closing(htmlReply(200, longLinkPage(route, keyword, settings)));
    case Fault::NearLimitLink:
        return closing(htmlReply(200, nearLimitLinkPage(route, keyword, settings)));
    case Fault::ResultsRedirect: {
        Reply reply = redirectReply(request.target);
        reply.body = compactResultsPage(route, keyword, settings);
        return closing(std::move(reply));
    }
    case Fault::MarkupStatus: {
        Reply reply = htmlReply(200, compactResultsPage(route, keyword, settings));
        reply.statusLine = kMarkupStatusLine;
        return closing(std::move(reply));
    }
    case Fault::Gzip: {
        Reply reply = htmlReply(200, gzipped(resultsPage(route, keyword, true, settings)));
        reply.fields.emplace_back("Content-Encoding", "gzip");
        return closing(std::move(reply));
    }
    case Fault::Pattern:
        return closing(htmlReply(200, patternPage(route, keyword, settings)));
    default:
        return normalAnswer(request, route, context);
    }
}

std::string plainPage(std::string_view title, std::string_view text)
{
    std::string page = "<html><head><title>";
    page += title;
    page += "</title></head><body>\n<h1>";
    page += title;
    page += "</h1>\n<p>";
    page += text;
    page += "</p>\n</body></html>\n";
    return page;
}

// What a directory that stopped working answers to every request; nothing
// for a fault of another kind.
std::optional<Reply> deadAnswer(Fault fault, const Request& request, const Settings& settings)
{
    switch (fault) {
    case Fault::Silent: {
        Reply reply;
        reply.silent = true;
        return reply;
    }
    case Fault::BadGateway:
        return closing(htmlReply(502, plainPage("502 Bad Gateway", "nginx")));
    case Fault::Unavailable:
        return closing(htmlReply(
            503, plainPage("Service Unavailable", "The server is temporarily unable to service your request.")));
    case Fault::Unauthorized: {
        Reply reply = htmlReply(401, plainPage("Unauthorized", "This directory is closed."));
        reply.fields.emplace_back("WWW-Authenticate", "Basic realm=\"katalog\"");
        return closing(std::move(reply));
    }
    case Fault::Forbidden:
        return closing(htmlReply(403, plainPage("Forbidden", "You don't have permission to access this resource.")));
    case Fault::TooManyRequests:
        return closing(htmlReply(429, plainPage("Too Many Requests", "Your address has been blocked.")));
    case Fault::Challenge:
        return closing(htmlReply(403, plainPage("Just a moment...", "Checking your browser before accessing the site. "
                                                                    "Enable JavaScript and cookies to continue.")));
    case Fault::Moved: {
        Reply reply = redirectReply("http://" + std::string(kOtherAddress) + ":" + std::to_string(settings.port)
                                    + request.target);
        reply.status = 301;
        return closing(std::move(reply));
    }
    case Fault::Parked:
        return closing(htmlReply(
            200, plainPage("This domain is for sale", "Buy this domain today. Related searches: web directory.")));
    default:
        return std::nullopt;
    }
}

// What a directory that wants a polite client answers to an impolite one;
// nothing for a request that comes in good time.
std::optional<Reply> impoliteAnswer(Fault fault, const Request& request, const Route& route, Context& context)
{
    if (fault == Fault::TooSoon && route.step == Step::Search) {
        const auto now = std::chrono::steady_clock::now();
        const auto [last, first] = context.lastSearches.try_emplace(route.dir, now);
        if (!first && now - last->second < std::chrono::seconds(kSearchIntervalSeconds)) {
            Reply reply = htmlReply(429, plainPage("Too Many Requests", "Zbyt wiele zapyta\xC5\x84."));
            reply.fields.emplace_back("Retry-After", std::to_string(kSearchIntervalSeconds));
            return closing(std::move(reply));
        }
        last->second = now;
    }
    if (fault == Fault::OneAtATime) {
        std::weak_ptr<void>& busy = context.busyDirectories[route.dir];
        if (!busy.expired())
            return closing(htmlReply(503, plainPage("Service Unavailable", "Too many connections.")));
        Reply reply = normalAnswer(request, route, context);
        reply.lease = std::make_shared<char>('\0');
        busy = reply.lease;
        if (route.step == Step::Search)
            reply.hold = std::chrono::milliseconds(kOneAtATimeHoldMs);
        return reply;
    }
    return std::nullopt;
}

} // namespace

std::optional<Reply> faultAnswer(const Request& request, const Route& route, Context& context)
{
    const FaultDirectory* kind = kindOf(route.dir);
    if (kind == nullptr)
        return std::nullopt;
    if (auto dead = deadAnswer(kind->fault, request, context.settings))
        return dead;
    if (auto impolite = impoliteAnswer(kind->fault, request, route, context))
        return impolite;
    switch (kind->fault) {
    case Fault::Loop:
        return closing(redirectReply(request.target));
    case Fault::Interim: {
        Reply reply = normalAnswer(request, route, context);
        for (int i = 0; i < interimAnswers; ++i)
            reply.interim += "HTTP/1.1 100 Continue\r\n\r\n";
        return reply;
    }
    case Fault::SlowFlow: {
        // Each answer alone within a client's limit on an exchange, the
        // three of a search together beyond it.
        Reply reply = normalAnswer(request, route, context);
        trickledOver(reply, context.settings.faultHold / 3);
        return closing(std::move(reply));
    }
    default:
        break;
    }
    // The catalogue says which answer of the flow misbehaves.
    if (kind->step == FaultStep::Search && route.step == Step::Search)
        return atFirstPost(kind->fault, request, route, context);
    if (kind->step == FaultStep::Results && route.step == Step::Results)
        return atResults(kind->fault, request, route, context);
    return normalAnswer(request, route, context);
}

} // namespace dirserver
