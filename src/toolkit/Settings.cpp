#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <sys/stat.h>

namespace toolkit::Settings {

namespace {

QString& folderForTests()
{
    static QString folder;
    return folder;
}

// Why the file at `path` must be left alone; empty when it may be used.
// What does not exist may be created.
QString refusal(const QString& path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("nie jest zwykłym plikiem");
    if (status.st_size > kLargestFileBytes)
        return QStringLiteral("jest większy niż %1 KiB").arg(kLargestFileBytes / 1024);
    return {};
}

// The path is the user's, yet it is shown as text, never as controls.
QString plain(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return text;
}

void noteOnce(const QString& path, const QString& why)
{
    static bool noted = false;
    if (noted)
        return;
    noted = true;
    const QString note = QStringLiteral("Trawlik: plik ustawień \"%1\" %2: program go nie czyta ani nie zapisuje, "
                                        "obowiązują ustawienia domyślne.\n")
                             .arg(plain(path), why);
    std::fputs(note.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// False, with the note, when the file must be left alone.
bool usable(const QString& path)
{
    const QString why = refusal(path);
    if (why.isEmpty())
        return true;
    noteOnce(path, why);
    return false;
}

} // namespace

QString UserFolder(QStandardPaths::StandardLocation location)
{
    const bool config = location == QStandardPaths::GenericConfigLocation;
    const QString variable = qEnvironmentVariable(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    if (!QStandardPaths::isTestModeEnabled() && !variable.isEmpty() && QDir::isRelativePath(variable))
        return QDir::homePath() + (config ? QStringLiteral("/.config") : QStringLiteral("/.local/share"));
    return QStandardPaths::writableLocation(location);
}

QString FileName()
{
    QString folder = folderForTests();
    if (folder.isEmpty())
        folder = UserFolder(QStandardPaths::GenericConfigLocation);
    // QSettings' own place for the application's settings.
    QString organization = QCoreApplication::organizationName();
    if (organization.isEmpty())
        organization = QStringLiteral("Unknown Organization");
    return folder + QLatin1Char('/') + organization + QLatin1Char('/') + QCoreApplication::applicationName()
           + QStringLiteral(".conf");
}

// A QSettings made for the file itself reads that file alone, where one made
// for the application would also read its fallbacks: the organisation's
// file and the system's, unchecked.
QVariant Value(const QString& key)
{
    const QString path = FileName();
    if (!usable(path))
        return {};
    return QSettings(path, QSettings::IniFormat).value(key);
}

bool SetValue(const QString& key, const QVariant& value)
{
    const QString path = FileName();
    // QSettings reads the file again before it rewrites it, and reads a lock
    // file left by another process.
    if (!usable(path) || !usable(path + QStringLiteral(".lock")))
        return false;
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void SetFolder(const QString& folder) { folderForTests() = folder; }

} // namespace toolkit::Settings
