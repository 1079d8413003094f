#include "station/slot_worker.h"

#include "common/log_sink.h"
#include "common/translate.h"
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/interruptible_driver.h"
#include "link/link_channel.h"
#include "protocol/frames.h"

#include <optional>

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
            // The station says this once per adapter and tries again quietly.
            StationEvent e = Event(StationEvent::Kind::Notice);
            e.code = ErrorCode::AdapterBusy;
            e.message = Format(Tr("Adapter mit port-ID %lu lässt sich nicht öffnen (von einem anderen Programm "
                                  "belegt?); die Station versucht es alle 5 s wieder")
                                   .c_str(),
                               static_cast<unsigned long>(portId_));
            host_.Emit(e);
            return;
        }
        host_.Emit(Event(StationEvent::Kind::SlotAdded));
        PowerUp();
        Watch();
        if (handle_ != 0) CloseLink(env_, handle_);
    }

private:
    enum class Probe { Answered, Silent, AdapterGone };

    // Whether the answer could be the remembered unit's: what it did not
    // report cannot tell them apart.
    static bool SameUnit(const FinishedUnit& unit, const IdentityAnswer& answer)
    {
        return (!unit.hardwareId || *unit.hardwareId == answer.hardwareId) &&
               (!unit.firmwareVersion || *unit.firmwareVersion == answer.firmwareVersion);
    }

    StationEvent Event(StationEvent::Kind kind) const
    {
        StationEvent e;
        e.kind = kind;
        e.slot = name_;
        e.portId = portId_;
        return e;
    }

    // The fixture's supply off long enough for a unit to lose its state, then
    // on with the start-mode line already high, so a unit put in at any
    // moment of it starts ready for register frames. The line stays high
    // while the slot waits: a unit put in then starts in command mode too.
    // (Held high while the supply is off it would feed the unit through its
    // input.)
    void PowerUp()
    {
        SetCbusLines(env_, handle_, kAllOutputs, kModeLineLow);
        SetCbusLines(env_, handle_, kAllOutputs, kPowerLineLow);
        LinkPause(env_, handle_, 500);
        HoldCommandMode();
        SetCbusLines(env_, handle_, kAllOutputs, kPowerLineHigh);
    }

    void HoldCommandMode() { SetCbusLines(env_, handle_, kAllOutputs, kModeLineHigh); }

    // An identify that ends as soon as its echo is missing: an empty fixture
    // costs a short wait, not two read time-outs.
    Probe ProbeOnce(std::optional<IdentityAnswer>* identity = nullptr)
    {
        if (handle_ == 0) return Probe::AdapterGone;
        NullLog quiet;
        LinkEnv probe{env_.driver, env_.clock, quiet, env_.trace, {}};
        // Whatever a unit half pushed in sent is no answer to this probe.
        driver_.Purge(handle_, ft::PURGE_RX | ft::PURGE_TX);
        driver_.SetTimeouts(handle_, kProbeEchoMs, 0);
        const RegisterFrame frame = BuildFrame(CMD_IDENTIFY, REG_COMMAND);
        std::uint8_t bytes[kIdentityLength] = {};
        bool answered = false;
        if (LinkWrite(probe, handle_, frame.data(), static_cast<std::uint32_t>(frame.size())) == 0 &&
            LinkRead(probe, handle_, bytes, kEchoLength) == static_cast<int>(kEchoLength)) {
            driver_.SetTimeouts(handle_, kProbeReadMs, 0);
            const auto answer = DecodeIdentityAnswer(bytes, LinkRead(probe, handle_, bytes, kIdentityLength));
            answered = answer.has_value();
            if (identity) *identity = answer;
        }
        driver_.SetTimeouts(handle_, kReadTimeoutMs, 0);
        if (answered) return Probe::Answered;
        return AdapterPresent(env_, handle_) ? Probe::Silent : Probe::AdapterGone;
    }

    void Removed(const std::string& message)
    {
        StationEvent e = Event(StationEvent::Kind::SlotRemoved);
        e.message = message;
        host_.Emit(e);
    }

    void Watch()
    {
        // A finished unit the station remembers for this slot is still in:
        // its adapter was away for a moment, the unit was not.
        std::optional<FinishedUnit> remembered = host_.FinishedUnitIn(portId_);
        bool unitIn = remembered.has_value();
        int misses = 0;
        std::optional<double> firstAnswerMs;
        double nextPowerUp = clock_.NowMs() + kPowerUpEveryMs;
        double next = clock_.NowMs();
        for (;;) {
            if (host_.Stopping()) return;
            clock_.SleepUntilMs(next);
            if (host_.Stopping()) return;
            if (!unitIn && !firstAnswerMs && clock_.NowMs() >= nextPowerUp) {
                PowerUp();
                nextPowerUp = clock_.NowMs() + kPowerUpEveryMs;
            }
            const double probeMs = clock_.NowMs();
            std::optional<IdentityAnswer> identity;
            const Probe probe = ProbeOnce(&identity);
            if (probe == Probe::AdapterGone) {
                Removed(Tr("Adapter entfernt"));
                return;
            }
            const bool answered = probe == Probe::Answered;
            if (remembered && answered) {
                // The first answer after the adapter came back tells whether
                // the fixture still holds the unit that finished there.
                if (!SameUnit(*remembered, *identity)) {
                    unitIn = false;
                    misses = 0;
                    host_.Emit(Event(StationEvent::Kind::UnitRemoved));
                }
                remembered.reset();
            }
            if (unitIn) {
                misses = answered ? 0 : misses + 1;
                next = probeMs + kTakenOutProbeMs;
                // Two silent probes in a row: taken out, not a missed answer.
                if (misses >= 2) {
                    unitIn = false;
                    misses = 0;
                    nextPowerUp = clock_.NowMs() + kPowerUpEveryMs;
                    next = clock_.NowMs();
                    host_.Emit(Event(StationEvent::Kind::UnitRemoved));
                }
                continue;
            }
            if (!answered) {
                firstAnswerMs.reset();
                next = probeMs + kEmptyProbeMs;
                continue;
            }
            // A unit pushed in half-way answers once and vanishes: only a
            // second answer well after the first starts it.
            if (!firstAnswerMs) {
                firstAnswerMs = probeMs;
                next = probeMs + kSecondAnswerMs;
                continue;
            }
            firstAnswerMs.reset();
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
            // A unit put in while the one taken out was still at work (its
            // flash, say) found the start-mode line low and started in
            // operating mode: one power-up in command mode wakes it for the
            // probes at once, not only at the next periodic one.
            nextPowerUp = unitIn ? clock_.NowMs() + kPowerUpEveryMs : clock_.NowMs();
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
        finished.measurements = outcome.measurements;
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
