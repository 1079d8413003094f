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
    if (!yes && !ctx.Confirm(Tr("ACHTUNG:\nSoll der Abgleich der Referenzwerte durchgeführt werden?\n"))) {
        ctx.err() << "vorlo calibrate: " << Tr("abgebrochen, nichts gesendet") << "\n";
        return kExitDeviceFailure;
    }

    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "calibrate")) return kExitDeviceFailure;
    LinkEnv& env = session.env();
    CalibrationHooks hooks;
    hooks.readAll = [&] { return ReadAllReported(env, session.handle()); };
    hooks.ensureLink = [&] { return session.handle(); };
    hooks.translateResultLines = true;
    const CalibrationResult r = RunCalibration(env, hooks, tester);
    if (r.ok()) return kExitOk;
    switch (r.end) {
    case CalibrationEnd::FastMeasurementFailed:
        ctx.err() << "vorlo calibrate: "
                  << Tr("Messung für Reaktion [schnell] ohne gültige Antwort; das Gerät bleibt auf Reaktion 0")
                  << "\n";
        break;
    case CalibrationEnd::RestoreMismatch:
    case CalibrationEnd::RestoreReadFailed:
        ctx.err() << "vorlo calibrate: "
                  << Tr("Reaktionsgeschwindigkeit nicht bestätigt; Datum und Prüferkennung nicht geschrieben")
                  << "\n";
        break;
    default:
        break;
    }
    return kExitDeviceFailure;
}

} // namespace vorlo::cli
