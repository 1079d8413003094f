#pragma once

#include "link/link_env.h"
#include "protocol/frames.h"

#include <optional>

namespace vorlo {

// The one tool version this build is, and the required version it serves.
constexpr int kToolMajor = 5;
constexpr int kToolMinor = 32;
constexpr std::uint8_t kCompatibleRequiredVersion = 53;

enum class VersionOutcome { Compatible, WrongManager, WrongSum, NoAnswer };

struct VersionMapping {
    VersionOutcome outcome = VersionOutcome::NoAnswer;
    std::optional<IdentityAnswer> answer; // set for Compatible and WrongManager
    bool ok() const { return outcome == VersionOutcome::Compatible; }
};

// CMD_READ_VERSION on the open link and the log lines of its outcome: on an
// answer the log is cleared and lists device version, ID and the verdict;
// otherwise the dash line and the failure message are added.
VersionMapping ReadVersionMapping(LinkEnv& env, FtHandle handle);

} // namespace vorlo
