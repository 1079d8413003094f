#pragma once

#include "cli/cli_context.h"
#include "link/control_lines.h"

namespace vorlo::cli {

// An open link on the chosen adapter for the length of one command; closes
// it (without moving the control lines) when it goes out of scope.
class DeviceSession {
public:
    explicit DeviceSession(CliContext& ctx);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    bool ok() const { return handle_ != 0; }
    CliContext& context() { return *ctx_; }
    LinkEnv& env() { return *env_; }
    FtHandle handle() const { return handle_; }
    // The PortId of the adapter the link was opened on (0 while none).
    std::uint32_t portId() const { return portId_; }
    // Hands the link over to the caller, who closes it; the session then
    // closes nothing.
    FtHandle Release()
    {
        const FtHandle h = handle_;
        handle_ = 0;
        return h;
    }

private:
    CliContext* ctx_;
    LinkEnv* env_ = nullptr;
    FtHandle handle_ = 0;
    std::uint32_t portId_ = 0;
};

// Writes why a power-up failed to standard error ("vorlo identify: ...");
// true when the control lines did move.
bool LinesMoved(CliContext& ctx, const char* command, const LineSequenceResult& lines, bool commandMode);

} // namespace vorlo::cli
