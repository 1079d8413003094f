#include "station/slot_worker.h"

#include "common/log_sink.h"
#include "common/translate.h"
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/interruptible_driver.h"
#include "link/link_channel.h"

#include <algorithm>

namespace vorlo::station {

namespace {

class Slot {
public:
    Slot(SlotHost& host, const Recipe& recipe, std::unique_ptr<FtdiDriver> driver, StationClock& clock,
         std::uint32_t portId)
        : host_(host), recipe_(recipe), driver_(std::move(driver), host.InterruptFlag()), clock_(clock),
          env_(driver_, clock, log_), portId_(portId), name_(recipe.SlotName(portId))
    {
    }

    void Run()
    {
        // A station may have more fixtures than the window lists adapters.
        env_.openLimit = kNoAdapterLimit;
        handle_ = OpenLink(env_, portId_, kLinkBaud);
        if (handle_ == 0) {
            StationEvent e = Event(StationEvent::Kind::SlotRemoved);
            e.result = UnitResult::Error;
            e.code = ErrorCode::AdapterBusy;
            e.message = Format(Tr("Adapter mit port-ID %lu lässt sich nicht öffnen (von einem anderen Programm belegt?)")
                                   .c_str(),
                               static_cast<unsigned long>(portId_));
            host_.Emit(e);
            return;
        }
        host_.Emit(Event(StationEvent::Kind::SlotAdded));
        // The fixture's supply on, the start mode line at command mode: a
        // unit put in then starts ready for register frames.
        CommandModePowerUp(env_, handle_);
        HoldCommandMode();
        Watch();
        if (handle_ != 0) CloseLink(env_, handle_);
    }

private:
    StationEvent Event(StationEvent::Kind kind) const
    {
        StationEvent e;
        e.kind = kind;
        e.slot = name_;
        e.portId = portId_;
        return e;
    }

    // A power-up leaves the start-mode line low, so a unit put in later would
    // start in operating mode and never answer a probe: while the slot waits
    // the line stays at command mode.
    void HoldCommandMode() { SetCbusLines(env_, handle_, kAllOutputs, kModeLineHigh); }

    void Removed(const std::string& message)
    {
        StationEvent e = Event(StationEvent::Kind::SlotRemoved);
        e.message = message;
        host_.Emit(e);
    }

    void Watch()
    {
        bool unitIn = false; // a finished unit is still in the slot
        int misses = 0;
        int emptyProbes = 0;
        double next = clock_.NowMs();
        for (;;) {
            if (host_.Stopping()) return;
            clock_.SleepUntilMs(next);
            // A finished unit is watched closely: the next one may go in a
            // second after it came out, and must not pass for it.
            next = std::max(next, clock_.NowMs()) + (unitIn ? kTakenOutProbeMs : kProbePeriodMs);
            if (host_.Stopping()) return;
            // A unit put in while a power-up had the start-mode line low
            // started in operating mode and stays silent: now and then an
            // empty slot is powered up in command mode again.
            if (!unitIn && ++emptyProbes % kPowerUpEveryProbes == 0) {
                CommandModePowerUp(env_, handle_);
                HoldCommandMode();
            }
            const bool answered = ProbeUnit(env_, handle_, kProbeReadMs).has_value();
            if (!answered && !AdapterPresent(env_, handle_)) {
                Removed(Tr("Adapter entfernt"));
                return;
            }
            if (unitIn) {
                misses = answered ? 0 : misses + 1;
                // Two silent probes in a row: taken out, not a missed answer.
                if (misses >= 2) {
                    unitIn = false;
                    host_.Emit(Event(StationEvent::Kind::UnitRemoved));
                }
                continue;
            }
            // A unit pushed in half-way answers once and vanishes: only a
            // second answer in a row starts it.
            if (!answered || !ProbeUnit(env_, handle_, kProbeReadMs)) continue;
            const int unit = host_.TryStartUnit();
            if (unit == 0) return;
            const UnitOutcome outcome = RunOne(unit);
            if (outcome.adapterGone) {
                Removed(Tr("Adapter entfernt"));
                return;
            }
            unitIn = outcome.result != UnitResult::Aborted;
            // The next unit may be put in before this one is seen gone.
            if (handle_ != 0) HoldCommandMode();
            misses = 0;
            emptyProbes = 0;
            next = clock_.NowMs() + kTakenOutProbeMs;
        }
    }

    UnitOutcome RunOne(int unit)
    {
        StationEvent started = Event(StationEvent::Kind::UnitStarted);
        started.unit = unit;
        started.stepCount = static_cast<int>(recipe_.Steps().size());
        host_.Emit(started);

        UnitRun run{env_, handle_, portId_, recipe_,
                    [&](StationEvent e) {
                        e.slot = name_;
                        e.portId = portId_;
                        e.unit = unit;
                        host_.Emit(std::move(e));
                    },
                    [&] { return host_.InterruptingUnits(); }};
        UnitOutcome outcome = RunUnit(run);
        // A unit interrupted by the operator has had bytes refused: the link
        // stays usable only when it is opened anew.
        if (host_.InterruptingUnits() && handle_ != 0) {
            CloseLink(env_, handle_);
            handle_ = 0;
        }

        StationEvent finished = Event(StationEvent::Kind::UnitFinished);
        finished.unit = unit;
        finished.result = outcome.result;
        finished.code = outcome.code;
        finished.step = outcome.failedStep;
        finished.message = outcome.message;
        finished.steps = outcome.steps;
        finished.hardwareId = outcome.hardwareId;
        finished.firmwareBefore = outcome.firmwareBefore;
        finished.firmwareAfter = outcome.firmwareAfter;
        finished.recipeSha256 = recipe_.sha256;
        finished.stepCount = static_cast<int>(recipe_.Steps().size());
        finished.stepIndex = static_cast<int>(outcome.steps.size());
        host_.UnitEnded(name_, portId_, unit, outcome);
        host_.Emit(finished);
        if (handle_ == 0 && !host_.InterruptingUnits()) outcome.adapterGone = true;
        return outcome;
    }

    SlotHost& host_;
    const Recipe& recipe_;
    InterruptibleDriver driver_;
    StationClock& clock_;
    // The steps report through their events; the operations' log lines are
    // for a window's memo and have no reader here.
    NullLog log_;
    LinkEnv env_;
    std::uint32_t portId_;
    std::string name_;
    FtHandle handle_ = 0;
};

} // namespace

void RunSlot(SlotHost& host, const Recipe& recipe, std::unique_ptr<FtdiDriver> driver, StationClock& clock,
             std::uint32_t portId)
{
    Slot(host, recipe, std::move(driver), clock, portId).Run();
}

} // namespace vorlo::station
