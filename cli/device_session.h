#pragma once

#include "cli/cli_context.h"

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
    LinkEnv& env() { return *env_; }
    FtHandle handle() const { return handle_; }
    // Hands the link over to the caller, who closes it; the session then
    // closes nothing.
    FtHandle Release()
    {
        const FtHandle h = handle_;
        handle_ = 0;
        return h;
    }

private:
    LinkEnv* env_ = nullptr;
    FtHandle handle_ = 0;
};

} // namespace vorlo::cli
