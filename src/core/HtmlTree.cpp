#include "HtmlTree.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace core {

namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isVoid(std::string_view name)
{
    return isOneOf(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input",
                          "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

bool isHeading(std::string_view name) { return isOneOf(name, {"h1", "h2", "h3", "h4", "h5", "h6"}); }

constexpr std::array<std::string_view, 14> kFormatting
    = {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"};

int formattingIndex(std::string_view name)
{
    const auto* const found = std::find(kFormatting.begin(), kFormatting.end(), name);
    return found == kFormatting.end() ? -1 : static_cast<int>(found - kFormatting.begin());
}

// Where "in scope" stops looking, and where the list of active formatting
// elements has a marker.
bool isScopeBoundary(std::string_view name)
{
    return isOneOf(name, {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"});
}

bool isSpecial(std::string_view name)
{
    return isScopeBoundary(name) || isHeading(name)
           || isOneOf(name, {"address",    "area",       "article",  "aside",    "base",    "basefont", "bgsound",
                             "blockquote", "body",       "br",       "button",   "center",  "col",      "colgroup",
                             "dd",         "details",    "dir",      "div",      "dl",      "dt",       "embed",
                             "fieldset",   "figcaption", "figure",   "footer",   "form",    "frame",    "frameset",
                             "head",       "header",     "hgroup",   "hr",       "iframe",  "img",      "input",
                             "keygen",     "li",         "link",     "listing",  "main",    "menu",     "meta",
                             "nav",        "noembed",    "noframes", "noscript", "ol",      "p",        "param",
                             "plaintext",  "pre",        "script",   "search",   "section", "select",   "source",
                             "style",      "summary",    "tbody",    "textarea", "tfoot",   "thead",    "title",
                             "tr",         "track",      "ul",       "wbr",      "xmp"});
}

bool closesParagraph(std::string_view name)
{
    return isHeading(name)
           || isOneOf(name, {"address",   "article", "aside",   "blockquote", "center",     "details", "dialog",
                             "dir",       "div",     "dl",      "fieldset",   "figcaption", "figure",  "footer",
                             "header",    "hgroup",  "main",    "menu",       "nav",        "ol",      "p",
                             "search",    "section", "summary", "ul",         "pre",        "listing", "form",
                             "plaintext", "xmp",     "hr",      "li",         "dd",         "dt"});
}

// A start tag that leaves foreign content for HTML.
bool breaksOut(const HtmlTag& tag)
{
    if (tag.name == "font")
        return tag.Find("color") != nullptr || tag.Find("face") != nullptr || tag.Find("size") != nullptr;
    return isHeading(tag.name)
           || isOneOf(tag.name,
                      {"b",      "big",  "blockquote", "body",  "br",  "center", "code", "dd",    "div",     "dl",
                       "dt",     "em",   "embed",      "head",  "hr",  "i",      "img",  "li",    "listing", "menu",
                       "meta",   "nobr", "ol",         "p",     "pre", "ruby",   "s",    "small", "span",    "strong",
                       "strike", "sub",  "sup",        "table", "tt",  "u",      "ul",   "var"});
}

HtmlTextMode textModeOf(std::string_view name)
{
    if (name == "title" || name == "textarea")
        return HtmlTextMode::EscapableText;
    if (isOneOf(name, {"style", "xmp", "iframe", "noembed", "noframes"}))
        return HtmlTextMode::RawText;
    if (name == "script")
        return HtmlTextMode::ScriptText;
    if (name == "plaintext")
        return HtmlTextMode::PlainText;
    return HtmlTextMode::Markup;
}

enum class Space : unsigned char { Html, Svg, MathMl };

// Where HTML goes on inside foreign content.
bool isIntegrationPoint(Space space, std::string_view name)
{
    if (space == Space::Svg)
        return isOneOf(name, {"foreignobject", "desc", "title"});
    return space == Space::MathMl && isOneOf(name, {"mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
}

bool tagHides(const HtmlTag& tag)
{
    const std::string* style = tag.Find("style");
    return tag.Find("hidden") != nullptr || (style != nullptr && StyleHides(*style));
}

struct Open {
    std::string name;
    Space space = Space::Html;
    bool special = false; // an HTML element of the standard's special category
    bool boundary = false; // an HTML element where "in scope" stops
    bool hides = false; // this element itself
    std::uint32_t hiding = 0; // hiding elements from the root to this one
    std::uint32_t templates = 0; // templates from the root to this one
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

class Tree final : public HtmlTokenSink {
public:
    explicit Tree(HtmlTreeReader& reader) : m_reader(reader) { m_open.reserve(kDeepestKeptElement); }

    HtmlTextMode StartTag(const HtmlTag& tag) override
    {
        if (inForeignContent() && !breaksOut(tag))
            return foreignElement(tag, m_open.back().space);
        while (inForeignContent())
            popTo(m_open.size() - 1);
        if (tag.name == "svg" || tag.name == "math")
            return foreignElement(tag, tag.name == "svg" ? Space::Svg : Space::MathMl);
        if (isOneOf(tag.name, {"html", "head", "body"})) {
            // Their attributes go to the one element of each: hidden there,
            // the whole page is.
            m_pageHidden = m_pageHidden || (tag.name != "head" && tagHides(tag));
            return HtmlTextMode::Markup;
        }
        closeImplied(tag.name);
        const std::string_view name = tag.name == "image" ? std::string_view("img") : std::string_view(tag.name);
        const bool hides = tagHides(tag) || name == "noscript";
        const std::size_t parent = parentFor(name);
        HtmlPlace place = placeUnder(parent);
        place.hidden = place.hidden || hides;
        const bool watch = m_reader.Element(tag, place);
        if (isVoid(name)) {
            if (watch)
                m_reader.Ended();
            return HtmlTextMode::Markup;
        }
        push(name, Space::Html, hides, parent, watch);
        return textModeOf(name);
    }

    void EndTag(const HtmlTag& tag) override
    {
        if (m_uncounted > 0) {
            pop();
            return;
        }
        if (formattingIndex(tag.name) >= 0) {
            adopt(tag.name);
            return;
        }
        if (isOneOf(tag.name, {"br", "html", "body"}))
            return;
        // No element of that name is open, or the last look found one in
        // the way and the stack is as it was: nothing to close.
        const auto open = m_openByName.find(tag.name);
        if (open == m_openByName.end() || (m_blockedAt == m_changes && m_blocked == tag.name))
            return;
        const bool special = isSpecial(tag.name);
        for (std::size_t i = m_open.size(); i-- > 0;) {
            if (m_open[i].name == tag.name) {
                popTo(i);
                return;
            }
            if (special ? m_open[i].boundary : m_open[i].special)
                break;
        }
        m_blocked = tag.name;
        m_blockedAt = m_changes;
    }

    void Text(std::string_view utf8) override { m_reader.Text(utf8, placeUnder(parentFor("#text"))); }
    bool WantsText() const override { return m_reader.WantsText(); }
    bool InForeignContent() const override { return !m_open.empty() && m_open.back().space != Space::Html; }

private:
    bool inForeignContent() const
    {
        return InForeignContent() && !isIntegrationPoint(m_open.back().space, m_open.back().name);
    }

    HtmlTextMode foreignElement(const HtmlTag& tag, Space space)
    {
        const bool hides = tagHides(tag);
        HtmlPlace place = placeUnder(m_open.size());
        place.hidden = place.hidden || hides;
        const bool watch = m_reader.Element(tag, place);
        if (tag.selfClosing) {
            if (watch)
                m_reader.Ended();
        } else {
            push(tag.name, space, hides, m_open.size(), watch);
        }
        return HtmlTextMode::Markup;
    }

    // The elements a start tag closes: an open paragraph before a block, a
    // list item before another, a heading before a heading, a link before
    // a link (as the adoption agency does it).
    void closeImplied(std::string_view name)
    {
        if (closesParagraph(name) && m_counts[kParagraph] > 0)
            closeInScope("p");
        if ((name == "li" || name == "dd" || name == "dt") && m_counts[kListItem] > 0)
            closeListItem(name);
        if (isHeading(name) && !m_open.empty() && m_uncounted == 0 && isHeading(m_open.back().name))
            popTo(m_open.size() - 1);
        if ((name == "a" || name == "nobr") && m_counts[static_cast<std::size_t>(formattingIndex(name))] > 0)
            adopt(name);
    }

    void closeInScope(std::string_view name)
    {
        for (std::size_t i = m_open.size(); i-- > 0;) {
            if (m_open[i].name == name && m_open[i].space == Space::Html) {
                popTo(i);
                return;
            }
            if (m_open[i].boundary || m_open[i].name == "button")
                return;
        }
    }

    void closeListItem(std::string_view name)
    {
        const bool definition = name != "li";
        for (std::size_t i = m_open.size(); i-- > 0;) {
            const std::string& open = m_open[i].name;
            if (definition ? (open == "dd" || open == "dt") : open == "li") {
                popTo(i);
                return;
            }
            if (m_open[i].special && !isOneOf(open, {"address", "div", "p"}))
                return;
        }
    }

    // The adoption agency, as far as the stack of open elements goes: the
    // formatting element leaves it, and so do the elements between it and
    // the first special one above it that are no formatting elements, or
    // that lie past the third (the standard's inner loop). The clones it
    // makes carry the hiding of the elements they copy, so they change
    // nothing here.
    void adopt(std::string_view name)
    {
        if (m_counts[static_cast<std::size_t>(formattingIndex(name))] == 0)
            return;
        std::size_t at = kNone;
        for (std::size_t i = m_open.size(); i-- > 0;) {
            if (m_open[i].name == name && m_open[i].space == Space::Html) {
                at = i;
                break;
            }
            if (m_open[i].boundary)
                return;
        }
        if (at == kNone)
            return;
        std::size_t furthest = at + 1;
        while (furthest < m_open.size() && !m_open[furthest].special)
            ++furthest;
        if (furthest == m_open.size()) {
            popTo(at);
            return;
        }
        int inner = 0;
        for (std::size_t i = furthest; i-- > at + 1;)
            if (++inner > 3 || formattingIndex(m_open[i].name) < 0)
                removeAt(i);
        removeAt(at);
    }

    // Where a new element goes: under the current node, or before the
    // table when the current node is a table's part and the element no
    // part of a table (the standard's foster parenting). The index of the
    // parent in the stack, plus one.
    std::size_t parentFor(std::string_view name) const
    {
        if (m_open.empty() || m_uncounted > 0
            || !isOneOf(m_open.back().name, {"table", "tbody", "thead", "tfoot", "tr"})
            || isOneOf(name, {"caption", "colgroup", "col", "tbody", "tfoot", "thead", "tr", "td", "th", "table",
                              "style", "script", "template", "form", "input"}))
            return m_open.size();
        for (std::size_t i = m_open.size(); i-- > 0;)
            if (m_open[i].name == "table")
                return i;
        return m_open.size();
    }

    // The place of what goes under the first `parent` open elements.
    HtmlPlace placeUnder(std::size_t parent) const
    {
        HtmlPlace place;
        place.hidden = m_pageHidden || (m_uncounted > 0 && m_hiddenFrom != kNone);
        if (parent > 0) {
            place.hidden = place.hidden || m_open[parent - 1].hiding > 0;
            place.inert = m_open[parent - 1].templates > 0;
        }
        return place;
    }

    std::size_t depth() const { return m_open.size() + m_uncounted; }

    void push(std::string_view name, Space space, bool hides, std::size_t parent, bool watch)
    {
        if (watch)
            m_watched = depth();
        if (m_open.size() >= kDeepestKeptElement) {
            if (hides && m_hiddenFrom == kNone)
                m_hiddenFrom = depth();
            ++m_uncounted;
            return;
        }
        Open open;
        open.name.assign(name);
        open.space = space;
        open.hides = hides;
        open.special = space == Space::Html ? isSpecial(name) : isIntegrationPoint(space, name);
        open.boundary = space == Space::Html ? isScopeBoundary(name) : isIntegrationPoint(space, name);
        open.hiding = (parent > 0 ? m_open[parent - 1].hiding : 0) + (hides ? 1 : 0);
        open.templates = (parent > 0 ? m_open[parent - 1].templates : 0) + (name == "template" ? 1 : 0);
        count(open.name, 1);
        m_open.push_back(std::move(open));
        ++m_changes;
    }

    void pop()
    {
        if (m_uncounted > 0) {
            --m_uncounted;
        } else {
            count(m_open.back().name, -1);
            m_open.pop_back();
            ++m_changes;
        }
        if (m_hiddenFrom != kNone && depth() <= m_hiddenFrom)
            m_hiddenFrom = kNone;
        if (m_watched != kNone && depth() <= m_watched) {
            m_watched = kNone;
            m_reader.Ended();
        }
    }

    // Pops the element at `at` and every one above it.
    void popTo(std::size_t at)
    {
        while (depth() > at)
            pop();
    }

    void removeAt(std::size_t at)
    {
        count(m_open[at].name, -1);
        ++m_changes;
        m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < m_open.size(); ++i) {
            m_open[i].hiding = (i > 0 ? m_open[i - 1].hiding : 0) + (m_open[i].hides ? 1 : 0);
            m_open[i].templates = (i > 0 ? m_open[i - 1].templates : 0) + (m_open[i].name == "template" ? 1 : 0);
        }
        if (m_watched == at) {
            m_watched = kNone;
            m_reader.Ended();
        } else if (m_watched != kNone && m_watched > at) {
            --m_watched;
        }
    }

    // Open elements of the names that start tags look for, so that a tag
    // looks through the stack only when it may find one.
    static constexpr std::size_t kParagraph = kFormatting.size();
    static constexpr std::size_t kListItem = kParagraph + 1;

    void count(const std::string& name, int change)
    {
        // Names no longer open go, so that the map holds only open ones.
        if (const auto found = m_openByName.find(name); found != m_openByName.end()) {
            found->second += change;
            if (found->second == 0)
                m_openByName.erase(found);
        } else if (change > 0) {
            m_openByName.emplace(name, change);
        }
        const int formatting = formattingIndex(name);
        if (formatting >= 0)
            m_counts[static_cast<std::size_t>(formatting)] += change;
        else if (name == "p")
            m_counts[kParagraph] += change;
        else if (name == "li" || name == "dd" || name == "dt")
            m_counts[kListItem] += change;
    }

    HtmlTreeReader& m_reader;
    std::vector<Open> m_open;
    std::size_t m_uncounted = 0;
    std::size_t m_hiddenFrom = kNone; // the depth of the first hiding element past the kept ones
    std::size_t m_watched = kNone; // the depth of the element whose end the reader waits for
    bool m_pageHidden = false;
    std::array<int, kListItem + 1> m_counts {};
    // Changes to the kept stack so far, and the end tag that last found
    // its element blocked, at which change.
    std::uint64_t m_changes = 0;
    std::string m_blocked;
    std::uint64_t m_blockedAt = static_cast<std::uint64_t>(-1);
    // Open elements by name: at most kDeepestKeptElement names.
    std::unordered_map<std::string, int> m_openByName;
};

std::string withoutComments(std::string_view style)
{
    std::string out;
    out.reserve(style.size());
    for (std::size_t i = 0; i < style.size();) {
        if (style.compare(i, 2, "/*") == 0) {
            const std::size_t end = style.find("*/", i + 2);
            i = end == std::string_view::npos ? style.size() : end + 2;
            out += ' ';
        } else {
            out += style[i] >= 'A' && style[i] <= 'Z' ? static_cast<char>(style[i] - 'A' + 'a') : style[i];
            ++i;
        }
    }
    return out;
}

std::string_view trimmedCss(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool StyleHides(std::string_view style)
{
    const std::string css = withoutComments(style);
    bool displayNone = false;
    bool invisible = false;
    std::size_t start = 0;
    while (start < css.size()) {
        std::size_t end = css.find(';', start);
        if (end == std::string::npos)
            end = css.size();
        const std::string_view declaration = std::string_view(css).substr(start, end - start);
        start = end + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view property = trimmedCss(declaration.substr(0, colon));
        std::string_view value = trimmedCss(declaration.substr(colon + 1));
        if (const std::size_t important = value.find('!'); important != std::string_view::npos)
            value = trimmedCss(value.substr(0, important));
        if (property == "display")
            displayNone = value == "none";
        else if (property == "visibility")
            invisible = value == "hidden" || value == "collapse";
    }
    return displayNone || invisible;
}

void ReadHtmlTree(std::string_view utf8, HtmlTreeReader& reader)
{
    Tree tree(reader);
    TokenizeHtml(utf8, tree);
}

} // namespace core
