#include "files/SafeFile.h"
#include "text/CodePage.h"
#include "text/ErrnoText.h"
#include "text/Errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <sched.h>
#include <string_view>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// The safe writer on its own: what each kind of target gets, what a refusal
// leaves (everything as it was), and the new file's privacy.
class TestSafeFile : public QObject {
    Q_OBJECT
private slots:
    void targets_data();
    void targets();
    void replacementIsPrivateFromItsMaking();
    void historyByEveryName_data();
    void historyByEveryName();
    void checkAndSaveAgree_data();
    void checkAndSaveAgree();
};

namespace {

// Results as a save writes them: CSV lines with CR LF.
constexpr std::string_view kResults = "Sprawdzany adres;Status\r\nhttp://k.pl;HTTP/1.1 200 OK\r\n";

// Every entry under a folder, links not followed: its type, inode, device
// number, permissions and, for a regular file, its bytes.
std::map<QString, QByteArray> snapshotOf(const QString& folder)
{
    std::map<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status { };
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        QByteArray entry = QByteArray::number(status.st_mode, 8) + ' ' + QByteArray::number(quint64(status.st_ino))
                           + ' ' + QByteArray::number(quint64(status.st_rdev)) + ' '
                           + QByteArray::number(status.st_uid);
        if (S_ISREG(status.st_mode)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                entry += '\n' + file.readAll();
        }
        entries[QDir(folder).relativeFilePath(path)] = entry;
    }
    return entries;
}

// Another user, as far as a link's owner goes.
constexpr uid_t kOtherUser = 4321;

QString messageOf(const text::Exception& failure) { return QString::fromStdString(text::Cp1250ToUtf8(failure.what())); }

QString reasonOf(files::SaveRefusal refusal)
{
    return QString::fromStdString(text::Cp1250ToUtf8(files::ReasonText(refusal)));
}

QString reasonOf(int error) { return QString::fromStdString(text::Cp1250ToUtf8(text::ErrnoText(error))); }

// What the check before a run said, and what the save at its end said, once
// something changed in between.
struct Agreement {
    QString skipped; // why the change cannot be made here
    QString early; // the check refused before the change
    QString check;
    QString save;
};

