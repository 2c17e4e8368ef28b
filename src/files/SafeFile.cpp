#include "files/SafeFile.h"

#include "files/SaveFailures.h"
#include "text/ErrnoText.h"
#include "text/Errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace files {

std::optional<FileIdentity> IdentityOfFile(const std::string& fileName)
{
    struct stat status { };
    if (::stat(fileName.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd)
{
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return FileIdentity {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

namespace {

// Symbolic links followed for one name at most, as the kernel does.
constexpr int kMostLinks = 40;
// A reader (a FIFO's, a terminal held by Ctrl+S, a pipe's) that takes
// nothing for this long fails the save rather than holding the program.
constexpr int kStalledWriteMs = 30'000;
// Names of the new file while it is put in place: short and of a fixed
// length, so that a target's name of up to NAME_MAX bytes leaves room.
constexpr std::string_view kReplacementPrefix = ".trawlik-";
constexpr int kReplacementAttempts = 100;

class Refusal {
public:
    explicit Refusal(std::string reason) : m_reason(std::move(reason)) { }
    explicit Refusal(SaveRefusal refusal) : m_reason(ReasonText(refusal)) { }
    static Refusal FromErrno(int error) { return Refusal(text::ErrnoText(error)); }
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_reason;
};

FileIdentity identityOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

struct stat statusOf(int fd)
{
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        throw Refusal::FromErrno(errno);
    return status;
}

// Where a name leads: its folder, opened, and the name in it; the entry
// itself (opened as a path only, never as a file) unless there is none.
struct Target {
    UniqueFd folder;
    std::string name;
    UniqueFd entry;
    struct stat status { };
    // Reached through a link of /proc (/dev/stdout, /proc/self/fd/N): what it
    // names need not be in any folder, so it can only be written in place.
    bool magicLink = false;
};

void pushComponents(std::deque<std::string>& rest, const std::string& path)
{
    std::deque<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    // "name/" must be a folder: the "." that stands after it says so.
    if (!path.empty() && path.back() == '/')
        components.emplace_back(".");
    rest.insert(rest.begin(), components.begin(), components.end());
}

UniqueFd openFolderOf(const std::string& path)
{
    UniqueFd folder {::open(!path.empty() && path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (folder.Get() < 0)
        throw Refusal::FromErrno(errno);
    return folder;
}

// The rule of Linux's fs.protected_symlinks: a link in a sticky folder that
// everyone may write is followed only when it belongs to the one following
// it or to the folder's owner. Anyone may plant a link in /tmp under a name
// that the user is about to save to.
void checkLinkMayBeFollowed(int folder, const struct stat& link)
{
    const struct stat folderStatus = statusOf(folder);
    const bool shared = (folderStatus.st_mode & S_ISVTX) && (folderStatus.st_mode & S_IWOTH);
    if (shared && link.st_uid != ::geteuid() && link.st_uid != folderStatus.st_uid)
        throw Refusal(SaveRefusal::ForeignLinkInSharedFolder);
}

bool onProcFileSystem(int folder)
{
    struct statfs system { };
    return ::fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

std::string linkText(int link)
{
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length < 0)
        throw Refusal::FromErrno(errno);
    if (static_cast<size_t>(length) >= text.size())
        throw Refusal::FromErrno(ENAMETOOLONG);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Walks the name one component at a time, each opened relative to the
// folder before it and never through a link: a link is read and checked by
// its own descriptor, so that nothing can be swapped in between the check
// and the use. Every link on the way is checked, not just the last one.
Target resolve(const std::string& path)
{
    if (path.empty())
        throw Refusal::FromErrno(ENOENT);
    Target target;
    target.folder = openFolderOf(path);
    std::deque<std::string> rest;
    pushComponents(rest, path);
    if (rest.empty()) // "/" alone
        rest.emplace_back(".");
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        const int folder = target.folder.Get();
        UniqueFd entry {::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
        if (entry.Get() < 0) {
            if (errno == ENOENT && last) {
                target.name = name;
                return target;
            }
            throw Refusal::FromErrno(errno);
        }
        struct stat status = statusOf(entry.Get());
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMostLinks)
                throw Refusal::FromErrno(ELOOP);
            checkLinkMayBeFollowed(folder, status);
            if (onProcFileSystem(folder)) {
                // Its text ("pipe:[1234]") names nothing: only the kernel
                // can follow it.
                UniqueFd followed {::openat(folder, name.c_str(), O_PATH | O_CLOEXEC)};
                if (followed.Get() < 0)
                    throw Refusal::FromErrno(errno);
                status = statusOf(followed.Get());
                if (last) {
                    target.name = name;
                    target.entry = std::move(followed);
                    target.status = status;
                    target.magicLink = true;
                    return target;
                }
                if (!S_ISDIR(status.st_mode))
                    throw Refusal::FromErrno(ENOTDIR);
                target.folder = std::move(followed);
                continue;
            }
            const std::string text = linkText(entry.Get());
            if (text.empty())
                throw Refusal::FromErrno(ENOENT);
            if (text.front() == '/')
                target.folder = openFolderOf(text);
            pushComponents(rest, text);
            continue;
        }
        if (last) {
            target.name = name;
            target.entry = std::move(entry);
            target.status = status;
            return target;
        }
        if (!S_ISDIR(status.st_mode))
            throw Refusal::FromErrno(ENOTDIR);
        target.folder = std::move(entry);
    }
    return target; // not reached: the last component returns
}

Location locationOf(const Target& target)
{
    Location location {identityOf(statusOf(target.folder.Get())), target.name, std::nullopt};
    if (target.entry.IsOpen())
        location.file = identityOf(target.status);
    return location;
}

// A small file of /proc, whole; empty when it cannot be read.
std::string procText(const char* path)
{
    const UniqueFd file {::open(path, O_RDONLY | O_CLOEXEC)};
    std::string text;
    char buffer[4096];
    for (ssize_t n; file.IsOpen() && text.size() < 65536
                    && ((n = ::read(file.Get(), buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
        text.append(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    return text;
}

// Whether an owner or group id has a name in this process's user namespace
// (a line "first-inside first-outside count" of /proc/self/uid_map covers
// it). Without the file, the first namespace, where every id has one.
bool idMapped(const char* mapFile, unsigned id)
{
    const std::string text = procText(mapFile);
    if (text.empty())
        return true;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    auto number = [&](std::uint64_t& value) {
        while (at != end && (*at == ' ' || *at == '\t' || *at == '\n'))
            ++at;
        const auto [next, error] = std::from_chars(at, end, value);
        at = next;
        return error == std::errc();
    };
    for (std::uint64_t inside = 0, outside = 0, count = 0; number(inside) && number(outside) && number(count);)
        if (id >= inside && id - inside < count)
            return true;
    return false;
}

bool hasEffectiveCapability(unsigned capability)
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data {};
    if (::syscall(SYS_capget, &header, data.data()) != 0)
        return false;
    return ((data.at(capability / 32).effective >> (capability % 32)) & 1U) != 0;
}

// The kernel's rule for a file in a sticky folder (/tmp), which the rename
// over it meets: only the file's owner, the folder's owner, or one who may
// act for any owner (CAP_FOWNER, over a file whose owner and group are both
// known in its namespace: root, mostly) may replace it.
bool stickyFolderLetsReplace(const struct stat& folder, const struct stat& file)
{
    if ((folder.st_mode & S_ISVTX) == 0)
        return true;
    const uid_t self = ::geteuid();
    if (file.st_uid == self || folder.st_uid == self)
        return true;
    return hasEffectiveCapability(CAP_FOWNER) && idMapped("/proc/self/uid_map", file.st_uid)
           && idMapped("/proc/self/gid_map", file.st_gid);
}

// The attributes that chattr sets (append only, immutable); none known when
// the file system does not tell.
std::uint64_t attributesOf(int folder, const char* name)
{
    struct statx status { };
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_EMPTY_PATH, STATX_BASIC_STATS, &status) != 0)
        return 0;
    return status.stx_attributes & status.stx_attributes_mask;
}

// The one rule by which a save may put its new file at `name` in `folder`,
// `earlier` being the regular file that stands there now, if any: what
// SafeFile's replace will do (a new file made in the folder, then linked or
// renamed over the earlier one), judged without doing it. The check before
// a run and the commit both ask it, so that they refuse alike.
void judgeReplacement(int folder, const std::string& name, const struct stat* earlier)
{
    struct statvfs system { };
    if (::fstatvfs(folder, &system) == 0 && (system.f_flag & ST_RDONLY) != 0)
        throw Refusal::FromErrno(EROFS);
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
        throw Refusal::FromErrno(errno);
    if (earlier == nullptr)
        return;
    // A file that the user may not write is not replaced behind its back
    // either; the check also meets an immutable file.
    if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0)
        throw Refusal::FromErrno(errno);
    // Neither an append-only folder nor an append-only file lets the rename
    // take the name away from the earlier file.
    if (((attributesOf(folder, "") | attributesOf(folder, name.c_str())) & STATX_ATTR_APPEND) != 0)
        throw Refusal::FromErrno(EPERM);
    if (!stickyFolderLetsReplace(statusOf(folder), *earlier))
        throw Refusal(SaveRefusal::ForeignFileInStickyFolder);
}

// SIGPIPE is held back while the results are written, so that a reader
// that went away fails the save with EPIPE rather than ending the program.
class HeldPipeSignal {
public:
    HeldPipeSignal()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    }
    ~HeldPipeSignal()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1 && sigismember(&m_previous, SIGPIPE) != 1) {
            const timespec now {};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    HeldPipeSignal(const HeldPipeSignal&) = delete;
    HeldPipeSignal& operator=(const HeldPipeSignal&) = delete;

private:
    sigset_t m_pipe {};
    sigset_t m_previous {};
    bool m_wasPending = false;
};

// Base 36, 13 digits: any 64-bit number, always the same length.
std::string replacementName()
{
    std::uint64_t number = 0;
    if (::getrandom(&number, sizeof number, 0) != sizeof number)
        number ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string digits(13, '0');
    for (auto digit = digits.rbegin(); number != 0; ++digit, number /= 36)
        *digit = "0123456789abcdefghijklmnopqrstuvwxyz"[number % 36];
    return std::string(kReplacementPrefix) + digits;
}

// The name through which an unnamed file that is open may be linked in.
std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Removes the new file's name on the way out, unless the name was cleared
// once the file took the target's place.
class NameRemovedUnlessCleared {
public:
    NameRemovedUnlessCleared(int folder, const std::string& name) : m_folder(folder), m_name(name) { }
    ~NameRemovedUnlessCleared()
    {
        if (!m_name.empty())
            ::unlinkat(m_folder, m_name.c_str(), 0);
    }
    NameRemovedUnlessCleared(const NameRemovedUnlessCleared&) = delete;
    NameRemovedUnlessCleared& operator=(const NameRemovedUnlessCleared&) = delete;

private:
    int m_folder;
    const std::string& m_name;
};

// A file linked in from an unnamed one needs /proc to be named; without it
// the new file gets a name from the start.
bool unnamedFilesCanBeLinked() { return ::access("/proc/self/fd", X_OK) == 0; }

// /proc tells the mask without changing it; umask() would, for every thread
// for a moment.
mode_t currentUmask()
{
    const std::string text = procText("/proc/self/status");
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.starts_with("Umask:"))
            continue;
        line.remove_prefix(6);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        unsigned mask = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), mask, 8);
        if (error == std::errc() && rest != line.data())
            return static_cast<mode_t>(mask & 0777);
    }
    return 022;
}

} // namespace

std::optional<Location> LocationOf(const std::string& fileName)
{
    try {
        return locationOf(resolve(fileName));
    } catch (const Refusal&) {
        return std::nullopt;
    }
}

bool SameFile(const Location& one, const Location& other)
{
    return (one.file && other.file && *one.file == *other.file)
           || (one.folder == other.folder && one.name == other.name);
}

void ProtectedFiles::Add(const FileIdentity& file, SaveRefusal refusal) { m_files.push_back({file, refusal}); }

void ProtectedFiles::Add(std::string fileName, SaveRefusal refusal)
{
    m_names.push_back({std::move(fileName), refusal});
}

std::optional<SaveRefusal> ProtectedFiles::RefusalFor(const Location& target) const
{
    for (const ByIdentity& entry : m_files)
        if (target.file == entry.file)
            return entry.refusal;
    // Looked up anew at every check: a name that stood for nothing before
    // the run may stand for the history by its end.
    for (const ByName& entry : m_names)
        if (const std::optional<Location> location = LocationOf(entry.fileName);
            location && SameFile(target, *location))
            return entry.refusal;
    return std::nullopt;
}

int StalledWriteLimitMs()
{
    // Read as Qt's qEnvironmentVariableIntValue would: a whole number in
    // any base that C knows, blanks around it allowed.
    const char* value = std::getenv("TRAWLIK_STALLED_WRITE_MS");
    if (value == nullptr || *value == '\0')
        return kStalledWriteMs;
    char* end = nullptr;
    errno = 0;
    const long limit = std::strtol(value, &end, 0);
    while (*end == ' ' || *end == '\t' || *end == '\n')
        ++end;
    const bool ok = errno == 0 && *end == '\0' && end != value;
    return ok && limit > 0 && limit < kStalledWriteMs ? static_cast<int>(limit) : kStalledWriteMs;
}

void WriteToStream(int fd, std::string_view bytes)
{
    using Clock = std::chrono::steady_clock;
    const HeldPipeSignal held;
    const int limitMs = StalledWriteLimitMs();
    const std::chrono::milliseconds limit(limitMs);
    struct stat status { };
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    auto fail = [](const std::string& reason) { throw text::Exception(reason); };
    Clock::time_point deadline = Clock::now() + limit;
    while (!bytes.empty()) {
        size_t chunk = bytes.size();
        if (!regular) {
            // A descriptor that blocks (standard output) blocks no longer
            // than this: POLLOUT promises room for PIPE_BUF bytes in a pipe.
            const Clock::time_point now = Clock::now();
            if (now >= deadline)
                fail(StalledReaderText(limitMs));
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            pollfd ready {fd, POLLOUT, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(left));
            if (polled < 0 && errno != EINTR)
                fail(text::ErrnoText(errno));
            if (polled <= 0)
                continue;
            // POLLERR, POLLHUP, POLLNVAL: the write tells the reason.
            chunk = std::min(chunk, static_cast<size_t>(PIPE_BUF));
        }
        const ssize_t written = ::write(fd, bytes.data(), chunk);
        if (written > 0) {
            bytes.remove_prefix(static_cast<size_t>(written));
            deadline = Clock::now() + limit;
            continue;
        }
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        fail(text::ErrnoText(written < 0 ? errno : EIO));
    }
}

UniqueFd CreateReplacementFile(int folder, std::string& name)
{
    name.clear();
    if (unnamedFilesCanBeLinked()) {
        UniqueFd file {::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)};
        // EISDIR: a kernel without O_TMPFILE; EOPNOTSUPP: a file system
        // without it.
        if (file.IsOpen() || (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL))
            return file;
    }
    for (int attempt = 0; attempt < kReplacementAttempts; ++attempt) {
        const std::string candidate = replacementName();
        UniqueFd file {::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (file.IsOpen()) {
            name = candidate;
            return file;
        }
        if (errno != EEXIST)
            return file;
    }
    errno = EEXIST;
    return UniqueFd();
}

SafeFile::SafeFile(std::string fileName, ProtectedFiles protectedFiles)
    : m_fileName(std::move(fileName)),
      m_protected(std::move(protectedFiles))
{
    open();
}

void SafeFile::open()
{
    try {
        Target target = resolve(m_fileName);
        const Location location = locationOf(target);
        m_name = location.name;
        m_folderIdentity = location.folder;
        m_existing = location.file;
        m_folder = std::move(target.folder);
        if (const std::optional<SaveRefusal> refusal = m_protected.RefusalFor(location))
            throw Refusal(*refusal);
        if (!target.entry.IsOpen()) {
            judgeReplacement(m_folder.Get(), m_name, nullptr);
            return;
        }
        const struct stat& status = target.status;
        if (S_ISREG(status.st_mode)) {
            if (target.magicLink) {
                // The file that standard output went to, say: written after
                // what it holds, as "-" would.
                openInPlace(O_APPEND, *m_existing);
                return;
            }
            judgeReplacement(m_folder.Get(), m_name, &status);
            return;
        }
        if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
            openInPlace(target.magicLink ? 0 : O_NOFOLLOW, *m_existing);
            return;
        }
        if (S_ISDIR(status.st_mode))
            throw Refusal::FromErrno(EISDIR);
        throw Refusal(SaveRefusal::NotFileFifoOrDevice);
    } catch (const Refusal& refusal) {
        fail(refusal.Reason());
    }
}

