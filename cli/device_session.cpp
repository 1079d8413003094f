#include "cli/device_session.h"

#include "cli/interrupt.h"
#include "cli/unlisted_port.h"
#include "common/translate.h"
#include "link/adapter_search.h"
#include "link/link_channel.h"

#include <ostream>

namespace vorlo::cli {

DeviceSession::DeviceSession(CliContext& ctx) : ctx_(&ctx)
{
    env_ = ctx.Link();
    // Without an environment or a port the session just stays closed, and no failure is added
    // here.
    if (env_ == nullptr) return;
    const auto port = ctx.ChoosePort();
    if (!port) return;
    handle_ = OpenLink(*env_, *port, kLinkBaud);
    if (handle_ != 0) portId_ = *port;
    if (handle_ == 0 && Interrupted()) {
        // Nothing new starts after Ctrl-C; the closing line says so.
        ctx.NoteFailure(ErrorCode::Interrupted, Tr("unterbrochen"));
    } else if (handle_ == 0) {
        // Tell a listed adapter that refused the open from one that is not
        // listed at all, and say what the driver does see.
        const AdapterSurvey survey = SurveyAdapters(env_->driver, kNoAdapterLimit);
        // A listed port exists but refused the open, which is a different error from a port the
        // survey doesn't show.
        bool listed = false;
        for (const auto& a : survey.adapters) listed = listed || a.portId == *port;
        if (listed) {
            ctx.Fail(ErrorCode::AdapterBusy,
                     Format(Tr("Adapter mit port-ID %lu ließ sich nicht öffnen").c_str(),
                            static_cast<unsigned long>(*port)) +
                         " (" + SurveyText(survey) + ")");
        } else {
            // A usage status wins over the count of unopened adapters and also marks the usage
            // fault; otherwise unopened adapters turn the error into AdapterBusy.
            const UnlistedPort unlisted = DescribeUnlistedPort(*port, survey);
            ctx.Fail(unlisted.status == kExitUsage ? ErrorCode::PortNotFound
                     : survey.unopened > 0         ? ErrorCode::AdapterBusy
                                                   : ErrorCode::PortNotFound,
                     "--port: " + unlisted.message);
            if (unlisted.status == kExitUsage) ctx.MarkUsageFault();
        }
    }
}

bool LinesMoved(CliContext& ctx, const char* command, const LineSequenceResult& lines, bool commandMode)
{
    if (lines.ok()) return true;
    (void)command;
    // After Ctrl-C the lines are not moved on purpose; the closing line says so.
    if (Interrupted()) return false;
    // The vendor driver's status numbers are all the D2XX backend has; the
    // libftdi1 backend's own reason says more than a D2XX call name that it
    // only stands in for.
    if (!lines.driverText.empty()) {
        const char* what = commandMode
                               ? TrNoop("Gerät nicht im Befehlsmodus gestartet: die Steuerleitungen ließen sich nicht schalten (%s)")
                               : TrNoop("Gerät nicht im Betriebsmodus gestartet: die Steuerleitungen ließen sich nicht schalten (%s)");
        ctx.Fail(ErrorCode::NotConnected, Format(Tr(what).c_str(), lines.driverText.c_str()));
        return false;
    }
    const char* what = commandMode ? TrNoop("Gerät nicht im Befehlsmodus gestartet: %s meldete Status %lu")
                                   : TrNoop("Gerät nicht im Betriebsmodus gestartet: %s meldete Status %lu");
    ctx.Fail(ErrorCode::NotConnected, Format(Tr(what).c_str(), lines.failedCall, static_cast<unsigned long>(lines.status)));
    return false;
}

DeviceSession::~DeviceSession()
{
    // The handle is 0 after a failed open or after Release, and then there is nothing to close.
    if (handle_ != 0) CloseLink(*env_, handle_);
}

} // namespace vorlo::cli
