#pragma once
// The part of the HTML standard's tree construction that tells where an
// element stands: its open ancestors (which of them hide it), whether it is
// in a template's inert contents, when it ends. Enough to judge a page's
// links as a browser shows them, in time and memory linear in the page.

#include "core/HtmlTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Where an element or a text stands.
struct HtmlPlace {
    bool hidden = false; // in <noscript>, or under the hidden attribute or an inline display:none
    bool inert = false; // in a template's contents: not part of the page
};

class HtmlTreeReader {
public:
    // Every start tag that makes an element, void ones included. True asks
    // to hear of the element's end (Ended), which comes once, and only for
    // the last element that asked.
    virtual bool Element(const HtmlTag& tag, HtmlPlace place) = 0;
    virtual void Ended() = 0;
    virtual void Text(std::string_view utf8, HtmlPlace place) = 0;
    virtual bool WantsText() const = 0;

protected:
    ~HtmlTreeReader() = default;
};

// Open elements beyond this depth are counted, not kept: browsers too stop
// nesting there (Blink at 512), and every look through the stack stays
// bounded. Beyond it an end tag closes the deepest counted element, and a
// hidden one hides all that is deeper until the depth falls below it again.
inline constexpr std::size_t kDeepestKeptElement = 512;

// Whether an inline style hides its element: the last display or visibility
// declaration of it says none, hidden or collapse.
bool StyleHides(std::string_view style);

void ReadHtmlTree(std::string_view utf8, HtmlTreeReader& reader);

} // namespace core
