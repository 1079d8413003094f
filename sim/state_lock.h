#pragma once

#include <memory>
#include <string>

namespace vorlo::sim {

// The simulated devices of a state file are one set of devices: while one
// process uses them, another finds their adapters held, as real adapters
// opened by another program are. The lock is taken on a file beside the
// state file (the state file itself is replaced on every save) and held for
// as long as the returned holder lives; the drivers of one process (several
// adapters at once) share it.
struct StateLock {
    enum class Outcome { Taken, HeldElsewhere, Failed };
    Outcome outcome = Outcome::Failed;
    std::shared_ptr<void> hold; // set when taken
    std::string error;          // the system's words when it failed
};

StateLock LockStateFile(const std::string& statePath);

// The file the lock is taken on.
std::string StateLockPath(const std::string& statePath);

} // namespace vorlo::sim
