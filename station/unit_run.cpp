#include "station/unit_run.h"

#include "common/translate.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "protocol/connect.h"
#include "protocol/read_all.h"
#include "protocol/status_record.h"
#include "service/calibration.h"
#include "service/calibration_record.h"
#include "service/eeprom_access.h"
#include "service/output_test.h"
#include "settings/send_settings.h"
#include "station/presence_gate.h"
#include "station/step.h"
#include "update/update_flow.h"

#include <algorithm>

namespace vorlo::station {

namespace {

// How a step ended before retries are weighed.
enum class StepEnd {
    Passed,
    CheckFailed,    // the unit's fault: never tried again
    NoCommunication, // no or a garbled answer: tried again as the recipe allows
    StationFault,   // adapter, access, file
    UnitLeft,       // already known to be gone
};

struct StepResult {
    StepEnd end = StepEnd::Passed;
    ErrorCode code = ErrorCode::Failed;
    std::string message;
};

StepResult Passed(std::string message = {}) { return {StepEnd::Passed, ErrorCode::Failed, std::move(message)}; }
StepResult Failed(ErrorCode code, std::string message) { return {StepEnd::CheckFailed, code, std::move(message)}; }
StepResult Silent(ErrorCode code, std::string message) { return {StepEnd::NoCommunication, code, std::move(message)}; }

// The flash's progress as step events.
class ProgressView final : public FlashView {
public:
    explicit ProgressView(std::function<void(double)> moved) : moved_(std::move(moved)) {}
    void BlockAttempt(int index, int blocks) override
    {
        if (blocks > 0) moved_(static_cast<double>(index) / blocks);
    }

private:
    std::function<void(double)> moved_;
};

// Hardware IDs as the recipe and the boards give them: decimal.
std::string IdText(std::uint16_t id) { return std::to_string(id); }

std::string IdList(const std::vector<std::uint16_t>& ids)
{
    std::string s;
    for (auto id : ids) s += (s.empty() ? "" : ", ") + IdText(id);
    return s;
}

// The settings step's share per frame: sixteen writes and the read-back.
constexpr double kSettingsExchanges = std::tuple_size<SettingsBlock>::value + 1.0;

// What the bootloader makes of the update count with a completed transfer:
// an erased cell counts from 0, and the count stops at 254, where it tells
// nothing any more.
std::optional<std::uint8_t> NextUpdateCount(std::uint8_t before)
{
    if (before == 0xFF) return 1;
    if (before >= 0xFE) return std::nullopt;
    return static_cast<std::uint8_t>(before + 1);
}

enum class Probe { Answered, Garbled, Silent };

// Whether the unit in the slot still answers an identify. A silent line
// costs only the wait for the echo, so a unit taken out is known soon after
// the exchange that went unanswered. A write that failed says nothing of
// the unit: it counts as garbled.
Probe AskUnit(LinkEnv& env, FtHandle handle, std::uint32_t readMs)
{
    NullLog quiet;
    LinkEnv probe{env.driver, env.clock, quiet, env.trace, {}};
    env.driver.Purge(handle, ft::PURGE_RX | ft::PURGE_TX);
    env.driver.SetTimeouts(handle, readMs, 0);
    const RegisterFrame frame = BuildFrame(CMD_IDENTIFY, REG_COMMAND);
    std::uint8_t echo[kEchoLength] = {};
    std::uint8_t answer[kIdentityLength] = {};
    Probe said = Probe::Garbled;
    if (LinkWrite(probe, handle, frame.data(), static_cast<std::uint32_t>(frame.size())) == 0) {
        if (LinkRead(probe, handle, echo, kEchoLength) <= 0) {
            said = Probe::Silent;
        } else {
            const int n = LinkRead(probe, handle, answer, kIdentityLength);
            said = DecodeIdentityAnswer(answer, n).has_value() ? Probe::Answered : Probe::Garbled;
        }
    }
    env.driver.SetTimeouts(handle, kReadTimeoutMs, 0);
    return said;
}

class Runner {
public:
    explicit Runner(UnitRun& run)
        : run_(run), gate_(run.env.driver, [this](FtHandle h) { return UnitAnswers(h); }),
          env_(gate_, run.env.clock, run.env.log, run.env.trace, run.env.setWindowEnabled), recipe_(run.recipe),
          ownAdapter_{run.portId, std::nullopt},
          adapter_(run.adapter != nullptr && run.adapter->portId == run.portId ? *run.adapter : ownAdapter_)
    {
        env_.openLimit = run.env.openLimit;
    }

