// The history option as the settings keep it.
#include "HistoryOption.h"

#include "toolkit/Settings.h"

#include <QString>

namespace {

const QString kRecordHistoryKey = QStringLiteral("RecordHistory");

} // namespace

bool StoredHistoryOption() { return toolkit::Settings::Value(kRecordHistoryKey).toString() == QStringLiteral("true"); }

void StoreHistoryOption(bool on) { toolkit::Settings::SetValue(kRecordHistoryKey, on); }
