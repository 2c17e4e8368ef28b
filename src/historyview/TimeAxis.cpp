#include "TimeAxis.h"

#include <QDateTime>
#include <algorithm>
#include <array>

namespace historyview {

namespace {

// Each grain with the step its labels can tell apart: a tick closer to the
// next than that would repeat its label.
struct Grain {
    std::int64_t step; // milliseconds
    const char16_t* format;
};

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = kSecond * 60;
constexpr std::int64_t kDay = kMinute * 60 * 24;

const std::array<Grain, 3> kGrains {{
    {kDay, u"dd.MM.yyyy"},
    {kMinute, u"dd.MM HH:mm"},
    {kSecond, u"dd.MM HH:mm:ss"},
}};

} // namespace

TimeAxis TimeAxisFor(std::int64_t first, std::int64_t last)
{
    const std::int64_t span = std::max<std::int64_t>(last - first, 0);
    // The coarsest grain that tells the ends apart; the finest for any less.
    const auto* const coarsest
        = std::find_if(kGrains.begin(), kGrains.end(), [span](const Grain& grain) { return span >= grain.step; });
    const Grain& grain = coarsest == kGrains.end() ? kGrains.back() : *coarsest;
    // As many ticks as that grain tells apart, a step or more between each two.
    const std::int64_t steps = std::clamp<std::int64_t>(span / grain.step, 1, kMostTimeLabels - 1);
    return {QString::fromUtf16(grain.format), static_cast<int>(steps) + 1};
}

QStringList TimeLabels(std::int64_t first, std::int64_t last)
{
    const TimeAxis axis = TimeAxisFor(first, last);
    QStringList labels;
    // The ticks divide the axis evenly, its ends included.
    for (int tick = 0; tick < axis.tickCount; ++tick) {
        const std::int64_t at = first + (last - first) * tick / (axis.tickCount - 1);
        labels << QDateTime::fromMSecsSinceEpoch(at).toString(axis.format);
    }
    return labels;
}

} // namespace historyview
