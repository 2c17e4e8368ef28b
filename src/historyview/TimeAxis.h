#pragma once
// The time axis of the history's chart: the labels at its ticks tell the
// runs' times apart at the coarsest grain that still does, the date alone
// when the runs are days apart, the time of day when several share a day.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace historyview {

struct TimeAxis {
    QString format; // as QDateTime::toString takes it
    int tickCount;
};

// The most labels along the axis: more would crowd a window of default size.
inline constexpr int kMostTimeLabels = 5;

// The axis from `first` to `last` (milliseconds since the epoch, local time).
TimeAxis TimeAxisFor(std::int64_t first, std::int64_t last);

// The labels that axis shows, from the first tick to the last.
QStringList TimeLabels(std::int64_t first, std::int64_t last);

} // namespace historyview