    UnitOutcome Run()
    {
        const std::vector<Step> steps = recipe_.Steps();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step step = steps[i];
            const std::string name = StepName(step);
            StationEvent started;
            started.kind = StationEvent::Kind::StepStarted;
            started.step = name;
            started.stepIndex = static_cast<int>(i) + 1;
            started.stepCount = static_cast<int>(steps.size());
            started.message = StepLabel(step);
            index_ = started.stepIndex;
            count_ = started.stepCount;
            run_.report(started);

            const double begun = env_.clock.NowMs();
            step_ = step;
            const StepResult r = WithRetries(step);
            StepOutcome done{name, UnitResult::Pass, env_.clock.NowMs() - begun};
            const UnitResult result = Classify(r);
            done.result = result;
            outcome_.steps.push_back(done);

            StationEvent finished;
            finished.kind = StationEvent::Kind::StepFinished;
            finished.step = name;
            finished.stepIndex = started.stepIndex;
            finished.stepCount = started.stepCount;
            finished.result = result;
            if (result != UnitResult::Pass) finished.code = r.code;
            finished.message = r.message;
            finished.progress = 1.0;
            run_.report(finished);

            if (result != UnitResult::Pass) {
                outcome_.result = result;
                outcome_.code = r.code;
                outcome_.message = r.message;
                outcome_.failedStep = name;
                return outcome_;
            }
        }
        outcome_.result = UnitResult::Pass;
        outcome_.message = Tr("alle Schritte bestanden");
        return outcome_;
    }

private:
    UnitResult Classify(const StepResult& r) const
    {
        switch (r.end) {
        case StepEnd::Passed: return UnitResult::Pass;
        case StepEnd::CheckFailed: return UnitResult::Fail;
        case StepEnd::NoCommunication: return UnitResult::Fail;
        case StepEnd::StationFault: return UnitResult::Error;
        case StepEnd::UnitLeft: return UnitResult::Aborted;
        }
        return UnitResult::Error;
    }

    // A communication failure is tried again while the unit is still there;
    // a unit that is gone ends as taken out, whatever the failure said.
    StepResult WithRetries(Step step)
    {
        StepResult r;
        for (int attempt = 0;; ++attempt) {
            r = RunStep(step);
            if (r.end == StepEnd::Passed || r.end == StepEnd::UnitLeft) break;
            // A check that failed on what a half-gone line brought is no
            // verdict on the unit; the firmware step sees to that itself.
            if (r.end == StepEnd::CheckFailed && !(gate_.Gone() && step != Step::Firmware)) break;
            if (const auto left = LeftSlot()) return *left;
            if (r.end == StepEnd::CheckFailed) break;
            if (r.end == StepEnd::StationFault || attempt >= recipe_.retries) break;
        }
        return r;
    }

    bool InterruptedByUser() const { return run_.interrupted && run_.interrupted(); }

    StepResult Interruption() const
    {
        return {StepEnd::UnitLeft, ErrorCode::Interrupted,
                Format(Tr("unterbrochen im Schritt %s; das Gerät erneut einsetzen, dann läuft es neu").c_str(),
                       StepName(step_))};
    }

    // Why the unit is no longer there to work on, if it is not.
    std::optional<StepResult> LeftSlot()
    {
        if (InterruptedByUser()) return Interruption();
        if (run_.handle == 0 || !AdapterPresent(env_, run_.handle)) {
            outcome_.adapterGone = true;
            return StepResult{StepEnd::UnitLeft, ErrorCode::NotConnected,
                              Format(Tr("Adapter entfernt im Schritt %s").c_str(), StepName(step_))};
        }
        if (!gate_.Gone() && UnitAnswers(run_.handle)) return std::nullopt;
        return TakenOut();
    }

