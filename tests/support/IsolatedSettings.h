#pragma once
// QSettings and the program's settings pointed at a folder of the test's own
// for the object's life, so that no test reads or writes the settings of the
// user who runs it. Create it before the first QSettings object.

#include "toolkit/Settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

class IsolatedSettings {
public:
    IsolatedSettings()
    {
        QStandardPaths::setTestModeEnabled(true);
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
