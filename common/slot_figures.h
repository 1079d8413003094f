#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace vorlo {

// One fixture's record of its units, kept alike by the station (live) and
// the history's summary (from the records), so both flag the same slot.
struct SlotFigures {
    std::int64_t units = 0;
    std::int64_t passed = 0;
    std::int64_t failed = 0; // the unit's fault
    std::int64_t errors = 0; // the station's (a silent unit, the adapter)
    std::int64_t aborted = 0;
    // The newest failures' codes, newest last (at most kLastFailures).
    std::deque<std::string> lastFailures;
    // The failures in a row that ended with the same code, and that code.
    int run = 0;
    std::string runCode;

    static constexpr std::size_t kLastFailures = 5;

    // One unit's end: "pass", "fail", "error" or "aborted" and its code. A
    // unit taken out early says nothing about the fixture.
    void Add(const std::string& result, const std::string& code);
    std::optional<std::int64_t> YieldTenths() const;
};

// Why a fixture looks worse than a unit's own faults explain: after at least
// kSuspectUnits verdicts a yield under half the station's, or kSuspectRun
// failures in a row with the same code (worn contacts fail alike).
struct SuspectReason {
    enum class Kind { Run, Yield };
    Kind kind = Kind::Run;
    int run = 0;
    std::string code;
    std::int64_t slotYieldTenths = 0;
    std::int64_t stationYieldTenths = 0;
};
constexpr int kSuspectUnits = 5;
constexpr int kSuspectRun = 3;
std::optional<SuspectReason> Suspect(const SlotFigures& slot, std::optional<std::int64_t> stationYieldTenths);

} // namespace vorlo
