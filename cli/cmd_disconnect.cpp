#include "cli/cli_context.h"
#include "cli/device_session.h"
#include "common/translate.h"
#include "link/control_lines.h"

#include <ostream>

namespace vorlo::cli {

int RunDisconnect(CliContext& ctx, const CommandArgs&)
{
    DeviceSession session(ctx);
    if (!session.ok()) return kExitDeviceFailure;
    // The window writes its line whatever happened; a script must learn that
    // the device may still be off or in command mode.
    if (!LinesMoved(ctx, "disconnect", OperatingModePowerUp(session.env(), session.handle()), false))
        return kExitDeviceFailure;
    ctx.log().Line(Tr("Verbindung getrennt, Gerät im Betriebsmodus !"));
    return kExitOk;
}

} // namespace vorlo::cli
