#pragma once

#include "link/link_env.h"
#include "protocol/status_record.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vorlo {

constexpr int kReadAllAttempts = 3;

struct ReadAllResult {
    bool ok = false;       // a record with a correct sum arrived (LastReadOk)
    int attempts = 0;      // exchanges made, 0 when the link was closed
    // The last 42 bytes read into the receive area (also after a wrong sum).
    std::array<std::uint8_t, kStatusRecordLength> raw{};
    int rawCount = 0;
};

// Up to three CMD_READ_ALL exchanges until one brings 42 bytes with the right
// sum. With dataOutput, each complete record clears the log and lists its 41
// data bytes. A handle of 0 makes no exchange (the caller's error path runs).
// Between attempts beforeAttempt (may be empty) runs, e.g. to repaint.
ReadAllResult ReadAllExchange(LinkEnv& env, FtHandle handle, bool dataOutput);

// The failure report after the last attempt: 71 dashes and the message.
void LogReadAllFailure(LogSink& log);

} // namespace vorlo