    StepResult TakenOut() const
    {
        return {StepEnd::UnitLeft, ErrorCode::NoAnswer,
                Format(Tr("Gerät entnommen im Schritt %s").c_str(), StepName(step_))};
    }

    // Asked on the driver beneath the gate.
    bool UnitAnswers(FtHandle handle)
    {
        if (InterruptedByUser()) return true; // not a removal: the interruption says itself
        // After an exchange went unanswered, a line that does not even echo
        // is the unit gone (one still in is started again once it answers);
        // a garbled answer is asked once more.
        for (int i = 0; i < 2; ++i) {
            const Probe said = AskUnit(run_.env, handle, kPresenceReadMs);
            if (said != Probe::Garbled) return said == Probe::Answered;
        }
        return false;
    }

    StepResult RunStep(Step step)
    {
        switch (step) {
        case Step::Connect: return Connect();
        case Step::Firmware: return Firmware();
        case Step::Settings: return Settings();
        case Step::Calibration: return Calibration();
        case Step::OutputTest: return OutputTestStep();
        case Step::FinalRead: return FinalRead();
        case Step::Measure: return Measure();
        }
        return {StepEnd::StationFault, ErrorCode::Failed, {}};
    }

    // Power-up in command mode and identify; the answer must name a hardware
    // the recipe is for.
    StepResult PowerUpAndIdentify(std::optional<IdentityAnswer>& answer)
    {
        const LineSequenceResult lines = CommandModePowerUp(env_, run_.handle);
        if (!lines.ok()) {
            if (!AdapterPresent(env_, run_.handle)) return Silent(ErrorCode::NotConnected, {});
            return {StepEnd::StationFault, ErrorCode::NotConnected,
                    Format(Tr("die Steuerleitungen des Adapters ließen sich nicht setzen (%s meldete Status %u)").c_str(),
                           lines.failedCall, static_cast<unsigned>(lines.status))};
        }
        answer = IdentifyDevice(env_, run_.handle, false);
        if (!answer) return Silent(ErrorCode::NoAnswer, Tr("keine Antwort auf die Identifizierung"));
        LinkPause(env_, run_.handle, 250);
        return Passed();
    }

    StepResult Connect()
    {
        std::optional<IdentityAnswer> id;
        if (StepResult r = PowerUpAndIdentify(id); r.end != StepEnd::Passed) return r;
        outcome_.hardwareId = id->hardwareId;
        outcome_.firmwareBefore = id->firmwareVersion;
        outcome_.firmwareAfter = id->firmwareVersion;
        const auto& ids = recipe_.hardwareIds;
        if (std::find(ids.begin(), ids.end(), id->hardwareId) == ids.end())
            return Failed(ErrorCode::IncompatibleDevice,
                          Format(Tr("Hardware-ID %s, das Rezept verlangt %s").c_str(), IdText(id->hardwareId).c_str(),
                                 IdList(ids).c_str()));
        return Passed(Format(Tr("Hardware-ID %s, Firmware %s").c_str(), IdText(id->hardwareId).c_str(),
                             VersionNumberText(id->firmwareVersion).c_str()));
    }

    // Taken out during the flash: the bootloader may still hold it.
    StepResult TakenOutDuringFlash() const
    {
        return {StepEnd::UnitLeft, ErrorCode::NoAnswer,
                Tr("Gerät beim Flashen entnommen; es wartet vielleicht in seinem Bootloader: erneut einsetzen, dann "
                   "wird es neu geflasht")};
    }

