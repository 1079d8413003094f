/*
 * Reads two things from a connected device: its calibration record and its version data. Both
 * commands connect through ConnectAndRead, turn what was read into JSON with null for missing
 * values, and set that result before deciding on success. A partial answer is thus still delivered
 * along with the failure code.
 */
#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "common/translate.h"
#include "service/calibration_record.h"
#include "service/version_mapping.h"

#include <ostream>

namespace vorlo::cli {

namespace {

// A cell that could not be read becomes null, whereas a cell that was read as 255 stays the number
// 255.
nlohmann::ordered_json Cell(const std::optional<std::uint8_t>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

nlohmann::ordered_json RecordJson(const CalibrationRecord& r)
{
    const RecordDate date = ClassifyDate(r);
    nlohmann::ordered_json j;
    // Three states: null when the date could not be read, true when it is stamped, false for the
    // remaining case.
    j["calibrated"] = date == RecordDate::Unreadable ? nlohmann::ordered_json() : nlohmann::ordered_json(date == RecordDate::Stamped);
    // The cells as stored: day, month, year - 2000; 255 where never written.
    j["firstCalibrationDay"] = Cell(r.date[0]);
    j["firstCalibrationMonth"] = Cell(r.date[1]);
    // A stored 24 becomes 2024. The value 255 is passed on unchanged, since adding 2000 would turn
    // a never written cell into the year 2255; an unread cell becomes null.
    j["firstCalibrationYear"] = r.date[2] && *r.date[2] != 0xFF ? nlohmann::ordered_json(2000 + *r.date[2]) : Cell(r.date[2]);
    nlohmann::ordered_json tester = nlohmann::ordered_json::array();
    // When the tester field was not read, the array keeps its length and holds nulls instead of
    // cell values.
    for (const auto& t : r.tester) tester.push_back(r.testerRead ? Cell(t) : nlohmann::ordered_json());
    j["tester"] = tester;
    j["calibrations"] = Cell(r.calibrations);
    j["updates"] = Cell(r.updates);
    return j;
}

} // namespace

int RunInfo(CliContext& ctx, const CommandArgs&)
{
    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "info")) return kExitDeviceFailure;
    const CalibrationRecord r = ReadCalibrationRecord(session.env(), session.handle());
    ctx.SetResult(RecordJson(r));
    // The date and both counters must be readable. Tester cells count only if testerRead is set,
    // so an unread tester field alone does not make the command fail.
    bool complete = ClassifyDate(r) != RecordDate::Unreadable && r.calibrations && r.updates;
    if (r.testerRead)
        for (const auto& t : r.tester) complete = complete && t.has_value();
    if (!complete)
        return ctx.Fail(ErrorCode::NoAnswer, Tr("nicht alle Zellen des Kalibrierprotokolls waren lesbar"));
    return kExitOk;
}

int RunVersion(CliContext& ctx, const CommandArgs&)
{
    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "version")) return kExitDeviceFailure;
    const VersionMapping m = ReadVersionMapping(session.env(), session.handle());
    nlohmann::ordered_json j;
    j["firmwareVersion"] = m.answer ? nlohmann::ordered_json(m.answer->firmwareVersion) : nlohmann::ordered_json();
    j["hardwareId"] = m.answer ? nlohmann::ordered_json(m.answer->hardwareId) : nlohmann::ordered_json();
    j["requiredManagerVersion"] =
        m.answer ? nlohmann::ordered_json(m.answer->requiredManagerVersion) : nlohmann::ordered_json();
    // The minor number is padded to two digits, so 7 is written as 07.
    j["managerVersion"] = Format("%d.%02d", kToolMajor, kToolMinor);
    // Null when no answer is present, which keeps an unknown compatibility apart from false.
    j["managerCompatible"] = m.answer ? nlohmann::ordered_json(m.ok()) : nlohmann::ordered_json();
    ctx.SetResult(std::move(j));
    // An incompatible device gets its own exit code, distinct from the one for a failed query.
    // NoAnswer leaves the switch and is handled by the lines after it.
    switch (m.outcome) {
    case VersionOutcome::Compatible:
        return kExitOk;
    case VersionOutcome::WrongManager:
        // The device answered; it needs another manager version.
        ctx.NoteFailure(ErrorCode::IncompatibleDevice);
        return kExitIncompatible;
    case VersionOutcome::WrongSum:
        ctx.NoteFailure(ErrorCode::WrongAnswer, Tr("die Antwort auf die Versionsabfrage hatte eine falsche Prüfsumme: "
                                                   "sitzt die Verbindung zum Adapter fest?"));
        return kExitDeviceFailure;
    case VersionOutcome::NoAnswer:
        break;
    }
    ctx.NoteFailure(ErrorCode::NoAnswer,
                    Tr("keine Antwort auf die Versionsabfrage: ist das Gerät verbunden und eingeschaltet?"));
    return kExitDeviceFailure;
}

} // namespace vorlo::cli