bool SafeFile::SameTargetAs(const SafeFile& other) const
{
    return SameFile({m_folderIdentity, m_name, m_existing}, {other.m_folderIdentity, other.m_name, other.m_existing});
}

// Not blocking: a FIFO that no one reads would hold the window in open(),
// and so would a reader that stops taking bytes in write(). A FIFO without
// a reader is refused at once.
void SafeFile::openInPlace(int flags, const FileIdentity& expected)
{
    m_file = UniqueFd(::openat(m_folder.Get(), m_name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | flags));
    if (!m_file.IsOpen()) {
        if (errno == ENXIO)
            fail(ReasonText(SaveRefusal::NoFifoReader));
        failWithErrno(errno);
    }
    struct stat status { };
    if (::fstat(m_file.Get(), &status) != 0)
        failWithErrno(errno);
    // The name was opened again, this time following a link of /proc or
    // being a FIFO or device: it must still be what was checked.
    if (identityOf(status) != expected)
        fail(ReasonText(SaveRefusal::ChangedWhileOpening));
}

void SafeFile::Commit(std::string_view bytes)
{
    if (!m_file.IsOpen()) {
        replace(bytes);
        return;
    }
    try {
        WriteToStream(m_file.Get(), bytes);
    } catch (const text::Exception& error) {
        fail(error.what());
    }
    if (::close(m_file.Release()) != 0 && errno != EINTR)
        failWithErrno(errno);
}

