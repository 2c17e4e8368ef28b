/*
 * Trims each line, then cuts it at its last slash or, for an Orbisk list, at its last tab; blank
 * lines and Orbisk lines lacking the marker or a tab are skipped, so a caption's index need not
 * match its line's.
 */
#include "AddressList.h"

#include "text/Text.h"

namespace core {

namespace {
constexpr std::string_view kExportKey = "SEOKatalog";
}

std::string CutAtLastSlash(std::string_view text)
{
    const size_t slash = text.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(text);
    const size_t scheme = text.find("://");
    if (scheme != std::string_view::npos && slash == scheme + 2)
        return std::string(text);
    return std::string(text.substr(0, slash));
}

std::optional<std::string> CaptionFromLine(std::string_view line, ListKind kind)
{
    const std::string_view trimmed = text::Trim(line);
    if (trimmed.empty())
        return std::nullopt;
    if (kind == ListKind::Plain)
        return CutAtLastSlash(trimmed);
    if (!text::Contains(trimmed, kExportKey))
        return std::nullopt;
    const size_t tab = trimmed.rfind('\t');
    if (tab == std::string_view::npos)
        return std::nullopt;
    // Earlier tabs stay in the caption, and no slash is cut here.
    return "http://" + std::string(trimmed.substr(0, tab));
}

std::vector<std::string> CaptionsFromLines(const std::vector<std::string>& lines, ListKind kind)
{
    std::vector<std::string> captions;
    captions.reserve(lines.size());
    for (const auto& line : lines)
        if (auto caption = CaptionFromLine(line, kind))
            captions.push_back(std::move(*caption));
    return captions;
}

} // namespace core
