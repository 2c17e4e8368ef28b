#include "TextFileLines.h"

#include "CodePage.h"
#include "Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace text {

std::vector<std::string> SplitLines(std::string_view text)
{
    if (auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> LinesFromFileBytes(std::string_view bytes)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(bom))
        bytes.remove_prefix(bom.size());
    if (auto nul = bytes.find('\0'); nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    bool ascii = true;
    for (unsigned char c : bytes)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii && IsValidUtf8(bytes))
        return SplitLines(Utf8ToCp1250(bytes));
    return SplitLines(bytes);
}

std::vector<std::string> LoadLinesFromFile(const std::string& path, const std::string& displayName)
{
    auto fail = [&](int error) {
        throw EFOpenError("Cannot open file \"" + displayName + "\". " + Utf8ToCp1250(std::strerror(error)));
    };
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        fail(errno);
    std::string bytes;
    char buffer[64 * 1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, n);
    if (std::ferror(file.get()))
        fail(errno ? errno : EIO);
    return LinesFromFileBytes(bytes);
}

} // namespace text
