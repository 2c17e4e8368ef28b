#pragma once
// A file or folder made read-only for the life of the object, for tests of
// what the program does with what it may not write.

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testsupport {

// Makes a file or folder read-only for everyone, root included: the mode
// alone does not stop root, the immutable flag does (where the file system
// and the user's capabilities allow it). Undone when the object goes.
class ReadOnly {
public:
    explicit ReadOnly(const QString& path) : m_path(QFile::encodeName(path))
    {
        QFile::setPermissions(path, QFileInfo(path).isDir() ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
        if (::access(m_path.constData(), W_OK) != 0) {
            m_held = true;
            return;
        }
        m_immutable = setFlag(true);
        m_held = m_immutable;
    }
    ~ReadOnly()
    {
        if (m_immutable)
            setFlag(false);
        QFile::setPermissions(QFile::decodeName(m_path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool Held() const { return m_held; }

private:
    bool setFlag(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    bool m_immutable = false;
    bool m_held = false;
};

} // namespace testsupport
