#pragma once
// What may stand where the program's settings file goes, for the tests that
// make sure none of it holds the start, and a description of the file that
// tells whether it was left as it was.

#include "toolkit/Settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

enum class SettingsKind {
    Fifo, // no writer ever comes
    JustTooLarge, // sparse, one byte over the limit
    SparseGigabytes, // sparse, 3 GiB
    Directory,
    Good, // as large as the limit allows, https on
    GoodWithLockFifo, // good, and its lock file a FIFO
};
Q_DECLARE_METATYPE(SettingsKind)

namespace testsupport {

// Every kind but the FIFO and the directory begins with the https option on,
// so that a test sees whether the file was read.
inline bool MakeSettingsFile(const QString& path, SettingsKind kind)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    const QByteArray stored = "[General]\nCheckHttps=true\n";
    const auto writeFile = [&](const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const auto sparse = [&](off_t size) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const bool made = ::write(fd, stored.constData(), stored.size()) == stored.size() && ::ftruncate(fd, size) == 0;
        return ::close(fd) == 0 && made;
    };
    switch (kind) {
    case SettingsKind::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case SettingsKind::JustTooLarge:
        return sparse(toolkit::Settings::kLargestFileBytes + 1);
    case SettingsKind::SparseGigabytes:
        return sparse(off_t(3) << 30);
    case SettingsKind::Directory:
        return QDir().mkdir(path);
    case SettingsKind::Good:
        // Comment lines fill it up.
        return writeFile(stored + QByteArray(toolkit::Settings::kLargestFileBytes - stored.size() - 1, ';') + '\n');
    case SettingsKind::GoodWithLockFifo:
        return writeFile(stored) && ::mkfifo(QFile::encodeName(path + ".lock").constData(), 0600) == 0;
    }
    return false;
}

// What the file is: its kind, size and time and, for a small file, its bytes.
inline QString DescribeFile(const QString& path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    QString text = QStringLiteral("mode %1 size %2 time %3.%4")
                       .arg(status.st_mode, 0, 8)
                       .arg(status.st_size)
                       .arg(status.st_mtim.tv_sec)
                       .arg(status.st_mtim.tv_nsec);
    if (S_ISREG(status.st_mode) && status.st_size <= toolkit::Settings::kLargestFileBytes) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text += QStringLiteral(" bytes %1").arg(QString::fromLatin1(file.readAll().toHex()));
    }
    return text;
}

// Removes what MakeSettingsFile made.
inline void RemoveSettingsFile(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + ".lock");
    QDir(path).removeRecursively();
}

} // namespace testsupport