// The new file is made only now, so that a program ended during the run
// leaves nothing beside the target. Unnamed until it is whole, it takes the
// target's name by a link where no file stands there yet; an earlier file is
// replaced by a link to a short name of its own and a rename over it, the
// one moment in which a program killed leaves a file behind.
void SafeFile::replace(std::string_view bytes)
{
    const int folder = m_folder.Get();
    // What stands at the name now gives the new file its owner and mode.
    struct stat earlier { };
    const bool hadFile
        = ::fstatat(folder, m_name.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(earlier.st_mode);
    // Judged again as before the run: whatever changed in between is met
    // with the words the check would have said.
    try {
        const Location here {m_folderIdentity, m_name,
                             hadFile ? std::optional<FileIdentity>(identityOf(earlier)) : std::nullopt};
        if (const std::optional<SaveRefusal> refusal = m_protected.RefusalFor(here))
            throw Refusal(*refusal);
        judgeReplacement(folder, m_name, hadFile ? &earlier : nullptr);
    } catch (const Refusal& refusal) {
        fail(refusal.Reason());
    }

    std::string temporary;
    UniqueFd file = CreateReplacementFile(folder, temporary);
    if (!file.IsOpen())
        failWithErrno(errno);
    // A failure below leaves no new file under any name.
    const NameRemovedUnlessCleared guard {folder, temporary};
    adoptOwnerAndMode(file.Get(), hadFile ? &earlier : nullptr);
    writeWhole(file.Get(), bytes);

    if (temporary.empty()) {
        if (!hadFile && linkUnderTargetName(file))
            return;
        temporary = linkUnderReplacementName(file.Get());
    }
    if (::close(file.Release()) != 0 && errno != EINTR)
        failWithErrno(errno);
    if (::renameat(folder, temporary.c_str(), folder, m_name.c_str()) != 0)
        failWithErrno(errno);
    temporary.clear();
}

// Only root may give the file away, and a member of the earlier group that
// group; anyone else keeps the file as made. The set-ID bits stay behind, as
// a file of results runs nothing. Without an earlier file the umask rules.
void SafeFile::adoptOwnerAndMode(int file, const struct stat* earlier) const
{
    mode_t mode = 0666 & ~currentUmask();
    if (earlier != nullptr) {
        // statusOf's refusal belongs to the path walk, which catches it;
        // here a failure ends the save like any other step's.
        struct stat made { };
        if (::fstat(file, &made) != 0)
            failWithErrno(errno);
        if (made.st_uid != earlier->st_uid || made.st_gid != earlier->st_gid) {
            if (::fchown(file, earlier->st_uid, earlier->st_gid) != 0) {
                if (errno != EPERM)
                    failWithErrno(errno);
                if (::fchown(file, static_cast<uid_t>(-1), earlier->st_gid) != 0 && errno != EPERM)
                    failWithErrno(errno);
            }
        }
        mode = earlier->st_mode & 0777;
    }
    if (::fchmod(file, mode) != 0)
        failWithErrno(errno);
}

// Every write reaches the system at once: a short write (a full disk, a file
// size limit) fails with its reason, and the new file then never takes the
// earlier one's place.
void SafeFile::writeWhole(int file, std::string_view bytes) const
{
    try {
        WriteToStream(file, bytes);
    } catch (const text::Exception& error) {
        fail(error.what());
    }
    if (::fdatasync(file) != 0)
        failWithErrno(errno);
}

// Where no file stood, the unnamed new one takes the name itself. False when
// a file came in the meantime, which is then replaced as any other.
bool SafeFile::linkUnderTargetName(UniqueFd& file) const
{
    if (::linkat(AT_FDCWD, procPathOf(file.Get()).c_str(), m_folder.Get(), m_name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno != EEXIST)
            failWithErrno(errno);
        return false;
    }
    if (::close(file.Release()) != 0 && errno != EINTR) {
        const int error = errno;
        ::unlinkat(m_folder.Get(), m_name.c_str(), 0);
        failWithErrno(error);
    }
    return true;
}

// The unnamed new file under a short name of its own, for the rename.
std::string SafeFile::linkUnderReplacementName(int file) const
{
    const std::string self = procPathOf(file);
    for (int attempt = 0;; ++attempt) {
        std::string candidate = replacementName();
        if (::linkat(AT_FDCWD, self.c_str(), m_folder.Get(), candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return candidate;
        if (errno != EEXIST || attempt + 1 == kReplacementAttempts)
            failWithErrno(errno);
    }
}

void SafeFile::failWithErrno(int error) const { fail(text::ErrnoText(error)); }

void SafeFile::fail(std::string_view reason) const { throw text::Exception(CannotSaveText(m_fileName, reason)); }

} // namespace files
