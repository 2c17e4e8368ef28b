#pragma once
// Reading HTML as browsers read it: the HTML standard's tokenizer, in time
// linear in the page. What the tree builder decides (which elements hold
// text rather than markup, where foreign content begins) comes back from
// the sink that takes the tokens.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct HtmlAttribute {
    std::string name; // lower case
    std::string value; // character references decoded, UTF-8
};

struct HtmlTag {
    std::string name; // lower case, UTF-8
    // The first kMostAttributes distinct attributes of the tag, and past
    // them those of the few names that links and robots rules are read by
    // (href, rel, hidden, style, ...); a duplicate of a kept one is dropped,
    // as the standard drops it, and the rest are read over without a look,
    // so that no tag costs more than its length.
    // The first attributeCount slots hold them; the rest are buffers kept
    // for the next tag, so that a page of tags allocates next to nothing.
    std::vector<HtmlAttribute> attributes;
    std::size_t attributeCount = 0;
    bool selfClosing = false;

    // The value of the attribute, nullptr when the tag has none of that name.
    const std::string* Find(std::string_view attributeName) const;
};

inline constexpr std::size_t kMostAttributes = 64;
// Longer names are kept cut to this: no name that matters is longer.
// Values are kept whole up to a page's length: a meta robots may hold its
// nofollow after 100 000 other tokens, and a kept value is never more than
// one copy of its tag.
inline constexpr std::size_t kLongestTagName = 64;
inline constexpr std::size_t kLongestAttributeValue = std::size_t {8} << 20;

// How the tokenizer goes on after a start tag.
enum class HtmlTextMode {
    Markup, // the data state
    EscapableText, // RCDATA: textarea, title
    RawText, // style, xmp, iframe, noembed, noframes
    ScriptText, // script, with its escapes
    PlainText, // plaintext: the rest of the page is text
};

class HtmlTokenSink {
public:
    virtual HtmlTextMode StartTag(const HtmlTag& tag) = 0;
    virtual void EndTag(const HtmlTag& tag) = 0;
    // Text of the data state, references decoded; asked for only while
    // WantsText() says so.
    virtual void Text(std::string_view utf8) = 0;
    virtual bool WantsText() const = 0;
    // The tree builder's adjusted current node is not an HTML element: only
    // there is <![CDATA[ a section rather than a bogus comment.
    virtual bool InForeignContent() const = 0;

protected:
    ~HtmlTokenSink() = default;
};

// Hands every token of the page to the sink. The page is UTF-8; comments,
// doctypes and the text of raw-text elements are read over.
void TokenizeHtml(std::string_view utf8, HtmlTokenSink& sink);

// Appends text with its character references decoded as the standard
// decodes them: inAttribute applies its rule for a named reference without
// ';' that is followed by '=' or a letter or digit (left as it is).
void AppendDecodedReferences(std::string& out, std::string_view text, bool inAttribute);

// An address as an attribute held it in a Windows-1250 text, its character
// references decoded as a browser decodes them in an href: a character that
// Windows-1250 lacks is written as percent-encoded UTF-8, as a browser sends
// it.
std::string DecodeCharacterReferences(std::string_view cp1250);

} // namespace core
