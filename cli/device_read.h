#pragma once

#include "cli/device_session.h"
#include "protocol/connect.h"
#include "protocol/read_all.h"
#include "protocol/status_record.h"

#include <optional>

namespace vorlo::cli {

struct DeviceState {
    IdentityAnswer identity;
    ReadAllResult read;
    StatusRecord record;
};

// The connect as the window does it: power-up in command mode, identify,
// pause, quiet read-all. Empty after the failure lines are logged (control
// lines that did not move are reported on standard error, named by command).
std::optional<DeviceState> ConnectAndRead(DeviceSession& session, const char* command);

// The identify after the power-up; a failure is kept as the command's
// reason (no answer or a wrong one).
std::optional<IdentityAnswer> IdentifyReported(DeviceSession& session);

// Keeps a failed read-all as the command's reason.
void NoteReadAllFailure(CliContext& ctx, const ReadAllResult& r);

// One read-all with the failure report when all attempts fail.
ReadAllResult ReadAllReported(LinkEnv& env, FtHandle handle);

} // namespace vorlo::cli
