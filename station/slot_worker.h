#pragma once

#include "link/ftdi_driver.h"
#include "station/recipe.h"
#include "station/station_clock.h"
#include "station/station_event.h"
#include "station/unit_run.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace vorlo::station {

// How a finished unit answered last: a unit that answers otherwise after
// its adapter's absence is another one.
struct FinishedUnit {
    std::optional<std::uint16_t> hardwareId;
    std::optional<int> firmwareVersion;
};

// What a slot asks of its station.
class SlotHost {
public:
    virtual ~SlotHost() = default;
    // The event with its time filled in, told to the listener.
    virtual void Emit(StationEvent event) = 0;
    // The number of a unit that may start now, or 0 when the station takes
    // no more units.
    virtual int TryStartUnit() = 0;
    // Returns once the unit's record is stored, kept or known lost.
    virtual void UnitEnded(const std::string& slot, std::uint32_t portId, int unit, const UnitOutcome& outcome) = 0;
    // The slot's last unit if it finished and was not seen taken out: the
    // station remembers it while the slot's adapter is briefly away (a hub
    // reset), so the unit is not run a second time when it comes back.
    virtual std::optional<FinishedUnit> FinishedUnitIn(std::uint32_t portId) = 0;
    virtual bool Stopping() const = 0;
    virtual bool InterruptingUnits() const = 0;
    virtual const std::atomic<bool>& InterruptFlag() const = 0;
};

// An empty slot sends an identify this often; without a unit the line stays
// silent and the probe ends when no echo came, so probing often costs no
// more than the short waits.
constexpr double kEmptyProbeMs = 100.0;
// A unit starts on two good answers at least this far apart: a brief
// contact while it is pushed in answers once and is gone again.
constexpr double kSecondAnswerMs = 300.0;
// A finished unit still in its slot is asked this often: two silent answers
// in a row are a unit taken out, within about a second.
constexpr double kTakenOutProbeMs = 300.0;
// The echo of a 3-byte frame is on the line within 15 ms at 2400 baud; the
// adapter's latency timer and the USB round trip add a few tens.
constexpr std::uint32_t kProbeEchoMs = 100;
constexpr std::uint32_t kProbeReadMs = 250;
// An empty slot is powered up in command mode anew after this long, for a
// unit that started in operating mode (a contact that gave it the supply
// before the start-mode line) and answers nothing until then. Rarely: a unit
// put in while the supply is off waits up to half a second for it, and a
// slot whose units come and go never gets that far.
constexpr double kPowerUpEveryMs = 30000.0;

// One slot for the life of its adapter, on a thread of its own: the adapter
// opened, a unit started after two good identifies far enough apart, the
// recipe run once on it, then nothing until it has been taken out.
void RunSlot(SlotHost& host, const Recipe& recipe, std::unique_ptr<FtdiDriver> driver, StationClock& clock,
             std::uint32_t portId);

} // namespace vorlo::station
