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
    ctx.out() << VersionText(answer->firmwareVersion) << "\n"
              << "ID:" << answer->hardwareId << "\n"
              << RequiredVersionText(answer->requiredManagerVersion) << "\n";
    return kExitOk;
}

} // namespace vorlo::cli