    StepResult Firmware()
    {
        const Recipe::Firmware& fw = *recipe_.firmware;
        if (outcome_.firmwareAfter && *outcome_.firmwareAfter == fw.version)
            return Passed(Format(Tr("Firmware %s ist aktuell").c_str(), VersionNumberText(fw.version).c_str()));

        PinnedFirmware& pinned = *fw.pinned;
        // The units of a line have no serial number, but their bootloader
        // counts every completed transfer: the count before the flash tells
        // the unit that answers after it for the one that was flashed, and
        // not the next one, put in meanwhile.
        const std::optional<std::uint8_t> countBefore =
            ReadEepromByte(env_, run_.handle, EE_UPDATE_COUNT, kRecordReadPauseMs);
        if (gate_.Gone()) return TakenOut();
        if (pinned.ChangedOnDiskFirstTime()) {
            StationEvent e;
            e.kind = StationEvent::Kind::Notice;
            e.message = Format(Tr("%s hat sich auf der Platte geändert; geflasht wird weiter die beim Start geprüfte "
                                  "Firmware (SHA-256 %s)")
                                   .c_str(),
                               fw.file.c_str(), pinned.FileSha256().c_str());
            run_.report(e);
        }
        ProgressView view([&](double p) {
            StationEvent e;
            e.kind = StationEvent::Kind::StepProgress;
            e.step = StepName(Step::Firmware);
            e.stepIndex = index_;
            e.stepCount = count_;
            e.progress = p;
            e.message = Tr("flashe die Firmware");
            run_.report(e);
        });
        // The bootloader answers no identify: the transfer goes past the gate.
        UpdateJob update{run_.env, run_.handle, adapter_, view, [&] { return ImageChoice{&pinned.Image(), false}; },
                         nullptr, {}, [&] { return InterruptedByUser(); }};
        // The unit echoed every frame up to now: an echo that stops short
        // is the unit pulled, and the next one may already wait.
        update.echo.lossEnds = true;
        const UpdateResult job = RunUpdate(update);
        if (InterruptedByUser()) return Interruption();
        if (job.end == UpdateEnd::NotEntered) return Silent(ErrorCode::NoAnswer, Tr("Updatemodus nicht erreicht"));
        // It may have taken the command before it left.
        if (job.end == UpdateEnd::EchoLost) return TakenOutDuringFlash();
        if (run_.handle == 0) {
            outcome_.adapterGone = true;
            return {StepEnd::UnitLeft, ErrorCode::NotConnected,
                    Tr("Adapter entfernt beim Flashen; das Gerät wartet vielleicht in seinem Bootloader: erneut einsetzen, "
                       "dann wird es neu geflasht")};
        }
        if (job.end == UpdateEnd::LinkNotOpened)
            return {StepEnd::StationFault, ErrorCode::AdapterBusy, Tr("der Adapter ließ sich zum Flashen nicht öffnen")};
        // A unit pulled mid-transfer leaves the bootloader's answers missing
        // or garbled, and whatever answers the reconnect may be the next
        // unit, already put in: that is no refusal of this one.
        if (!job.Programmed() && job.flash.answerLost) return TakenOutDuringFlash();
        if (job.flash.outcome != FlashOutcome::Error) {
            outcome_.flashedSha256 = pinned.FlashedSha256();
            outcome_.flashedBytes = pinned.FlashedBytes();
        }

        std::optional<IdentityAnswer> id;
        const StepResult reconnect = PowerUpAndIdentify(id);
        if (!job.Programmed()) {
            // One that answers as another hardware or firmware than at the
            // connect is the next unit, put in meanwhile.
            if (reconnect.end == StepEnd::Passed &&
                (id->hardwareId != outcome_.hardwareId || id->firmwareVersion != outcome_.firmwareBefore))
                return TakenOutDuringFlash();
            const std::string refused = job.flash.error.empty() ? Tr("der Bootloader verweigerte einen Block")
                                                                : job.flash.error;
            if (reconnect.end == StepEnd::Passed || ProbeUnit(env_, run_.handle, kPresenceReadMs))
                return Failed(ErrorCode::BootloaderRefused, refused);
            // Every answer of the transfer came, so the unit was in its
            // fixture to the end: silent now, it waits in its bootloader, as a
            // device whose flash did not complete does until one does.
            return Failed(ErrorCode::BootloaderRefused,
                          Format(Tr("%s; das Gerät wartet in seinem Bootloader").c_str(), refused.c_str()));
        }
        if (reconnect.end != StepEnd::Passed) {
            if (const auto left = LeftSlot()) return *left;
            return Failed(ErrorCode::NoAnswer, Tr("nach dem Flashen keine Antwort auf die Identifizierung"));
        }
        if (const auto expected = countBefore ? NextUpdateCount(*countBefore) : std::nullopt) {
            const auto countAfter = ReadEepromByte(env_, run_.handle, EE_UPDATE_COUNT, kRecordReadPauseMs);
            if (gate_.Gone()) return TakenOut();
            if (countAfter && *countAfter != *expected)
                return {StepEnd::UnitLeft, ErrorCode::NoAnswer,
                        Format(Tr("Gerät nach dem Flashen entnommen: in der Aufnahme steckt ein anderes (Update-Zähler "
                                  "%d, erwartet %d)")
                                   .c_str(),
                               *countAfter, *expected)};
        }
        outcome_.firmwareAfter = id->firmwareVersion;
        if (id->firmwareVersion != fw.version)
            return Failed(ErrorCode::VerificationFailed,
                          Format(Tr("nach dem Flashen meldet das Gerät Firmware %s, erwartet %s").c_str(),
                                 VersionNumberText(id->firmwareVersion).c_str(), VersionNumberText(fw.version).c_str()));
        return Passed(Format(Tr("Firmware %s geflasht").c_str(), VersionNumberText(fw.version).c_str()));
    }

