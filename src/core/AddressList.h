#pragma once
// Turning the lines of a list file into the captions of the address table.

#include "core/ResultColumns.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class ListKind {
    Plain, // one directory address per line
    Orbisk, // the TAB-separated directory list exported by Orbisk
};

// The text up to its last "/". An address whose only slashes are the two of
// its scheme ("http://host") is kept whole, so that it can still be searched.
std::string CutAtLastSlash(std::string_view text);

// The caption a list line yields, or nothing for a line that yields no row.
std::optional<std::string> CaptionFromLine(std::string_view line, ListKind kind);

std::vector<std::string> CaptionsFromLines(const std::vector<std::string>& lines, ListKind kind);

} // namespace core
