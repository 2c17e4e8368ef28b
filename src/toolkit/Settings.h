#pragma once
// The settings the program keeps between its runs, in one small file of the
// user's, where and as QSettings keeps them. Every stored setting goes
// through here. A settings file that is not a regular file, or is larger than
// any file the program writes, is neither read nor rewritten: a FIFO without
// a writer would hold the start for good and a sparse file of gigabytes
// would be read whole. The defaults then hold, a change lasts for this run of
// the program only, and a note on standard error says so, once.

#include <QStandardPaths>
#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace toolkit::Settings {

// Far above what the program stores.
inline constexpr qint64 kLargestFileBytes = qint64 {64} * 1024;

// The user's folder of `location` (GenericConfigLocation or
// GenericDataLocation): as QStandardPaths gives it, save that a relative
// $XDG_CONFIG_HOME or $XDG_DATA_HOME is ignored, as the XDG rules ask, for
// ~/.config or ~/.local/share. Taken as it was, it would put the files
// wherever the program happened to be started.
QString UserFolder(QStandardPaths::StandardLocation location);

// The file that holds the settings.
QString FileName();

// The stored value; an invalid QVariant when none is stored or the file is
// not read.
QVariant Value(const QString& key);

// Stores `value`; false when the file is not written.
bool SetValue(const QString& key, const QVariant& value);

// Tests keep their settings in a folder of their own: the file goes into
// `folder` instead of the user's configuration folder.
void SetFolder(const QString& folder);

} // namespace toolkit::Settings
