#pragma once

#include "sim/emission.h"
#include "sim/measurements.h"
#include "sim/scenario.h"

#include <cstdint>
#include <map>
#include <vector>

// The scripted faults of a scenario, applied to one frame exchange before it
// goes on the line.
namespace vorlo::sim {

// One frame as the firmware would answer it when all is well.
struct Exchange {
    RequestKind kind = RequestKind::Any;
    std::uint8_t address = 0; // the EEPROM address of read and write frames
    std::vector<std::uint8_t> echo;
    std::vector<std::uint8_t> reply;
    bool storeWrite = true;
    double replyPauseMs = 0.0;
    // A gap of stallMs after the first stallAfter reply bytes (none when the
    // reply is not longer than that).
    std::size_t stallAfter = static_cast<std::size_t>(-1);
    double stallMs = 0.0;
    std::vector<std::uint8_t> beforeEcho;
    std::vector<std::uint8_t> afterEcho;
    std::vector<std::uint8_t> afterReply;
};

// How often each kind of request has arrived over the whole run.
class RequestCounter {
public:
    void Count(RequestKind kind)
    {
        ++counts_[kind];
        ++total_;
    }
    int Of(RequestKind kind) const
    {
        if (kind == RequestKind::Any) return total_;
        const auto it = counts_.find(kind);
        return it == counts_.end() ? 0 : it->second;
    }

private:
    std::map<RequestKind, int> counts_;
    int total_ = 0;
};

// Applies every rule that selects this exchange. A rule's "nth" counts the
// frames that its kind and address select, over the whole run (power cycles
// do not reset it); hits holds that count per rule.
void ApplyFaults(const std::vector<FaultRule>& rules, std::vector<int>& hits, Exchange& ex,
                 Noise& noise);

std::vector<Emission> ToEmissions(const Exchange& ex, double atMs);

} // namespace vorlo::sim
