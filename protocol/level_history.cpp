/*
 * Keeps a sliding window of samples and derives the value span for a chart from it.
 */
#include "protocol/level_history.h"

#include <algorithm>

namespace vorlo {

void LevelHistory::Add(double tMs, const StatusRecord& r)
{
    // Dropping from the front relies on times that do not run backwards.
    samples_.push_back({tMs, r.tk, r.ton, r.toff, r.Tref()});
    while (!samples_.empty() && samples_.front().tMs < tMs - kWindowMs) samples_.pop_front();
}

LevelHistory::Range LevelHistory::ValueRange() const
{
    if (samples_.empty()) return {0, 1};
    int low = samples_.front().tk;
    int high = low;
    for (const auto& s : samples_)
        for (int v : {s.tk, s.ton, s.toff, s.tref}) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    // A flat line would otherwise sit on the frame.
    const int margin = std::max(1, (high - low) / 20);
    // Values from 100 to 300 give 90 to 310; a flat 100 gives 99 to 101.
    return {low - margin, high + margin};
}

} // namespace vorlo
