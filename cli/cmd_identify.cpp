#include "cli/cli_context.h"
#include "cli/device_read.h"
#include "cli/device_session.h"
#include "common/translate.h"
#include "link/control_lines.h"
#include "protocol/connect.h"
#include "service/version_mapping.h"

#include <ostream>

namespace vorlo::cli {

int RunIdentify(CliContext& ctx, const CommandArgs&)
{
    DeviceSession session(ctx);
    if (!session.ok()) return kExitDeviceFailure;
    if (!LinesMoved(ctx, "identify", CommandModePowerUp(session.env(), session.handle()), true))
        return kExitDeviceFailure;
    const auto answer = IdentifyReported(session);
    if (!answer) return kExitDeviceFailure;
    ctx.SetResult({{"firmwareVersion", answer->firmwareVersion},
                   {"hardwareId", answer->hardwareId},
                   {"requiredManagerVersion", answer->requiredManagerVersion},
                   {"managerCompatible", answer->requiredManagerVersion == kCompatibleRequiredVersion}});
    if (ctx.Json()) return kExitOk;
    // The window shows these as bare labels in a box; a line needs its name.
    // The hardware ID stands in the connect's own line already.
    ctx.out() << Format(Tr("Firmware: %s").c_str(), VersionText(answer->firmwareVersion).c_str()) << "\n"
              << Format(Tr("Benötigte Manager-Version: %s").c_str(),
                        RequiredVersionText(answer->requiredManagerVersion).c_str())
              << "\n";
    return kExitOk;
}

} // namespace vorlo::cli
