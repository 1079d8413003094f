/*
 * Runs the calibration of one device and turns its outcome into log lines, a JSON result and an
 * exit status. The user confirms first, then the session is opened and the device read, and only
 * then does RunCalibration work through the hooks set up here. Each way it can end is mapped to an
 * error code and a message that says what state the device is in.
 */
#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "cli/service_args.h"
#include "common/translate.h"
#include "service/calibration.h"

#include <ostream>

namespace vorlo::cli {

int RunCalibrate(CliContext& ctx, const CommandArgs& args)
{
    TesterMark tester{0, 0, 0};
    ParseTester(args.tester, tester); // checked by the parser
    const bool yes = args.yes;
    // Asked before the session exists, so a refusal ends the run without any contact with the
    // device; --yes skips the question.
    if (!yes && !ctx.Confirm(Tr("ACHTUNG:\nSoll der Abgleich der Referenzwerte durchgeführt werden?\n")))
        return ctx.Fail(ErrorCode::Failed, Tr("abgebrochen, nichts gesendet"));

    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "calibrate")) return kExitDeviceFailure;
    LinkEnv& env = session.env();
    CalibrationHooks hooks;
    // Both hooks capture locals by reference, so they may be called only while this session lives.
    hooks.readAll = [&] { return ReadAllReported(env, session.handle()); };
    hooks.ensureLink = [&] { return session.handle(); };
    hooks.translateResultLines = true;
    // Set just before the calibration starts, since an interrupt during the earlier read leaves no
    // calibration half done.
    ctx.SetInterruptHint(Tr("der Abgleich ist unvollständig; vorlo calibrate erneut ausführen"));
    const CalibrationResult r = RunCalibration(env, hooks, tester);
    // The date and mark are stamped only at the first calibration; a mark
    // given for a device calibrated before must not look as if it took.
    if (r.ok() && !r.stamped && !args.tester.empty())
        ctx.log().Line(Format(Tr("Gerät war schon kalibriert: die Prüferkennung %s wird nicht geschrieben (nur beim "
                                 "ersten Abgleich)").c_str(),
                              args.tester.c_str()));
    nlohmann::ordered_json refs = nlohmann::ordered_json::array();
    // A missing reference becomes null instead of being dropped, so the positions in the array
    // stay the same.
    for (const auto& ref : r.references) refs.push_back(ref ? nlohmann::ordered_json(*ref) : nlohmann::ordered_json());
    // Stored before the outcome is examined, so a failed run also reports the references it got.
    ctx.SetResult({{"references", refs}, {"stamped", r.stamped}});
    if (r.ok()) return kExitOk;
    // The cases choose only the code and message; the exit status is the same for all of them.
    switch (r.end) {
    case CalibrationEnd::FastMeasurementFailed:
        ctx.Fail(ErrorCode::NoAnswer,
                 Tr("Messung für Reaktion [schnell] ohne gültige Antwort; das Gerät bleibt auf Reaktion 0"));
        break;
    case CalibrationEnd::RestoreMismatch:
    case CalibrationEnd::RestoreReadFailed:
        ctx.Fail(ErrorCode::VerificationFailed,
                 Tr("Reaktionsgeschwindigkeit nicht bestätigt; Datum und Prüferkennung nicht geschrieben"));
        break;
    case CalibrationEnd::FirstReadFailed:
        ctx.Fail(ErrorCode::NoAnswer, Tr("das Auslesen vor dem Abgleich scheiterte; nichts gesendet"));
        break;
    case CalibrationEnd::LinkClosed:
        ctx.Fail(ErrorCode::NotConnected, Tr("die Verbindung zum Gerät war geschlossen; nichts gesendet"));
        break;
    case CalibrationEnd::Done:
        break;
    }
    return kExitDeviceFailure;
}

} // namespace vorlo::cli
