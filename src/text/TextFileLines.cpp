/*
 * Loads a list file in three steps: LoadLinesFromFile opens and vets it, ReadToEnd collects its
 * bytes under a limit, and LinesFromFileBytes settles the encoding before SplitLines cuts the
 * text. Failures on the way become EFOpenError with the display name, including the system_error
 * that ReadToEnd throws.
 */
#include "TextFileLines.h"

#include "text/CodePage.h"
#include "text/ErrnoText.h"
#include "text/Errors.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace text {
namespace {

// Closes the descriptor on every way out, including the exceptions that LoadLinesFromFile throws.
// A copy would close the same number twice.
struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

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
        // CR LF counts as one break, so "a\r\n\r\nb" gives "a", an empty line and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A final break opens no further line: "a\n" gives one line, while "a\n\n" gives "a" and an
    // empty one.
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> LinesFromFileBytes(std::string_view bytes)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(bom))
        bytes.remove_prefix(bom.size());
    // Cut before the encoding is judged, so that bytes after the NUL cannot sway the choice.
    if (auto nul = bytes.find('\0'); nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    bool ascii = true;
    for (unsigned char c : bytes)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    // Pure ASCII reads the same in both encodings and skips the conversion.
    if (!ascii && IsValidUtf8(bytes))
        return SplitLines(Utf8ToCp1250(bytes));
    return SplitLines(bytes);
}

std::optional<std::string> ReadToEnd(int fd, std::uint64_t limit, std::size_t expected)
{
    std::string bytes;
    bytes.reserve(expected);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category());
        if (n == 0)
            return bytes;
        // Checked before appending, so the result never exceeds the limit; a file of exactly that
        // size is accepted.
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::vector<std::string> LoadLinesFromFile(const std::string& path, const std::string& displayName)
{
    // Throws in every case, and so does fail below; the code after each call relies on not being
    // reached with a bad descriptor, status or result.
    auto refuse
        = [&](const std::string& reason) { throw EFOpenError("Cannot open file \"" + displayName + "\". " + reason); };
    auto fail = [&](int error) { refuse(ErrnoText(error)); };
    // Not blocking: a FIFO without a writer would hold the window in open()
    // and a terminal in read(). What is not a regular file is refused before
    // any byte is read, as /dev/zero would never end.
    const FileDescriptor file {::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    const int fd = file.fd;
    if (fd < 0)
        fail(errno);
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        fail(errno);
    if (!S_ISREG(status.st_mode))
        refuse("Not a regular file");
    const std::string tooLarge = "File larger than " + std::to_string(kLargestListFile) + " bytes";
    // Refuses an oversized file before reading it. The size is only a snapshot, so ReadToEnd
    // enforces the same limit again.
    if (static_cast<std::uint64_t>(status.st_size) > kLargestListFile)
        refuse(tooLarge);
    std::optional<std::string> bytes;
    try {
        bytes = ReadToEnd(fd, kLargestListFile, static_cast<std::size_t>(status.st_size));
    } catch (const std::system_error& error) {
        fail(error.code().value());
    }
    if (!bytes)
        refuse(tooLarge);
    return LinesFromFileBytes(*bytes);
}

} // namespace text
