#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "cli/service_args.h"
#include "common/translate.h"
#include "service/calibration.h"

#include <ostream>

namespace vorlo::cli {

namespace {

// The mark characters as bytes: ASCII or Latin-1 (given in UTF-8), at most
// three; missing ones are 0 as with an empty edit.
bool ParseTester(const std::string& text, TesterMark& mark)
{
    mark = {0, 0, 0};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned code = c;
        if (c >= 0x80) {
            // Two-byte UTF-8 sequences reach up to U+07FF; only U+0080..U+00FF fit a byte.
            if ((c & 0xE0) != 0xC0 || i + 1 >= text.size()) return false;
            const auto c2 = static_cast<unsigned char>(text[i + 1]);
            if ((c2 & 0xC0) != 0x80) return false;
            code = ((c & 0x1Fu) << 6) | (c2 & 0x3Fu);
            if (code > 0xFF || code < 0x80) return false;
            ++i;
        }
        if (code == 0 || n >= mark.size()) return false;
        mark[n++] = static_cast<std::uint8_t>(code);
    }
    return true;
}

} // namespace

int RunCalibrate(CliContext& ctx, const std::vector<std::string>& args)
{
    TesterMark tester{0, 0, 0};
    bool yes = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--yes" || a == "-y") {
            yes = true;
        } else if (a == "--tester" || a.rfind("--tester=", 0) == 0) {
            std::string value;
            if (a == "--tester") {
                if (i + 1 >= args.size()) {
                    ctx.err() << "vorlo calibrate: " << Format(Tr("%s braucht einen Wert").c_str(), "--tester") << "\n";
                    return kExitUsage;
                }
                value = args[++i];
            } else {
                value = a.substr(9);
            }
            if (!ParseTester(value, tester)) {
                ctx.err() << "vorlo calibrate: --tester: "
                          << Format(Tr("erwartet bis zu drei Zeichen (Latin-1), erhalten \"%s\"").c_str(),
                                    value.c_str())
                          << "\n";
                return kExitUsage;
            }
        } else {
            ctx.err() << "vorlo calibrate: " << Format(Tr("unerwartetes Argument \"%s\"").c_str(), a.c_str())
                      << "\n";
            return kExitUsage;
        }
    }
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