    ReadAllResult ReadBack()
    {
        ReadAllResult r = ReadAllExchange(env_, run_.handle, false);
        if (!r.ok) LogReadAllFailure(env_.log);
        return r;
    }

    // A step's silence, or the unit's leaving when an exchange found it gone.
    StepResult Unanswered(ErrorCode code, std::string message)
    {
        if (gate_.Gone()) return TakenOut();
        return Silent(code, std::move(message));
    }

    StepResult Settings()
    {
        const SettingsBlock& block = recipe_.settings->block;
        ReadAllResult back;
        const SendSettingsResult sent = SendSettings(
            env_, run_.handle, block,
            [&](int address) {
                StationEvent e;
                e.kind = StationEvent::Kind::StepProgress;
                e.step = StepName(Step::Settings);
                e.stepIndex = index_;
                e.stepCount = count_;
                e.progress = (address + 1) / kSettingsExchanges;
                e.message = Tr("übertrage die Einstellungen");
                run_.report(e);
            },
            [&] {
                back = ReadBack();
                return back;
            });
        if (!sent.verified) return Unanswered(ErrorCode::NoAnswer, Tr("keine gültige Antwort beim Zurücklesen"));
        if (!sent.mismatches.empty()) {
            const int a = sent.mismatches.front();
            const int sentValue = block[static_cast<std::size_t>(a)];
            const int held = back.raw[static_cast<std::size_t>(a)];
            return Failed(ErrorCode::VerificationFailed,
                          sent.mismatches.size() == 1
                              ? Format(Tr("1 Byte nicht übernommen (Adresse %d: gesendet %d, im Gerät %d)").c_str(), a,
                                       sentValue, held)
                              : Format(Tr("%d Bytes nicht übernommen (Adresse %d: gesendet %d, im Gerät %d)").c_str(),
                                       static_cast<int>(sent.mismatches.size()), a, sentValue, held));
        }
        return Passed(Tr("Einstellungen übertragen und geprüft"));
    }

