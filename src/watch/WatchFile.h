#pragma once
// The domains the user watches, each with its list and its own choices, kept
// in a small text file that a person can read and edit and a script can
// write:
//
//   # Trawlik: obserwowane domeny
//   wersja 1
//   # domena; lista (zwykła albo orbisk); https (tak albo nie); strony wpisów (tak albo nie); plik listy
//   klient.pl; zwykła; nie; tak; /home/ania/katalogi.txt
//
// A line that starts with '#' and a blank line say nothing. The list file
// comes last, so that its name may hold any ';'. The file is UTF-8 as it is
// written; one in another encoding is read as Windows-1250, the program's
// own.

#include "core/AddressList.h"
#include "watch/WatchFailures.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace watch {

struct WatchedDomain {
    std::string domain; // Windows-1250, as the main window's domain field gives it
    std::string listFile; // the file system's bytes, a whole path
    core::ListKind listKind = core::ListKind::Plain;
    bool https = false;
    bool verifyLinks = false; // the entry pages checked after a "Jest"
    bool operator==(const WatchedDomain&) const = default;
};

// The version this program writes; a file of a later one is not read, so
// that an older Trawlik never rewrites what it does not understand.
inline constexpr int kWatchFileVersion = 1;
// Far beyond what an agency looks after; each line is read and checked.
inline constexpr std::size_t kMostWatchedDomains = 10'000;
// 10 000 domains with long paths fit well within it.
inline constexpr std::uint64_t kLargestWatchFile = std::uint64_t {16} << 20;

// The domain as it is stored, blanks at both ends cut (Windows-1250); a
// WatchError with the reason when it cannot be watched: the main window's
// rule (at least four characters), and a host name as the IDN code takes
// it, without blanks or the field separator.
std::string CheckedDomain(std::string_view domain);

// A list file's name (the file system's bytes) that the file can hold; a
// WatchError when it cannot (not a whole path, a control character).
void CheckListFile(std::string_view listFile);

// Two domains that are one host: case, a final dot and the IDNA form aside.
bool SameDomain(std::string_view one, std::string_view other);

// The domains a file's bytes name. A WatchError naming the first line that
// cannot be read (damaged, a domain twice, too many): a file is taken whole
// or not at all, so that nothing the person wrote is lost by a later write.
std::vector<WatchedDomain> ParseWatchFile(std::string_view bytes);

// The file's bytes (UTF-8) for the domains, in their order; each must have
// passed CheckedDomain and CheckListFile.
std::string WatchFileText(const std::vector<WatchedDomain>& domains);

// The domains stored at `fileName` (the file system's bytes); none when
// there is no file. Raises WatchError with ReadFailedText when the file is a
// link, no regular file, another user's, too large or damaged; it is never
// waited for and never changed.
std::vector<WatchedDomain> ReadWatchFile(const std::string& fileName);

// Replaces the file at `fileName` whole, or leaves it as it was: a regular
// file of the user's or none (its folder made when missing); a link, a FIFO
// or a device is refused. Raises text::Exception with WriteFailedText. With
// `shown`, the domains that the writer read before, a file that holds
// others now (a person edited it meanwhile) is left as it is, with a
// WatchError of ChangedMeanwhile; one that cannot be read raises its
// ReadWatchFile error.
void WriteWatchFile(const std::string& fileName, const std::vector<WatchedDomain>& domains,
                    const std::vector<WatchedDomain>* shown = nullptr);

} // namespace watch
