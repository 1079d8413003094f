#pragma once

#include "protocol/status_record.h"

#include <deque>

namespace vorlo {

// The live level of the last minute, as the polling read-alls fetched it:
// what a chart needs to show the switching margin (TK against the Ton/Toff
// band and the reference). Costs no device traffic of its own.
class LevelHistory {
public:
    struct Sample {
        double tMs = 0;
        int tk = 0;
        int ton = 0;
        int toff = 0;
        int tref = 0;
    };
    struct Range {
        int low = 0;
        int high = 0;
    };

    static constexpr double kWindowMs = 60'000.0;

    // A successful read-all at time tMs; samples older than the window go.
    void Add(double tMs, const StatusRecord& record);
    void Clear() { samples_.clear(); }

    const std::deque<Sample>& Samples() const { return samples_; }
    bool Empty() const { return samples_.empty(); }
    // The values to fit on the vertical axis: every TK, band edge and
    // reference in the window, with a little room above and below.
    Range ValueRange() const;

private:
    std::deque<Sample> samples_;
};

} // namespace vorlo
