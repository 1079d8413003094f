#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "common/translate.h"
#include "service/calibration_record.h"
#include "service/version_mapping.h"

#include <ostream>

namespace vorlo::cli {

int RunInfo(CliContext& ctx, const CommandArgs&)
{
    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "info")) return kExitDeviceFailure;
    const CalibrationRecord r = ReadCalibrationRecord(session.env(), session.handle());
    bool complete = ClassifyDate(r) != RecordDate::Unreadable && r.calibrations && r.updates;
    if (r.testerRead)
        for (const auto& t : r.tester) complete = complete && t.has_value();
    if (!complete) {
        ctx.err() << "vorlo info: " << Tr("nicht alle Zellen des Kalibrierprotokolls waren lesbar") << "\n";
        return kExitDeviceFailure;
    }
    return kExitOk;
}

int RunVersion(CliContext& ctx, const CommandArgs&)
{
    DeviceSession session(ctx);
    if (!ConnectAndRead(session, "version")) return kExitDeviceFailure;
    const VersionMapping m = ReadVersionMapping(session.env(), session.handle());
    // An incompatible device has still answered: the mapping was read.
    return m.answer ? kExitOk : kExitDeviceFailure;
}

} // namespace vorlo::cli
