#pragma once

#include "common/error_code.h"
#include "station/measurement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlo::station {

// How a unit ended. A fail is the unit's (wrong hardware, a check that did
// not hold, a refused flash); an error is the station's (adapter, access, a
// file); aborted means the unit left its slot before it was done.
enum class UnitResult { Pass, Fail, Error, Aborted };

// "pass", "fail", "error", "aborted": the words of the events and records.
const char* ResultName(UnitResult result);

struct StepOutcome {
    std::string name; // connect, firmware, settings, calibration, output-test, final-read
    UnitResult result = UnitResult::Pass;
    double ms = 0.0;
};

struct StationEvent {
    enum class Kind {
        StationStarted,
        SlotAdded,
        SlotRemoved,
        UnitStarted,
        StepStarted,  // for boards: the step k of n begins
        StepProgress, // for boards: a long step (the flash) moves on
        StepFinished,
        UnitFinished,
        UnitRemoved, // a finished unit was taken out: its slot is free again
        HubReset,
        // Something the operator should know that is no unit's result: an
        // adapter the recipe does not name, one held by another program, the
        // firmware file changed on disk, the output closed. Said once each.
        Notice,
        // A fixture whose units fail more than units do: its reason names
        // the slot and what to check. Told once until the slot recovers.
        SlotSuspect,
        // A fixture reached the maintenance limit of its recipe: told when
        // its slot is added and at the unit that reached it.
        FixtureDue,
        StationStopped,
    };
    Kind kind = Kind::StationStarted;
    double ms = 0.0; // on the station's clock, since its start
    std::string slot;
    std::optional<std::uint32_t> portId;
    int unit = 0; // number in this run, from 1
    std::string step;
    int stepIndex = 0; // 1-based
    int stepCount = 0;
    double progress = 0.0; // 0..1 within the step
    std::optional<UnitResult> result;
    std::optional<ErrorCode> code;
    std::string message; // translated
    // UnitStarted and UnitFinished: the label scanned or typed for the unit
    // (empty: none) and whether the operator marked it a retest.
    std::string label;
    bool retest = false;
    // SlotAdded, UnitStarted and FixtureDue: the fixture's cycles so far
    // (with this unit) and its recipe's maintenance limit; none: not kept.
    std::optional<std::int64_t> cycles;
    std::optional<std::int64_t> cycleLimit;
    // UnitFinished only.
    std::vector<StepOutcome> steps;
    std::optional<std::uint16_t> hardwareId;
    std::optional<int> firmwareBefore;
    std::optional<int> firmwareAfter;
    std::string recipeSha256;
    std::vector<MeasuredValue> measurements;
};

// The event's name in the JSON Lines stream ("unit-finished").
const char* EventName(StationEvent::Kind kind);

// Told every event, one at a time (the station serialises them), from the
// station's threads: a window hands them over to its own thread.
class StationListener {
public:
    virtual ~StationListener() = default;
    virtual void OnEvent(const StationEvent& event) = 0;
};

} // namespace vorlo::station
