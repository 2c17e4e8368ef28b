/*
 * Reads, checks and writes the list of watched domains. Reading goes from fileBytes, which refuses
 * unsuitable files, through utf8Lines to ParseWatchFile, which turns each line into a
 * WatchedDomain or throws at the first bad one. The inner checks throw a WatchError with the bare
 * reason; domainOfLine adds the line number and ReadWatchFile the file name. Writing compares the
 * stored domains with those the caller saw, if given, then checks the target, makes its folder and
 * commits the whole text. CheckedDomain and CheckListFile hold the rules that let WatchFileText
 * write fields without escaping.
 */
#include "WatchFile.h"

#include "files/SafeFile.h"
#include "files/UniqueFd.h"
#include "net/HostName.h"
#include "text/CodePage.h"
#include "text/Text.h"
#include "text/TextFileLines.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace watch {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kVersionWord = "wersja";
constexpr char kSeparator = ';';
constexpr std::size_t kFields = 5;
// The main window refuses a shorter domain before Start.
constexpr std::size_t kShortestDomain = 4;

// Throws the reason without a file name, which is not known at this depth. Since it never returns,
// choiceOf and listKindOf need no value after their last check.
[[noreturn]] void fail(WatchProblem problem, std::size_t line = 0, std::size_t firstLine = 0)
{
    const WatchFailure failure {problem, line, firstLine, 0};
    throw WatchError(failure, ProblemText(failure));
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The lines of the file as UTF-8: a file that is no UTF-8 was written by
// hand in the program's own code page.
std::vector<std::string> utf8Lines(std::string_view bytes)
{
    if (bytes.starts_with(kBom))
        bytes.remove_prefix(kBom.size());
    // The lines end at a NUL byte; what follows would be dropped unseen.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        fail(WatchProblem::NulByte, text::SplitLines(std::string(bytes.substr(0, nul)) + "x").size());
    // The encoding is decided for the file as a whole: one byte sequence that is not UTF-8 makes
    // every line be read as Windows-1250.
    if (text::IsValidUtf8(bytes))
        return text::SplitLines(bytes);
    return text::SplitLines(text::Cp1250ToUtf8(bytes));
}

// Cuts at the first four separators and leaves the rest whole, so "a.pl; orbisk; tak; nie;
// /x;y.txt" gives "/x;y.txt" as its fifth field. A shorter line gives fewer fields, which the
// caller must check before indexing. The views point into the line, which has to outlive them.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < kFields) {
        const std::size_t at = line.find(kSeparator);
        if (at == std::string_view::npos)
            break;
        fields.push_back(text::Trim(line.substr(0, at)));
        line.remove_prefix(at + 1);
    }
    fields.push_back(text::Trim(line));
    return fields;
}

bool choiceOf(std::string_view field, std::size_t line)
{
    if (field == "tak")
        return true;
    if (field == "nie")
        return false;
    fail(WatchProblem::UnknownChoice, line);
}

core::ListKind listKindOf(std::string_view field, std::size_t line)
{
    // The spelling without the Polish letter is taken too, for a file typed by hand. The literals
    // are UTF-8, which is why the lines are converted before they are split.
    if (field == "zwykła" || field == "zwykla")
        return core::ListKind::Plain;
    if (text::AsciiLower(field) == "orbisk")
        return core::ListKind::Orbisk;
    fail(WatchProblem::UnknownListKind, line);
}

// The host as the resolver would ask for it, so that case, the IDNA form
// and a final dot make no second domain.
std::string hostKey(std::string_view domain)
{
    // The scheme is added because the function takes an address, and its seven characters are cut
    // off again afterwards. "Klient.PL." and "klient.pl" both end as "klient.pl".
    std::string host = net::AsciiHostAddress("http://" + std::string(domain));
    host = text::AsciiLower(std::string_view(host).substr(7));
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    return host;
}

WatchedDomain domainOfLine(std::string_view line, std::size_t number)
{
    const std::vector<std::string_view> fields = fieldsOf(line);
    if (fields.size() < kFields)
        fail(WatchProblem::MissingFields, number);
    WatchedDomain watched;
    try {
        // The engine's domain is Windows-1250; a character it has no form
        // for would be searched as '?'.
        const std::string domain = text::Utf8ToCp1250(fields[0]);
        // Converting back shows a loss: a character that Windows-1250 lacks does not return as
        // itself, so the two texts differ.
        if (text::Cp1250ToUtf8(domain) != fields[0])
            fail(WatchProblem::DomainNotInCodePage);
        watched.domain = CheckedDomain(domain);
        CheckListFile(fields[4]);
    } catch (const WatchError& error) {
        fail(error.Failure().problem, number);
    }
    watched.listKind = listKindOf(fields[1], number);
    watched.https = choiceOf(fields[2], number);
    watched.verifyLinks = choiceOf(fields[3], number);
    watched.listFile = std::string(fields[4]);
    return watched;
}