// Checks the target as `user` (0: as the test runs), makes the change as
// the test's own user, then checks the target anew and commits the first
// check's writer, again as `user`. In a child: the user's effective ids
// (with root's kept as the saved ones, for the change) and a mount made for
// the change stay there. The change is called before the first check
// (false) and after it (true), and returns an empty text, or why it cannot
// be made here.
Agreement checkChangeAndSave(const std::string& target, uid_t user, gid_t group,
                             const std::function<std::string(bool after)>& change)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {QStringLiteral("no pipe"), {}, {}, {}};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        auto become = [&](bool asUser) {
            if (user == 0)
                return true;
            if (asUser)
                return ::setegid(group) == 0 && ::seteuid(user) == 0;
            return ::seteuid(0) == 0 && ::setegid(0) == 0;
        };
        std::string answer;
        auto failureOf = [](const auto& work) {
            try {
                work();
                return std::string();
            } catch (const text::Exception& failure) {
                return std::string(failure.what());
            }
        };
        // Root's own groups would let the user write where root's group may.
        if (user != 0 && ::setgroups(0, nullptr) != 0)
            answer = "skip\nsetgroups";
        if (const std::string why = change(false); answer.empty() && !why.empty())
            answer = "skip\n" + why;
        std::optional<files::SafeFile> first;
        if (answer.empty() && !become(true))
            answer = "skip\nno other user";
        if (answer.empty()) {
            if (std::string early = failureOf([&] { first.emplace(target); }); !early.empty())
                answer = "early\n" + early;
        }
        if (answer.empty() && become(false)) {
            if (const std::string why = change(true); !why.empty())
                answer = "skip\n" + why;
        }
        if (answer.empty() && become(true)) {
            const std::string check = failureOf([&] { files::SafeFile again(target); });
            answer = "done\n" + check + '\n' + failureOf([&] { first->Commit(kResults); });
        }
        const ssize_t written = ::write(channel[1], answer.data(), answer.size());
        ::_exit(written == ssize_t(answer.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; child > 0 && (n = ::read(channel[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            bytes.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {QStringLiteral("the child did not finish"), {}, {}, {}};
    const QList<QByteArray> parts = bytes.split('\n');
    auto part = [&](int i) {
        return parts.size() > i ? QString::fromStdString(text::Cp1250ToUtf8(parts[i].toStdString())) : QString();
    };
    if (parts.first() == "skip")
        return {part(1), {}, {}, {}};
    if (parts.first() == "early")
        return {{}, part(1), {}, {}};
    return {{}, {}, part(1), part(2)};
}

} // namespace

void TestSafeFile::targets_data()
{
    // What stands at the name given to the writer. "written": where the
    // results must land (a file of the folder, "reader" for the FIFO's
    // reader, "device" for a device that swallows them); else the refusal's
    // reason. Rows marked root need another user or mknod.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("reason");

    QTest::newRow("new file") << "new"
                              << "wyniki.csv"
                              << "";
    QTest::newRow("earlier results") << "regular"
                                     << "wyniki.csv"
                                     << "";
    QTest::newRow("earlier results of another user (root)") << "foreign regular"
                                                            << "wyniki.csv"
                                                            << "";
    // As long as a name may be: NAME_MAX bytes less a few.
    QTest::newRow("250-character name") << "long name" << QString(246, 'w') + ".csv"
                                        << "";
    // Names that are no UTF-8 are the user's files all the same, byte for byte.
    QTest::newRow("new file named in no encoding") << "bytes new" << QString::fromLatin1("wyniki\xff.csv") << "";
    QTest::newRow("earlier file named in no encoding")
        << "bytes regular" << QString::fromLatin1("wyniki\xff.csv") << "";
    QTest::newRow("folder named in no encoding") << "bytes folder" << QString::fromLatin1("inny\xff/wyniki.csv") << "";
    QTest::newRow("FIFO with a reader") << "fifo"
                                        << "reader"
                                        << "";
    QTest::newRow("FIFO without a reader") << "lonely fifo"
                                           << ""
                                           << "Żaden proces nie czyta z kolejki FIFO";
    QTest::newRow("folder") << "folder"
                            << ""
                            << "Is a directory";
    QTest::newRow("socket") << "socket"
                            << ""
                            << "To nie jest zwykły plik, kolejka FIFO ani urządzenie znakowe";
    QTest::newRow("own link in a shared folder") << "own link"
                                                 << "cel.csv"
                                                 << "";
    QTest::newRow("another user's link in a shared folder (root)")
        << "foreign link"
        << ""
        << "Dowiązanie symboliczne we wspólnym folderze należy do innego użytkownika";
    QTest::newRow("another user's link to a folder on the way (root)")
        << "foreign folder link"
        << ""
        << "Dowiązanie symboliczne we wspólnym folderze należy do innego użytkownika";
    QTest::newRow("shared folder owner's link (root)") << "owner's link"
                                                       << "cel.csv"
                                                       << "";
    QTest::newRow("list being checked") << "list"
                                        << ""
                                        << "To jest sprawdzana lista adresów";
    QTest::newRow("list by another name") << "list hard link"
                                          << ""
                                          << "To jest sprawdzana lista adresów";
    QTest::newRow("list through a link") << "list link"
                                         << ""
                                         << "To jest sprawdzana lista adresów";
    QTest::newRow("character device (root)") << "char device"
                                             << "device"
                                             << "";
    QTest::newRow("block device (root)") << "block device"
                                         << ""
                                         << "To nie jest zwykły plik, kolejka FIFO ani urządzenie znakowe";
}

void TestSafeFile::targets()
{
    QFETCH(QString, kind);
    QFETCH(QString, written);
    QFETCH(QString, reason);

    if (kind.contains(QStringLiteral("device")) || kind.contains(QStringLiteral("foreign")) || kind == "owner's link")
        if (::geteuid() != 0)
            QSKIP("needs root: another user's link, or mknod");

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto at = [&](const char* name) { return folder.filePath(QString::fromLatin1(name)); };
    auto native = [&](const char* name) { return QFile::encodeName(at(name)); };
    auto writeFile = [&](const char* name, const QByteArray& bytes, int mode) {
        QFile file(at(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QCOMPARE(::chmod(native(name).constData(), static_cast<mode_t>(mode)), 0);
    };
    // The list being checked lies in the folder, so that the check below
    // covers it.
    writeFile("lista.txt", "http://k.pl/\n", 0644);
    const std::optional<files::FileIdentity> list = files::IdentityOfFile(native("lista.txt").toStdString());
    QVERIFY(list);
    files::ProtectedFiles protectedFiles;
    protectedFiles.Add(*list, files::SaveRefusal::ListBeingChecked);

    const QByteArray earlier = "wcześniejsze wyniki\r\n";
    writeFile("cel.csv", earlier, 0640);
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("inny")));
    // A shared folder like /tmp: sticky, everyone may write in it.
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("wspolny")));
    QCOMPARE(::chmod(native("wspolny").constData(), 01777), 0);

    QString target = at("wyniki.csv");
    // Names in no encoding reach the writer as the file system's bytes: a
    // file dialog has no QString for them.
    const bool asBytes = kind.startsWith(QStringLiteral("bytes"));
    const QByteArray written8Bit = written.toLatin1();
    int reader = -1;
    int socketFd = -1;
    if (kind == "regular" || kind == "foreign regular") {
        writeFile("wyniki.csv", earlier, 0640);
        if (kind == "foreign regular")
            QCOMPARE(::chown(native("wyniki.csv").constData(), kOtherUser, kOtherUser), 0);
    } else if (kind == "long name") {
        target = folder.filePath(written);
    } else if (asBytes) {
        if (kind == "bytes folder")
            QCOMPARE(::mkdir((QFile::encodeName(folder.path()) + "/inny\xff").constData(), 0755), 0);
        if (kind == "bytes regular") {
            const QByteArray path = QFile::encodeName(folder.path()) + '/' + written8Bit;
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, earlier.constData(), size_t(earlier.size())), ssize_t(earlier.size()));
            QCOMPARE(::fchmod(fd, 0640), 0);
            ::close(fd);
        }
    } else if (kind == "fifo" || kind == "lonely fifo") {
        QCOMPARE(::mkfifo(native("wyniki.csv").constData(), 0600), 0);
        if (kind == "fifo")
            QVERIFY((reader = ::open(native("wyniki.csv").constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) >= 0);
    } else if (kind == "folder") {
        target = at("inny");
    } else if (kind == "socket") {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = native("wyniki.csv");
        QVERIFY(socketFd >= 0 && size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    } else if (kind.endsWith(QStringLiteral("link")) && !kind.startsWith(QStringLiteral("list"))) {
        const bool toFolder = kind == "foreign folder link";
        const QByteArray link = native(toFolder ? "wspolny/katalog" : "wspolny/wyniki.csv");
        QCOMPARE(::symlink(native(toFolder ? "inny" : "cel.csv").constData(), link.constData()), 0);
        if (kind.startsWith(QStringLiteral("foreign")))
            QCOMPARE(::lchown(link.constData(), kOtherUser, kOtherUser), 0);
        if (kind == "owner's link") {
            QCOMPARE(::chown(native("wspolny").constData(), kOtherUser, kOtherUser), 0);
            QCOMPARE(::lchown(link.constData(), kOtherUser, kOtherUser), 0);
        }
        target = toFolder ? at("wspolny/katalog/wyniki.csv") : QString::fromLocal8Bit(link);
    } else if (kind == "list") {
        target = at("lista.txt");
    } else if (kind == "list hard link") {
        QCOMPARE(::link(native("lista.txt").constData(), native("inny/kopia.txt").constData()), 0);
        target = at("inny/kopia.txt");
    } else if (kind == "list link") {
        QCOMPARE(::symlink("../lista.txt", native("inny/lista.csv").constData()), 0);
        target = at("inny/lista.csv");
    } else if (kind.endsWith(QStringLiteral("device"))) {
        // The null device's numbers, in the test's own folder: what is
        // written into it goes nowhere, and the system's node is never used.
        const mode_t type = kind == "char device" ? S_IFCHR : S_IFBLK;
        if (::mknod(native("wyniki.csv").constData(), type | 0600, makedev(1, 3)) != 0)
            QSKIP("mknod is not allowed here");
    }

    // Qt can neither list nor remove names that are no UTF-8: the test does.
    struct Removal {
        QByteArray file;
        QByteArray folder;
        ~Removal()
        {
            if (!file.isEmpty())
                ::unlink(file.constData());
            if (!folder.isEmpty())
                ::rmdir(folder.constData());
        }
    } removal;
    if (asBytes) {
        removal.file = QFile::encodeName(folder.path()) + '/' + written8Bit;
        if (kind == "bytes folder")
            removal.folder = QFile::encodeName(folder.path()) + "/inny\xff";
    }
    const std::map<QString, QByteArray> before = snapshotOf(folder.path());
    const QByteArray path = asBytes ? QFile::encodeName(folder.path()) + '/' + written8Bit : QFile::encodeName(target);
    QString error;
    try {
        files::SafeFile(path.toStdString(), protectedFiles).Commit(kResults);
    } catch (const text::Exception& failure) {
        error = QString::fromStdString(text::Cp1250ToUtf8(failure.what()));
    }
    std::map<QString, QByteArray> after = snapshotOf(folder.path());
    QByteArray fromReader;
    if (reader >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            fromReader.append(buffer, n);
        ::close(reader);
    }
    if (socketFd >= 0)
        ::close(socketFd);

    if (!reason.isEmpty()) {
        QCOMPARE(error, QStringLiteral("Nie można zapisać pliku \"%1\". %2").arg(target, reason));
        // Everything in the folder as it was, and no temporary file left.
        QVERIFY(before == after);
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QByteArray results;
    if (written == "reader") {
        results = fromReader;
    } else if (written != "device") {
        // The file is a new one in the earlier one's place, with its
        // permissions, owner and group, under the very bytes of its name.
        // Qt lists a name that is no UTF-8 by another one, and cannot stat it.
        const QString name = asBytes ? QFile::decodeName(written8Bit) : written;
        QVERIFY(asBytes || after.contains(name));
        const QByteArray writtenPath = QFile::encodeName(folder.path()) + '/' + written8Bit;
        const int fd = ::open(writtenPath.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY2(fd >= 0, writtenPath.constData());
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            results.append(buffer, n);
        struct stat status { };
        QCOMPARE(::fstat(fd, &status), 0);
        ::close(fd);
        QVERIFY(S_ISREG(status.st_mode));
        if (before.contains(name))
            QCOMPARE(status.st_mode & 07777, mode_t(0640));
        if (kind == "foreign regular") {
            QCOMPARE(status.st_uid, kOtherUser);
            QCOMPARE(status.st_gid, gid_t(kOtherUser));
        }
        after.erase(name);
        std::map<QString, QByteArray> rest = before;
        rest.erase(name);
        QVERIFY(rest == after);
    } else {
        QVERIFY(before == after); // the node itself: same type, inode and numbers
    }
    if (written != "device")
        QCOMPARE(results, QByteArray(kResults.data(), qsizetype(kResults.size())));
}

// Before the new file gets the earlier one's owner and mode, no one else may
// open it: it is made private, whatever the umask lets through.
void TestSafeFile::replacementIsPrivateFromItsMaking()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const int dir = ::open(QFile::encodeName(folder.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(dir >= 0);
    const mode_t saved = ::umask(0);
    std::string name;
    const files::UniqueFd file = files::CreateReplacementFile(dir, name);
    ::umask(saved);
    QVERIFY(file.IsOpen());
    struct stat status { };
    QCOMPARE(::fstat(file.Get(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
    // Unnamed, or under a short name of its own whatever the target's length.
    QVERIFY2(name.size() < 32, name.c_str());
    if (!name.empty())
        QCOMPARE(::unlinkat(dir, name.c_str(), 0), 0);
    ::close(dir);
}

// The history and the files SQLite keeps beside it, protected by name,
// whatever name a save gives them: refused before anything is made, and the
// history's bytes as they were.
void TestSafeFile::historyByEveryName_data()
{
    QTest::addColumn<QString>("target"); // in the test's folder
    QTest::addColumn<QString>("reason"); // empty: the save goes through

    const QString history = reasonOf(files::SaveRefusal::HistoryFile);
    const QString companion = reasonOf(files::SaveRefusal::HistoryCompanion);
    QTest::newRow("its own name") << "dane/historia.sqlite" << history;
    QTest::newRow("a symbolic link") << "inny/link.sqlite" << history;
    QTest::newRow("a link to the folder on the way") << "droga/historia.sqlite" << history;
    QTest::newRow("a hard link") << "inny/twarde.sqlite" << history;
    QTest::newRow("another spelling") << "./inny/../dane//historia.sqlite" << history;
    QTest::newRow("its journal, not there yet") << "dane/historia.sqlite-journal" << companion;
    QTest::newRow("its log, through a link") << "inny/wal" << companion;
    QTest::newRow("a file beside it") << "dane/historia.csv"
                                      << "";
}

void TestSafeFile::historyByEveryName()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir root(folder.path());
    QVERIFY(root.mkpath(QStringLiteral("dane")) && root.mkpath(QStringLiteral("inny")));
    const QByteArray history = QFile::encodeName(root.filePath(QStringLiteral("dane/historia.sqlite")));
    {
        QFile file(QString::fromLocal8Bit(history));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("SQLite format 3") == 15);
    }
    auto native = [&](const char* name) { return QFile::encodeName(root.filePath(QString::fromLatin1(name))); };
    QCOMPARE(::symlink(history.constData(), native("inny/link.sqlite").constData()), 0);
    QCOMPARE(::symlink("dane", native("droga").constData()), 0);
    QCOMPARE(::link(history.constData(), native("inny/twarde.sqlite").constData()), 0);
    QCOMPARE(::symlink("../dane/historia.sqlite-wal", native("inny/wal").constData()), 0);
    files::ProtectedFiles protectedFiles;
    protectedFiles.Add(history.toStdString(), files::SaveRefusal::HistoryFile);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        protectedFiles.Add(history.toStdString() + suffix, files::SaveRefusal::HistoryCompanion);
    const std::map<QString, QByteArray> before = snapshotOf(folder.path());

    // Relative names as the command line gives them.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    QString error;
    try {
        files::SafeFile(QFile::encodeName(target).toStdString(), protectedFiles).Commit(kResults);
    } catch (const text::Exception& failure) {
        error = messageOf(failure);
    }
    QVERIFY(QDir::setCurrent(previous));

    if (reason.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        return;
    }
    QCOMPARE(error, QStringLiteral("Nie można zapisać pliku \"%1\". %2").arg(target, reason));
    QVERIFY(before == snapshotOf(folder.path()));
}

// What the check before a run says of a target and what the save says at
// the run's end agree: the check predicts the save. Each row checks, then
// changes the target's surroundings as the row says, then checks again and
// saves with the first writer: both refuse in the same words, or both pass.
void TestSafeFile::checkAndSaveAgree_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asOtherUser"); // the check and the save as nobody; else as the test runs
    QTest::addColumn<QString>("reason"); // empty: both pass

    const QString sticky = reasonOf(files::SaveRefusal::ForeignFileInStickyFolder);
    QTest::newRow("another owner's file in a sticky folder, for a user") << "foreign owner" << true << sticky;
    QTest::newRow("another owner's file in a sticky folder, for root") << "foreign owner" << false << "";
    QTest::newRow("a folder without write right") << "folder read-only" << true << reasonOf(EACCES);
    QTest::newRow("a file without write right") << "file read-only" << true << reasonOf(EACCES);
    QTest::newRow("a read-only file system") << "read-only mount" << false << reasonOf(EROFS);
    QTest::newRow("a folder at the name") << "folder at the name" << false << reasonOf(EISDIR);
    QTest::newRow("nothing changed") << "" << true << "";
}

void TestSafeFile::checkAndSaveAgree()
{
    QFETCH(QString, change);
    QFETCH(bool, asOtherUser);
    QFETCH(QString, reason);
    if (::geteuid() != 0)
        QSKIP("needs root: another user's file, a user of its own for the check, a mount");
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        QSKIP("no user nobody to check as");
    const uid_t user = asOtherUser ? nobody->pw_uid : 0;
    const gid_t group = asOtherUser ? nobody->pw_gid : 0;

    // A shared folder like /tmp, and the user's file in it, which the user
    // may replace until it belongs to another.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray shared = QFile::encodeName(folder.filePath(QStringLiteral("wspolny")));
    const QByteArray file = shared + "/wyniki.csv";
    const QByteArray earlier = "wcześniejsze wyniki\r\n";
    QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    QCOMPARE(::mkdir(shared.constData(), 0755), 0);
    QCOMPARE(::chmod(shared.constData(), change == "foreign owner" ? 01777 : 0755), 0);
    {
        QFile made(QString::fromLocal8Bit(file));
        QVERIFY(made.open(QIODevice::WriteOnly) && made.write(earlier) == earlier.size());
    }
    QCOMPARE(::chmod(file.constData(), 0666), 0);
    QCOMPARE(::chown(file.constData(), user, group), 0);
    if (change != "foreign owner")
        QCOMPARE(::chown(shared.constData(), user, group), 0);

    const std::function<std::string(bool)> changes = [&](bool after) -> std::string {
        if (change == "read-only mount" && !after) {
            // A mount of the folder's own, in the child's own namespace,
            // that the writer's folder is then opened through: nothing
            // outside sees it.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return "no mount namespace of its own here";
            if (::mount(shared.constData(), shared.constData(), nullptr, MS_BIND, nullptr) != 0)
                return "no bind mount here";
            return "";
        }
        if (!after)
            return "";
        if (change == "foreign owner")
            return ::chown(file.constData(), kOtherUser, kOtherUser) == 0 ? "" : "chown";
        if (change == "folder read-only")
            return ::chmod(shared.constData(), 0555) == 0 ? "" : "chmod";
        if (change == "file read-only")
            return ::chmod(file.constData(), 0444) == 0 ? "" : "chmod";
        if (change == "folder at the name")
            return ::unlink(file.constData()) == 0 && ::mkdir(file.constData(), 0755) == 0 ? "" : "mkdir";
        if (change == "read-only mount")
            return ::mount(nullptr, shared.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0
                       ? ""
                       : "no read-only remount here";
        return "";
    };
    const Agreement agreement = checkChangeAndSave(file.toStdString(), user, group, changes);
    if (!agreement.skipped.isEmpty())
        QSKIP(qPrintable(agreement.skipped));
    QVERIFY2(agreement.early.isEmpty(), qPrintable(agreement.early));
    QCOMPARE(agreement.save, agreement.check);
    struct stat status { };
    QCOMPARE(::lstat(file.constData(), &status), 0);
    if (reason.isEmpty()) {
        QVERIFY2(agreement.check.isEmpty(), qPrintable(agreement.check));
        QVERIFY(S_ISREG(status.st_mode));
        QFile saved(QString::fromLocal8Bit(file));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray(kResults.data(), qsizetype(kResults.size())));
        if (change == "foreign owner")
            QCOMPARE(status.st_uid, kOtherUser); // root gives the new file the earlier one's owner
        return;
    }
    QCOMPARE(agreement.check,
             QStringLiteral("Nie można zapisać pliku \"%1\". %2").arg(QString::fromLocal8Bit(file), reason));
    // The earlier file (or the folder put in its place) as it was, and no
    // new file beside it.
    if (change != "folder at the name") {
        QFile kept(QString::fromLocal8Bit(file));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), earlier);
    }
    QCOMPARE(QDir(QString::fromLocal8Bit(shared)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("wyniki.csv")});
}

QTEST_GUILESS_MAIN(TestSafeFile)
#include "TestSafeFile.moc"