    StepResult Calibration()
    {
        if (recipe_.calibration == Recipe::Calibration::Require) {
            const CalibrationRecord record = ReadCalibrationRecord(env_, run_.handle);
            switch (ClassifyDate(record)) {
            case RecordDate::Stamped: return Passed(Tr("das Gerät ist kalibriert"));
            case RecordDate::NotCalibrated:
                return Failed(ErrorCode::VerificationFailed, Tr("das Gerät ist nicht kalibriert"));
            case RecordDate::Unreadable: break;
            }
            return Unanswered(ErrorCode::NoAnswer, Tr("das Kalibrierprotokoll ließ sich nicht lesen"));
        }
        CalibrationHooks hooks;
        hooks.readAll = [&] { return ReadBack(); };
        hooks.ensureLink = [&] { return run_.handle; };
        hooks.translateResultLines = true;
        const CalibrationResult r = RunCalibration(env_, hooks, recipe_.tester);
        outcome_.references = r.references;
        switch (r.end) {
        case CalibrationEnd::Done: return Passed(Tr("kalibriert"));
        case CalibrationEnd::FirstReadFailed:
        case CalibrationEnd::LinkClosed:
        case CalibrationEnd::RestoreReadFailed:
            return Unanswered(ErrorCode::NoAnswer, Tr("Kalibrierung: keine gültige Antwort"));
        case CalibrationEnd::FastMeasurementFailed:
            return Failed(ErrorCode::WrongAnswer, Tr("Kalibrierung: Referenzmessung fehlgeschlagen"));
        case CalibrationEnd::RestoreMismatch:
            return Failed(ErrorCode::VerificationFailed,
                          Tr("Kalibrierung: das Gerät meldet eine andere Reaktionszeit als gespeichert"));
        }
        return Failed(ErrorCode::Failed, Tr("Kalibrierung fehlgeschlagen"));
    }

    StepResult OutputTestStep()
    {
        OutputTest test;
        StartOutputTest(test, env_.log);
        double next = env_.clock.NowMs();
        int silentTicks = 0;
        for (;;) {
            next += 400.0;
            const ReadAllResult r = ReadAllExchange(env_, run_.handle, false);
            if (gate_.Gone()) {
                EndOutputTest(test, env_.log);
                return Unanswered(ErrorCode::NoAnswer, Tr("Ausgangstest: keine Antwort"));
            }
            const std::uint8_t bits = r.ok ? DecodeStatusRecord(r.raw.data()).statusBits : 0;
            silentTicks = r.ok ? 0 : silentTicks + 1;
            const OutputTickVerdict v = OutputTestTick(test, r.ok, bits, env_.log);
            if (v == OutputTickVerdict::Switched) {
                EndOutputTest(test, env_.log);
                return Passed(Tr("der Ausgang hat umgeschaltet"));
            }
            if (v == OutputTickVerdict::TimedOut) {
                EndOutputTest(test, env_.log);
                return Failed(ErrorCode::VerificationFailed, Tr("Ausgangstest: der Ausgang hat nicht umgeschaltet"));
            }
            if (silentTicks >= 3) {
                EndOutputTest(test, env_.log);
                return Silent(ErrorCode::NoAnswer, Tr("Ausgangstest: keine Antwort"));
            }
            if (InterruptedByUser()) return Interruption();
            env_.clock.SleepUntilMs(next);
        }
    }

    StepResult FinalRead()
    {
        const ReadAllResult r = ReadBack();
        if (!r.ok) return Unanswered(ErrorCode::NoAnswer, Tr("keine gültige Antwort beim Auslesen"));
        const StatusRecord record = DecodeStatusRecord(r.raw.data());
        finalRecord_ = record;
        outcome_.settingsRead = record.settings;
        outcome_.firmwareAfter = record.firmwareVersion;
        if (recipe_.settings) {
            const SettingsBlock& want = recipe_.settings->block;
            for (std::size_t a = 0; a < want.size(); ++a)
                if (record.settings[a] != want[a])
                    return Failed(ErrorCode::VerificationFailed,
                                  Format(Tr("Adresse %d: erwartet %d, im Gerät %d").c_str(), static_cast<int>(a),
                                         want[a], record.settings[a]));
        }
        if (recipe_.firmware && record.firmwareVersion != recipe_.firmware->version)
            return Failed(ErrorCode::VerificationFailed,
                          Format(Tr("das Gerät meldet Firmware %s, erwartet %s").c_str(),
                                 VersionNumberText(record.firmwareVersion).c_str(),
                                 VersionNumberText(recipe_.firmware->version).c_str()));
        return Passed(Tr("alles zurückgelesen und gleich"));
    }