// "wersja N" before the first domain; none means the first version.
bool isVersionLine(std::string_view line, std::size_t number)
{
    // A separator marks a line of fields, so a domain such as "wersja.pl" with its five fields is
    // not taken for a version.
    if (!line.starts_with(kVersionWord) || line.find(kSeparator) != std::string_view::npos)
        return false;
    const std::string_view digits = text::Trim(line.substr(kVersionWord.size()));
    // Six digits at most keep the value within an int, so std::stoi cannot overflow. "wersja 1"
    // passes, while "wersja 2" is refused as newer.
    if (digits.empty() || digits.size() > 6
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        fail(WatchProblem::BadVersionLine, number);
    if (std::stoi(std::string(digits)) > kWatchFileVersion)
        fail(WatchProblem::NewerVersion, number);
    return true;
}

// The file's bytes; none when there is no file. Never waits: a FIFO is
// refused before a byte is read.
std::optional<std::string> fileBytes(const std::string& fileName)
{
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer, and
    // O_NOFOLLOW makes a link as the last part of the path fail with ELOOP.
    const files::UniqueFd file {::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)};
    if (!file.IsOpen()) {
        if (errno == ENOENT)
            return std::nullopt;
        if (errno == ELOOP)
            fail(WatchProblem::SymbolicLink);
        throw std::system_error(errno, std::generic_category());
    }
    struct stat status { };
    // Asks about the open descriptor, not the name, so the checks hold for the very file that is
    // then read even if the name is replaced meanwhile.
    if (::fstat(file.Get(), &status) != 0)
        throw std::system_error(errno, std::generic_category());
    if (!S_ISREG(status.st_mode))
        fail(WatchProblem::NotRegularFile);
    if (status.st_uid != ::geteuid())
        fail(WatchProblem::ForeignFile);
    // Exactly 16 MiB is still accepted. The limit is given to the read as well, since this size
    // may be out of date by then.
    if (static_cast<std::uint64_t>(status.st_size) > kLargestWatchFile)
        fail(WatchProblem::TooLarge);
    std::optional<std::string> bytes
        = text::ReadToEnd(file.Get(), kLargestWatchFile, static_cast<std::size_t>(status.st_size));
    if (!bytes)
        fail(WatchProblem::TooLarge); // it grew while it was read
    return bytes;
}

// What stands at the name may be replaced: nothing, or a regular file of
// the user's. A link is refused as the reader refuses it, even one the user
// made: the file it leads to would be read as another.
void checkReplaceable(const std::string& fileName)
{
    struct stat status { };
    // lstat describes a link itself, where stat would describe the file behind it and the link
    // would go unnoticed.
    if (::lstat(fileName.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return;
        throw std::system_error(errno, std::generic_category());
    }
    if (S_ISLNK(status.st_mode))
        fail(WatchProblem::SymbolicLink);
    if (!S_ISREG(status.st_mode))
        fail(WatchProblem::NotRegularFile);
    if (status.st_uid != ::geteuid())
        fail(WatchProblem::ForeignFile);
}

// The settings folder may not exist before the first setting is stored.
void makeFolderOf(const std::string& fileName)
{
    // Works upwards until a folder exists, then creates on the way back, because mkdir makes one
    // level at a time. For "/a/b/c.txt" with just "/a" present, the inner call finds "/a" and
    // returns, and the outer one makes "/a/b". A name without a folder part, or right under the
    // root, needs nothing.
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return;
    const std::string folder = fileName.substr(0, slash);
    struct stat status { };
    if (::stat(folder.c_str(), &status) == 0)
        return;
    makeFolderOf(folder);
    // EEXIST is no failure: another process may have made the folder since the stat. The mode
    // gives access to the owner alone.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category());
}

} // namespace

std::string CheckedDomain(std::string_view domain)
{
    const std::string_view trimmed = text::Trim(domain);
    // The length is counted in Windows-1250, one byte a character: "ż.pl" has four here but would
    // have five in UTF-8.
    if (trimmed.size() < kShortestDomain)
        fail(WatchProblem::DomainTooShort);
    if (std::any_of(trimmed.begin(), trimmed.end(),
                    [](char c) { return c == ' ' || c == kSeparator || isControl(static_cast<unsigned char>(c)); }))
        fail(WatchProblem::DomainHasBlanks);
    try {
        // Called just to see whether it throws. The domain is returned as typed, and the key
        // serves comparisons alone.
        hostKey(trimmed);
    } catch (const std::runtime_error&) {
        fail(WatchProblem::DomainHasNoIdnaForm);
    }
    return std::string(trimmed);
}

