/*
 * Runs the reference calibration over the link: a first read-all saves the current speed index,
 * three teach passes collect the references, then the saved speed is written back and confirmed by
 * a second read-all. A failed read, a closed link, a missing fast reference or a wrong restore
 * ends the run early, and the result carries the reason with what was gathered so far. The date
 * and tester mark come last, so they are written only after the restore was confirmed. The pauses
 * between the frames are part of the sequence.
 */
#include "service/calibration.h"

#include "common/translate.h"
#include "link/link_channel.h"
#include "protocol/frames.h"
#include "service/eeprom_access.h"
#include "settings/settings_block.h"

namespace vorlo {

namespace {

constexpr double kAfterFirstReadMs = 300.0;
constexpr double kBeforeSlowMs = 350.0; // the first switch of speed needs longer to settle
constexpr double kStepMs = 250.0;
// A day cell above this has never been written (erased EEPROM holds 0xFF).
constexpr std::uint8_t kLastDay = 31;

// One teach pass. The value is both the byte written to the reaction cell and the speed's index in
// CalibrationResult::references. The text in done needs exactly one %d, as TeachAt formats it with
// one int.
struct Speed {
    std::uint8_t value;
    const char* announce;
    const char* done; // a service line with a number; the window shows it untranslated
    double settleMs;
};

const Speed kSlow{2, TrNoop("Referenz für Reaktion [langsam]..."), TrNoop("Abgleich Reaktion [langsam] OK: [ %d ]"),
                  kBeforeSlowMs};
const Speed kMedium{1, TrNoop("Referenz für Reaktion [normal]..."), TrNoop("Abgleich Reaktion [normal] OK: [ %d ]"),
                    kStepMs};
const Speed kFast{0, TrNoop("Referenz für Reaktion [schnell]..."), TrNoop("Abgleich Reaktion [schnell] OK: [ %d ]"),
                  kStepMs};

int DefaultReactionIndex(const ReadAllResult& r)
{
    const int v = r.raw[addr::Reaction];
    // Keeps the index within 0 to 2: a raw byte of 255 gives 2, so the restore later writes 2 and
    // not 255.
    return v > 2 ? 2 : v;
}

// Set the speed, let the device settle, teach; the value when the answer
// was complete and its sum held.
std::optional<std::uint16_t> TeachAt(LinkEnv& env, FtHandle h, const Speed& s, bool translateDone)
{
    // This overwrites the speed stored in the device, which is why RunCalibration saves the index
    // beforehand and writes it back afterwards.
    WriteEepromByte(env, h, addr::Reaction, s.value);
    env.log.Line(Tr(s.announce));
    LinkPause(env, h, s.settleMs);
    std::uint8_t buffer[kEchoLength] = {};
    SendFrame(env, h, CMD_TEACH_REFERENCE, REG_COMMAND, buffer);
    const int n = ReadAnswer(env, h, buffer, kReferenceLength);
    const auto value = DecodeReferenceAnswer(buffer, n);
    if (value) {
        env.log.Line(Format(translateDone ? Tr(s.done).c_str() : s.done, static_cast<int>(*value)));
        // Only a good answer is followed by this pause: the slow pass waits 350 + 250 ms when it
        // succeeds and 350 ms when it does not.
        LinkPause(env, h, kStepMs);
    }
    return value;
}

bool StampFirstCalibration(LinkEnv& env, FtHandle h, const TesterMark& tester, const DateSource& today)
{
    const auto day = ReadEepromByte(env, h, EE_FIRST_CAL_DAY, kRecordReadPauseMs);
    // A day cell that cannot be read counts as "do not stamp", so a failed read never leads to
    // overwriting an existing date. A stamped day such as 5 ends here too.
    if (!day || *day <= kLastDay) return false;
    // The date is taken once, so day, month and year belong together even if midnight passes
    // during the writes.
    const DateStamp stamp = StampOf(today ? today() : LocalDate());
    WriteEepromByte(env, h, EE_FIRST_CAL_DAY, stamp.day);
    LinkPause(env, h, kStepMs);
    WriteEepromByte(env, h, EE_FIRST_CAL_MONTH, stamp.month);
    LinkPause(env, h, kStepMs);
    WriteEepromByte(env, h, EE_FIRST_CAL_YEAR, stamp.year);
    env.log.Line(Tr("Datum geschrieben..."));
    LinkPause(env, h, kStepMs);
    WriteEepromByte(env, h, EE_TESTER_1, tester[0]);
    LinkPause(env, h, kStepMs);
    WriteEepromByte(env, h, EE_TESTER_2, tester[1]);
    LinkPause(env, h, kStepMs);
    WriteEepromByte(env, h, EE_TESTER_3, tester[2]);
    env.log.Line(Tr("Prüferkennung geschrieben..."));
    LinkPause(env, h, kStepMs);
    return true;
}

} // namespace

double CalibrationPauseMs(bool withStamp)
{
    // 300 after the first read, 350 + 250 for slow, 250 + 250 each for medium
    // and fast, 250 + 250 around the restore, 250 in the date read; the stamp
    // adds the pauses after its six writes.
    const double base = kAfterFirstReadMs + (kBeforeSlowMs + kStepMs) + 2 * (kStepMs + kStepMs) +
                        (kStepMs + kStepMs) + kRecordReadPauseMs;
    // The sum is 300 + 600 + 1000 + 500 + 250 = 2650 ms, and the six pauses of 250 bring it to
    // 4150. Runs that end early or miss a reference wait less.
    return withStamp ? base + 6 * kStepMs : base;
}

CalibrationResult RunCalibration(LinkEnv& env, const CalibrationHooks& hooks, const TesterMark& tester)
{
    CalibrationResult result;
    const auto reactionOf = [&](const ReadAllResult& r) {
        return hooks.reactionIndex ? hooks.reactionIndex(r) : DefaultReactionIndex(r);
    };

    const ReadAllResult first = hooks.readAll();
    if (first.ok) result.savedReaction = reactionOf(first);
    // There is no handle yet, so this wait goes to the clock directly and not through LinkPause.
    // It also runs when the read failed.
    env.clock.SleepMs(kAfterFirstReadMs);
    if (!first.ok) {
        result.end = CalibrationEnd::FirstReadFailed;
        return result;
    }
    const FtHandle h = hooks.ensureLink();
    if (h == 0) {
        result.end = CalibrationEnd::LinkClosed;
        return result;
    }
    // Cleared only once the link is open, so lines logged before an early end stay in the log.
    env.log.Clear();

    result.references[2] = TeachAt(env, h, kSlow, hooks.translateResultLines);
    result.references[1] = TeachAt(env, h, kMedium, hooks.translateResultLines);
    result.references[0] = TeachAt(env, h, kFast, hooks.translateResultLines);
    // Only the fast reference decides whether the run goes on; a missing slow or medium one just
    // leaves its entry empty.
    if (!result.references[0]) {
        result.end = CalibrationEnd::FastMeasurementFailed;
        return result;
    }

    WriteEepromByte(env, h, addr::Reaction, static_cast<std::uint8_t>(result.savedReaction));
    env.log.Line(Tr("bisherige Reaktion wieder herstellen..."));
    LinkPause(env, h, kStepMs);
    const ReadAllResult second = hooks.readAll();
    if (!second.ok) {
        result.end = CalibrationEnd::RestoreReadFailed;
        return result;
    }
    // Indexes are compared, not raw bytes. With the default mapping a device that held 7 is saved
    // as 2, gets 2 written and matches.
    if (reactionOf(second) != result.savedReaction) {
        env.log.Line(Tr("Fehler beim Wiederherstellen der Reaktionsgeschwindigkeit!"));
        result.end = CalibrationEnd::RestoreMismatch;
        return result;
    }
    env.log.Line(Tr("OK"));
    LinkPause(env, h, kStepMs);

    // The run counts as Done whether or not a stamp was written; stamped alone tells the
    // difference.
    result.stamped = StampFirstCalibration(env, h, tester, hooks.today);
    result.end = CalibrationEnd::Done;
    return result;
}

} // namespace vorlo
