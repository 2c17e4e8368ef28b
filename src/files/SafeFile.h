#pragma once
// A file written whole or not at all, and the streams that take the results
// as they stand (a FIFO, a terminal, standard output): the window's save
// command, the comparison window's and the command line's.

#include "files/SaveFailures.h"
#include "files/UniqueFd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace files {

// Which file a name stands for, whatever name it was reached by.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file that fileName (the file system's own bytes) names now, links
// followed; none when there is none.
std::optional<FileIdentity> IdentityOfFile(const std::string& fileName);
// The file that an open descriptor stands for; none when it is closed.
std::optional<FileIdentity> IdentityOfDescriptor(int fd);

// Where a name leads, links on the way followed: its folder and its last
// name there, and the file that stands there now, if any. Two names of one
// file (a link, a hard link, "./x/../y", a doubled slash) lead to one place.
struct Location {
    FileIdentity folder;
    std::string name;
    std::optional<FileIdentity> file;
};

// None when the name leads nowhere a save could write (a missing folder, a
// link refused on the way).
std::optional<Location> LocationOf(const std::string& fileName);

// Whether a save to one would write the other: the same file stands at
// both, or both name one entry of one folder, made or not.
bool SameFile(const Location& one, const Location& other);

// The files that no save replaces, whatever name it gives them: the list
// being checked, the history of runs and the files SQLite keeps beside it.
class ProtectedFiles {
public:
    // The file as it stood when added (the list once loaded: it may be
    // renamed since, and stays what was loaded).
    void Add(const FileIdentity& file, SaveRefusal refusal);
    // Whatever stands at the name, or would be made there, when a save is
    // checked or committed: the history may come into being during a run.
    void Add(std::string fileName, SaveRefusal refusal);
    // Why a save to `target` would replace one of them; none when it would
    // not.
    std::optional<SaveRefusal> RefusalFor(const Location& target) const;

private:
    struct ByIdentity {
        FileIdentity file;
        SaveRefusal refusal;
    };
    struct ByName {
        std::string fileName;
        SaveRefusal refusal;
    };
    std::vector<ByIdentity> m_files;
    std::vector<ByName> m_names;
};

// Writes all of `bytes` into a descriptor that a reader empties (a pipe, a
// FIFO, a terminal, a socket) or a file. A reader that takes no byte for
// StalledWriteLimitMs() fails the write rather than holding the program;
// the descriptor's own blocking mode is left as it is, since standard output
// shares it with other processes. Raises text::Exception with the reason
// alone, which the caller puts after its own words.
void WriteToStream(int fd, std::string_view bytes);

// 30 s; the environment's TRAWLIK_STALLED_WRITE_MS may shorten it (never
// lengthen it), so that a test of a stalled reader need not wait that long.
int StalledWriteLimitMs();

// A file written whole or not at all. A regular file (or a new one) is
// replaced only by Commit, so that a failed save leaves an earlier file as
// it was; a FIFO or a character device (a terminal, /dev/stdout) is written
// into as it stands. Anything else is refused, and so are a symbolic link
// that another user planted in a shared folder (/tmp) and the protected
// files. Failures and refusals raise text::Exception naming the file and
// the reason (files/SaveFailures.h), and leave the target as it was. The
// check at the start and the commit judge a replacement by one rule, so that
// a save checked before a run of many minutes fails at its end only when
// something changed in between, and then with the same words.
//
// The name is kept as the bytes it was given: a name that is no valid text
// in the system's encoding is still the user's file.
class SafeFile {
public:
    // Checks at once, so that a name that cannot be written is known before
    // a run of many minutes; a new file is made only by Commit, so that a
    // program that ends before it leaves nothing behind. fileName: the file
    // system's bytes.
    explicit SafeFile(std::string fileName, ProtectedFiles protectedFiles = {});
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    void Commit(std::string_view bytes);

    // Whether both would write the same file: the same file stands at both
    // names (links, hard links), or both would make the same new one.
    bool SameTargetAs(const SafeFile& other) const;
    // The file that stands at the name, links followed; none for a new one.
    const std::optional<FileIdentity>& Existing() const { return m_existing; }

private:
    [[noreturn]] void fail(std::string_view reason) const;
    [[noreturn]] void failWithErrno(int error) const;
    void open();
    void openInPlace(int flags, const FileIdentity& expected);
    void replace(std::string_view bytes);
    void adoptOwnerAndMode(int file, const struct stat* earlier) const;
    void writeWhole(int file, std::string_view bytes) const;
    bool linkUnderTargetName(UniqueFd& file) const;
    std::string linkUnderReplacementName(int file) const;

    std::string m_fileName;
    UniqueFd m_folder; // the target's folder, for the new file and the rename
    FileIdentity m_folderIdentity;
    std::string m_name; // the target's name in that folder
    std::optional<FileIdentity> m_existing;
    ProtectedFiles m_protected;
    UniqueFd m_file; // a FIFO or a device written in place; none when the file is replaced
};

// The one function that makes the new file that Commit then fills and puts in
// place: in `folder`, unnamed where the file system allows it (O_TMPFILE), so
// that a program killed before the rename leaves nothing, else under a short
// name of its own that is returned in `name`. Made with mode 0600 whatever
// the umask, so that no one else can open it before it gets the earlier
// file's owner and mode. Returns the descriptor, closed with errno set when
// none could be made.
UniqueFd CreateReplacementFile(int folder, std::string& name);

} // namespace files
