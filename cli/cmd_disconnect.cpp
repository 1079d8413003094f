#include "cli/cli_context.h"
#include "cli/device_session.h"
#include "common/translate.h"
#include "protocol/connect.h"

#include <ostream>

namespace vorlo::cli {

int RunDisconnect(CliContext& ctx, const std::vector<std::string>& args)
{
    if (!args.empty()) {
        ctx.err() << "vorlo disconnect: " << Format(Tr("unerwartetes Argument \"%s\"").c_str(), args[0].c_str())
                  << "\n";
        return kExitUsage;
    }
    DeviceSession session(ctx);
    if (!session.ok()) return kExitDeviceFailure;
    DisconnectDevice(session.env(), session.handle());
    return kExitOk;
}

} // namespace vorlo::cli
