#pragma once
// QSettings and the data folder (the history of runs) pointed at a folder of
// the test's own for the object's life, so that no test reads or writes the
// settings or the history of the user who runs it. Create it before the
// first QSettings object.

#include "toolkit/Settings.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

class IsolatedSettings {
public:
    IsolatedSettings()
    {
        // Qt's test mode would put the data folder in the user's home; the
        // folders of the XDG variables are the test's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("data"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("cache"))));
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, m_folder.path());
        }
        toolkit::Settings::SetFolder(m_folder.path());
    }
    IsolatedSettings(const IsolatedSettings&) = delete;
    IsolatedSettings& operator=(const IsolatedSettings&) = delete;

    QString Folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};
