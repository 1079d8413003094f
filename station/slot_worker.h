#pragma once

#include "link/ftdi_driver.h"
#include "station/recipe.h"
#include "station/station_clock.h"
#include "station/station_event.h"
#include "station/unit_run.h"

#include <atomic>
#include <memory>
#include <string>

namespace vorlo::station {

// What a slot asks of its station.
class SlotHost {
public:
    virtual ~SlotHost() = default;
    // The event with its time filled in, told to the listener.
    virtual void Emit(StationEvent event) = 0;
    // The number of a unit that may start now, or 0 when the station takes
    // no more units.
    virtual int TryStartUnit() = 0;
    virtual void UnitEnded(const std::string& slot, std::uint32_t portId, int unit, const UnitOutcome& outcome) = 0;
    virtual bool Stopping() const = 0;
    virtual bool InterruptingUnits() const = 0;
    virtual const std::atomic<bool>& InterruptFlag() const = 0;
};

// How often an empty slot, or one whose finished unit is still in, is asked
// whether a unit answers; and how long the unit has for its answer there.
constexpr double kProbePeriodMs = 1000.0;
// A finished unit still in its slot is asked this often: two silent answers
// in a row are a unit taken out, within about a second.
constexpr double kTakenOutProbeMs = 300.0;
constexpr std::uint32_t kProbeReadMs = 250;
// Every this many probes an empty slot is powered up in command mode anew.
constexpr int kPowerUpEveryProbes = 5;

// One slot for the life of its adapter, on a thread of its own: the adapter
// opened, a unit started after two good identifies in a row, the recipe run
// once on it, then nothing until it has been taken out.
void RunSlot(SlotHost& host, const Recipe& recipe, std::unique_ptr<FtdiDriver> driver, StationClock& clock,
             std::uint32_t portId);

} // namespace vorlo::station
