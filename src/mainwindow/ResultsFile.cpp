#include "ResultsFile.h"

#include "core/AddressList.h"
#include "text/Errors.h"
#include "toolkit/ListView.h"
#include "toolkit/QtText.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

std::vector<core::ResultRow> ResultRowsOf(const toolkit::TListView& table, bool checkedOnly)
{
    std::vector<core::ResultRow> rows;
    rows.reserve(static_cast<size_t>(table.RowCount()));
    for (int row = 0; row < table.RowCount(); ++row) {
        if (checkedOnly && table.SubItem(row, core::kTimeColumn) == core::kNotCheckedText)
            continue;
        rows.push_back({table.Caption(row), table.SubItem(row, core::kStatusColumn),
                        table.SubItem(row, core::kTimeColumn), table.SubItem(row, core::kVerdictColumn),
                        table.RowData(row)});
    }
    return rows;
}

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
    explicit Refusal(QString reason) : m_reason(std::move(reason)) { }
    static Refusal FromErrno(int error) { return Refusal(QString::fromLocal8Bit(std::strerror(error))); }
    const QString& Reason() const { return m_reason; }

private:
    QString m_reason;
};

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) { }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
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
    Descriptor folder;
    std::string name;
    Descriptor entry;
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
        components.push_back(".");
    rest.insert(rest.begin(), components.begin(), components.end());
}

Descriptor openFolderOf(const std::string& path)
{
    Descriptor folder {::open(!path.empty() && path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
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
        throw Refusal(QStringLiteral("Symbolic link in a shared folder, owned by another user"));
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
        rest.push_back(".");
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        const int folder = target.folder.Get();
        Descriptor entry {::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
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
                Descriptor followed {::openat(folder, name.c_str(), O_PATH | O_CLOEXEC)};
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

std::string replacementName()
{
    return std::string(kReplacementPrefix)
           + QByteArray::number(QRandomGenerator::global()->generate64(), 36).rightJustified(13, '0').toStdString();
}

// A file linked in from an unnamed one needs /proc to be named; without it
// the new file gets a name from the start.
bool unnamedFilesCanBeLinked() { return ::access("/proc/self/fd", X_OK) == 0; }

// /proc tells the mask without changing it; umask() would, for every thread
// for a moment.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line; !(line = status.readLine(256)).isEmpty();) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(mask & 0777);
            }
        }
    }
    return 022;
}

QString stallReason(int limitMs)
{
    return QStringLiteral("Nic nie odczytano przez %1 s").arg(QString::number(limitMs / 1000.0));
}

QString reasonOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

int StalledWriteLimitMs()
{
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("TRAWLIK_STALLED_WRITE_MS", &ok);
    return ok && limit > 0 && limit < kStalledWriteMs ? limit : kStalledWriteMs;
}

