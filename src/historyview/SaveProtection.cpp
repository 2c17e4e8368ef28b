#include "SaveProtection.h"

#include "history/HistoryDatabase.h"
#include "historyview/RunHistory.h"

#include <QFile>

files::ProtectedFiles ProtectedFromSaves(const std::optional<files::FileIdentity>& list)
{
    files::ProtectedFiles protectedFiles;
    if (list)
        protectedFiles.Add(*list, files::SaveRefusal::ListBeingChecked);
    // By name, not by the file as it is now: with the history off, or before
    // the first run recorded, the file may come into being during a run.
    const std::string history = QFile::encodeName(RunHistory::DatabasePath()).toStdString();
    protectedFiles.Add(history, files::SaveRefusal::HistoryFile);
    for (std::string& companion : history::CompanionNames(history))
        protectedFiles.Add(std::move(companion), files::SaveRefusal::HistoryCompanion);
    return protectedFiles;
}
