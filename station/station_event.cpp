#include "station/station_event.h"

namespace vorlo::station {

const char* ResultName(UnitResult result)
{
    switch (result) {
    case UnitResult::Pass: return "pass";
    case UnitResult::Fail: return "fail";
    case UnitResult::Error: return "error";
    case UnitResult::Aborted: return "aborted";
    }
    return "error";
}

const char* EventName(StationEvent::Kind kind)
{
    using K = StationEvent::Kind;
    switch (kind) {
    case K::StationStarted: return "station-started";
    case K::SlotAdded: return "slot-added";
    case K::SlotRemoved: return "slot-removed";
    case K::UnitStarted: return "unit-started";
    case K::StepStarted: return "step-started";
    case K::StepProgress: return "step-progress";
    case K::StepFinished: return "step-finished";
    case K::UnitFinished: return "unit-finished";
    case K::UnitRemoved: return "unit-removed";
    case K::HubReset: return "hub-reset";
    case K::Notice: return "notice";
    case K::SlotSuspect: return "slot-suspect";
    case K::FixtureDue: return "fixture-due";
    case K::StationStopped: return "station-stopped";
    }
    return "station-stopped";
}

} // namespace vorlo::station