void WriteToStream(int fd, std::string_view bytes)
{
    using Clock = std::chrono::steady_clock;
    const HeldPipeSignal held;
    const int limitMs = StalledWriteLimitMs();
    const std::chrono::milliseconds limit(limitMs);
    struct stat status { };
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    auto fail = [](const QString& reason) { throw text::Exception(toolkit::FromQString(reason)); };
    Clock::time_point deadline = Clock::now() + limit;
    while (!bytes.empty()) {
        size_t chunk = bytes.size();
        if (!regular) {
            // A descriptor that blocks (standard output) blocks no longer
            // than this: POLLOUT promises room for PIPE_BUF bytes in a pipe.
            const Clock::time_point now = Clock::now();
            if (now >= deadline)
                fail(stallReason(limitMs));
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            pollfd ready {fd, POLLOUT, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(left));
            if (polled < 0 && errno != EINTR)
                fail(reasonOf(errno));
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
        fail(reasonOf(written < 0 ? errno : EIO));
    }
}

int CreateReplacementFile(int folder, std::string& name)
{
    name.clear();
    if (unnamedFilesCanBeLinked()) {
        const int file = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        // EISDIR: a kernel without O_TMPFILE; EOPNOTSUPP: a file system
        // without it.
        if (file >= 0 || (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL))
            return file;
    }
    for (int attempt = 0; attempt < kReplacementAttempts; ++attempt) {
        const std::string candidate = replacementName();
        const int file
            = ::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0) {
            name = candidate;
            return file;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

ResultsFile::ResultsFile(std::string fileName, std::optional<FileIdentity> listFile)
    : m_fileName(std::move(fileName)),
      m_listFile(listFile)
{
    try {
        open(listFile);
    } catch (...) {
        release(); // no destructor follows a constructor that throws
        throw;
    }
}

ResultsFile::ResultsFile(const QString& fileName, std::optional<FileIdentity> listFile)
    : ResultsFile(QFile::encodeName(fileName).toStdString(), listFile)
{ }

void ResultsFile::open(const std::optional<FileIdentity>& listFile)
{
    try {
        Target target = resolve(m_fileName);
        m_name = target.name;
        m_folder = target.folder.Release();
        m_folderIdentity = identityOf(statusOf(m_folder));
        // The new file and the rename need a folder that may be written.
        auto checkFolder = [this] {
            if (::faccessat(m_folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
                throw Refusal::FromErrno(errno);
        };
        if (target.entry.Get() < 0) {
            checkFolder();
            return;
        }
        const struct stat& status = target.status;
        const FileIdentity identity = identityOf(status);
        m_existing = identity;
        if (S_ISREG(status.st_mode)) {
            if (listFile && identity == *listFile)
                throw Refusal(QStringLiteral("It is the list of addresses being checked"));
            if (target.magicLink) {
                // The file that standard output went to, say: written after
                // what it holds, as "-" would.
                openInPlace(O_APPEND, identity);
                return;
            }
            if (::faccessat(m_folder, m_name.c_str(), W_OK, AT_EACCESS) != 0)
                throw Refusal::FromErrno(errno);
            checkFolder();
            return;
        }
        if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
            openInPlace(target.magicLink ? 0 : O_NOFOLLOW, identity);
            return;
        }
        if (S_ISDIR(status.st_mode))
            throw Refusal::FromErrno(EISDIR);
        throw Refusal(QStringLiteral("Neither a regular file, a FIFO nor a character device"));
    } catch (const Refusal& refusal) {
        fail(refusal.Reason());
    }
}

ResultsFile::~ResultsFile() { release(); }

void ResultsFile::release()
{
    if (m_file >= 0)
        ::close(std::exchange(m_file, -1));
    if (m_folder >= 0)
        ::close(std::exchange(m_folder, -1));
}

bool ResultsFile::SameTargetAs(const ResultsFile& other) const
{
    if (m_existing || other.m_existing)
        return m_existing == other.m_existing;
    return m_folderIdentity == other.m_folderIdentity && m_name == other.m_name;
}

// Not blocking: a FIFO that no one reads would hold the window in open(),
// and so would a reader that stops taking bytes in write(). A FIFO without
// a reader is refused at once.
void ResultsFile::openInPlace(int flags, const FileIdentity& expected)
{
    m_file = ::openat(m_folder, m_name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | flags);
    if (m_file < 0) {
        if (errno == ENXIO)
            fail(QStringLiteral("No process reads from the FIFO"));
        failWithErrno(errno);
    }
    struct stat status { };
    if (::fstat(m_file, &status) != 0)
        failWithErrno(errno);
    // The name was opened again, this time following a link of /proc or
    // being a FIFO or device: it must still be what was checked.
    if (identityOf(status) != expected)
        fail(QStringLiteral("The file changed while it was being opened"));
}

void ResultsFile::Commit(std::string_view bytes)
{
    if (m_file < 0) {
        replace(bytes);
        return;
    }
    try {
        WriteToStream(m_file, bytes);
    } catch (const text::Exception& error) {
        fail(toolkit::ToQString(error.what()));
    }
    const int file = std::exchange(m_file, -1);
    if (::close(file) != 0 && errno != EINTR)
        failWithErrno(errno);
}

// The new file is made only now, so that a program ended during the run
// leaves nothing beside the target. Unnamed until it is whole, it takes the
// target's name by a link where no file stands there yet; an earlier file is
// replaced by a link to a short name of its own and a rename over it, the
// one moment in which a program killed leaves a file behind.
void ResultsFile::replace(std::string_view bytes)
{
    // What stands at the name now gives the new file its owner and mode.
    struct stat earlier { };
    const bool hadFile
        = ::fstatat(m_folder, m_name.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(earlier.st_mode);
    if (hadFile && m_listFile && identityOf(earlier) == *m_listFile)
        fail(QStringLiteral("It is the list of addresses being checked"));

    std::string temporary;
    Descriptor file {CreateReplacementFile(m_folder, temporary)};
    if (file.Get() < 0)
        failWithErrno(errno);
    // A failure below leaves no new file under any name.
    struct NameGuard {
        int folder;
        std::string& name;
        ~NameGuard()
        {
            if (!name.empty())
                ::unlinkat(folder, name.c_str(), 0);
        }
    } guard {m_folder, temporary};

    mode_t mode = 0666 & ~currentUmask();
    if (hadFile) {
        // Only root may give the file away, and a member of the earlier
        // group that group; anyone else keeps the file as made. The set-ID
        // bits stay behind, as a file of results runs nothing.
        const struct stat made = statusOf(file.Get());
        if (made.st_uid != earlier.st_uid || made.st_gid != earlier.st_gid) {
            if (::fchown(file.Get(), earlier.st_uid, earlier.st_gid) != 0) {
                if (errno != EPERM)
                    failWithErrno(errno);
                if (::fchown(file.Get(), static_cast<uid_t>(-1), earlier.st_gid) != 0 && errno != EPERM)
                    failWithErrno(errno);
            }
        }
        mode = earlier.st_mode & 0777;
    }
    if (::fchmod(file.Get(), mode) != 0)
        failWithErrno(errno);

    // Every write reaches the system at once: a short write (a full disk, a
    // file size limit) fails with its reason, and the new file then never
    // takes the earlier one's place.
    try {
        WriteToStream(file.Get(), bytes);
    } catch (const text::Exception& error) {
        fail(toolkit::ToQString(error.what()));
    }
    if (::fdatasync(file.Get()) != 0)
        failWithErrno(errno);

    if (temporary.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
        if (!hadFile) {
            if (::linkat(AT_FDCWD, self.c_str(), m_folder, m_name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                if (::close(file.Release()) != 0 && errno != EINTR) {
                    const int error = errno;
                    ::unlinkat(m_folder, m_name.c_str(), 0);
                    failWithErrno(error);
                }
                return;
            }
            // EEXIST: a file came in the meantime, and is replaced below.
            if (errno != EEXIST)
                failWithErrno(errno);
        }
        for (int attempt = 0; temporary.empty(); ++attempt) {
            const std::string candidate = replacementName();
            if (::linkat(AT_FDCWD, self.c_str(), m_folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                temporary = candidate;
            else if (errno != EEXIST || attempt + 1 == kReplacementAttempts)
                failWithErrno(errno);
        }
    }
    if (::close(file.Release()) != 0 && errno != EINTR)
        failWithErrno(errno);
    if (::renameat(m_folder, temporary.c_str(), m_folder, m_name.c_str()) != 0)
        failWithErrno(errno);
    temporary.clear();
}

void ResultsFile::failWithErrno(int error) const { fail(reasonOf(error)); }

void ResultsFile::fail(const QString& reason) const
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(m_fileName));
    throw text::Exception(toolkit::FromQString(
        QStringLiteral("Nie można zapisać pliku \"%1\". %2").arg(QDir::toNativeSeparators(name), reason)));
}
