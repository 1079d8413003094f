#include "cli/device_session.h"

#include "common/translate.h"
#include "link/link_channel.h"

#include <ostream>

namespace vorlo::cli {

DeviceSession::DeviceSession(CliContext& ctx)
{
    env_ = ctx.Link();
    if (env_ == nullptr) return;
    const auto port = ctx.ChoosePort();
    if (!port) return;
    handle_ = OpenLink(*env_, *port, kLinkBaud);
    if (handle_ != 0) portId_ = *port;
    if (handle_ == 0)
        ctx.err() << "vorlo: "
                  << Format(Tr("Adapter mit port-ID %lu nicht gefunden oder nicht zu öffnen").c_str(),
                            static_cast<unsigned long>(*port))
                  << "\n";
}

DeviceSession::~DeviceSession()
{
    if (handle_ != 0) CloseLink(*env_, handle_);
}

} // namespace vorlo::cli
