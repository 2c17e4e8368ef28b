#pragma once
// A check that the history was not asked something, or that a window did not
// change on an answer, holds only once every question has been answered:
// waiting for the history's thread to be idle and for its answers to reach
// the UI thread says so, where a fixed wait would only make it likely.

#include "history/JobQueue.h"

#include <QCoreApplication>
#include <chrono>

namespace testsupport {

[[nodiscard]] inline bool HistorySettled(std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    // An answer may ask again (the history window counts what it has
    // read): a few rounds take such a chain to its end.
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        if (!history::JobQueue::Instance().WaitIdle(timeout))
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return history::JobQueue::Instance().WaitIdle(timeout);
}

} // namespace testsupport