    // The unit at rest, read as often as the most demanding statistic needs
    // (the final read's record is the first sample); then every measurement
    // is taken and judged, so a unit that fails one still has all of them.
    StepResult Measure()
    {
        std::size_t samples = 1;
        for (const auto& m : recipe_.measurements) samples = std::max(samples, static_cast<std::size_t>(m.samples));
        std::vector<StatusRecord> records;
        if (finalRecord_) records.push_back(*finalRecord_);
        while (records.size() < samples) {
            StationEvent e;
            e.kind = StationEvent::Kind::StepProgress;
            e.step = StepName(Step::Measure);
            e.stepIndex = index_;
            e.stepCount = count_;
            e.progress = static_cast<double>(records.size()) / static_cast<double>(samples);
            e.message = StepLabel(Step::Measure);
            run_.report(e);
            const ReadAllResult r = ReadBack();
            if (!r.ok) return Unanswered(ErrorCode::NoAnswer, Tr("Messung: keine gültige Antwort beim Auslesen"));
            records.push_back(DecodeStatusRecord(r.raw.data()));
            if (InterruptedByUser()) return Interruption();
        }
        outcome_.measurements.clear();
        std::string failures;
        int marginal = 0;
        for (const auto& definition : recipe_.measurements) {
            const std::vector<StatusRecord> taken(records.begin(),
                                                  records.begin() + static_cast<std::ptrdiff_t>(definition.samples));
            const double value = MeasureSource(definition.parsed, taken);
            const MeasuredValue measured{definition, value, JudgeMeasurement(definition, value)};
            if (measured.outcome == MeasurementOutcome::Fail)
                failures += (failures.empty() ? "" : "; ") + MeasurementFailureText(measured);
            if (measured.outcome == MeasurementOutcome::Marginal) ++marginal;
            outcome_.measurements.push_back(measured);
        }
        if (!failures.empty()) return Failed(ErrorCode::VerificationFailed, failures);
        const int n = static_cast<int>(outcome_.measurements.size());
        if (marginal > 0)
            return Passed(Format(Tr("%d Messungen in den Grenzen, %d davon grenzwertig").c_str(), n, marginal));
        return Passed(Format(Tr("%d Messungen in den Grenzen").c_str(), n));
    }

    UnitRun& run_;
    PresenceGate gate_;
    LinkEnv env_; // through the gate
    const Recipe& recipe_;
    UnitOutcome outcome_;
    KnownAdapter ownAdapter_;
    KnownAdapter& adapter_;
    Step step_ = Step::Connect;
    std::optional<StatusRecord> finalRecord_;
    int index_ = 0;
    int count_ = 0;
};

} // namespace

UnitOutcome RunUnit(UnitRun& run) { return Runner(run).Run(); }

std::optional<IdentityAnswer> ProbeUnit(LinkEnv& env, FtHandle handle, std::uint32_t readMs)
{
    if (handle == 0) return std::nullopt;
    NullLog quiet;
    LinkEnv probe{env.driver, env.clock, quiet, env.trace, {}};
    // Whatever a unit half pushed in sent is no answer to this probe.
    env.driver.Purge(handle, ft::PURGE_RX | ft::PURGE_TX);
    env.driver.SetTimeouts(handle, readMs, 0);
    auto answer = IdentifyDevice(probe, handle, false);
    env.driver.SetTimeouts(handle, kReadTimeoutMs, 0);
    return answer;
}

bool AdapterPresent(LinkEnv& env, FtHandle handle)
{
    std::uint32_t rx = 0, tx = 0, events = 0;
    return handle != 0 && env.driver.GetStatus(handle, rx, tx, events) == ft::OK;
}

} // namespace vorlo::station