void CheckListFile(std::string_view listFile)
{
    // An empty name fails here too.
    if (!listFile.starts_with('/'))
        fail(WatchProblem::ListNotAbsolute);
    // Each of these would not survive a write and a read: a line feed would split the line,
    // fieldsOf would trim outer blanks, and bytes that are not UTF-8 would turn the whole file
    // into Windows-1250.
    if (std::any_of(listFile.begin(), listFile.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); })
        || text::Trim(listFile).size() != listFile.size() || !text::IsValidUtf8(listFile))
        fail(WatchProblem::ListHasControls);
}

bool SameDomain(std::string_view one, std::string_view other)
{
    // A text without an IDNA form has no key, so the two are then compared as written.
    try {
        return hostKey(one) == hostKey(other);
    } catch (const std::runtime_error&) {
        return text::EqualsIgnoringAsciiCase(one, other);
    }
}

std::vector<WatchedDomain> ParseWatchFile(std::string_view bytes)
{
    std::vector<WatchedDomain> domains;
    std::unordered_map<std::string, std::size_t> lineOfHost;
    std::size_t number = 0;
    for (const std::string& line : utf8Lines(bytes)) {
        // Blank lines and comments are counted as well, so the number matches what a text editor
        // shows.
        ++number;
        const std::string_view content = text::Trim(line);
        if (content.empty() || content.starts_with('#'))
            continue;
        // Once a domain has been read, a version line is treated as a domain line and fails for
        // its missing fields.
        if (domains.empty() && isVersionLine(content, number))
            continue;
        if (domains.size() == kMostWatchedDomains)
            fail(WatchProblem::TooManyDomains, number);
        WatchedDomain watched = domainOfLine(content, number);
        const auto [first, added] = lineOfHost.emplace(hostKey(watched.domain), number);
        if (!added)
            fail(WatchProblem::RepeatedDomain, number, first->second);
        domains.push_back(std::move(watched));
    }
    return domains;
}

std::string WatchFileText(const std::vector<WatchedDomain>& domains)
{
    std::string text = "# Trawlik: obserwowane domeny\n"
                       "wersja "
                       + std::to_string(kWatchFileVersion)
                       + "\n"
                         "# domena; lista (zwykła albo orbisk); https (tak albo nie); "
                         "strony wpisów (tak albo nie); plik listy\n";
    // The order of the fields must match the indexes in domainOfLine, and the words those that
    // listKindOf and choiceOf accept.
    for (const WatchedDomain& watched : domains) {
        text += text::Cp1250ToUtf8(watched.domain);
        text += watched.listKind == core::ListKind::Orbisk ? "; orbisk" : "; zwykła";
        text += watched.https ? "; tak" : "; nie";
        text += watched.verifyLinks ? "; tak; " : "; nie; ";
        text += watched.listFile;
        text += '\n';
    }
    return text;
}

std::vector<WatchedDomain> ReadWatchFile(const std::string& fileName)
{
    try {
        const std::optional<std::string> bytes = fileBytes(fileName);
        return bytes ? ParseWatchFile(*bytes) : std::vector<WatchedDomain> {};
    } catch (const WatchError& error) {
        // The message is replaced but the failure is kept, so a caller can still tell the problem
        // and the line.
        throw WatchError(error.Failure(), ReadFailedText(fileName, error.Failure()));
    } catch (const std::system_error& error) {
        const WatchFailure failure {WatchProblem::CannotOpen, 0, 0, error.code().value()};
        throw WatchError(failure, ReadFailedText(fileName, failure));
    }
}

void WriteWatchFile(const std::string& fileName, const std::vector<WatchedDomain>& domains,
                    const std::vector<WatchedDomain>* shown)
{
    // Stands outside the try block so that a read error keeps its own message. A missing file
    // reads as no domains and so equals an empty `shown`.
    if (shown && ReadWatchFile(fileName) != *shown) {
        const WatchFailure failure {WatchProblem::ChangedMeanwhile, 0, 0, 0};
        throw WatchError(failure, WriteFailedText(fileName, ProblemText(failure)));
    }
    try {
        // The target is checked first, so that a refused one leaves no new folders behind. A
        // missing folder passes the check as ENOENT.
        checkReplaceable(fileName);
        makeFolderOf(fileName);
    } catch (const WatchError& error) {
        throw text::Exception(WriteFailedText(fileName, ProblemText(error.Failure())));
    } catch (const std::system_error& error) {
        const WatchFailure failure {WatchProblem::CannotOpen, 0, 0, error.code().value()};
        throw text::Exception(WriteFailedText(fileName, ProblemText(failure)));
    }
    // Raises the save's own message, which names the file.
    files::SafeFile(fileName).Commit(WatchFileText(domains));
}

} // namespace watch
