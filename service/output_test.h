#pragma once

#include "common/log_sink.h"

#include <cstdint>

namespace vorlo {

// The output test's state, kept by its front end for the whole run.
struct OutputTest {
    std::int32_t OutputTestState = 0; // 0 no test, 1 waiting for a good reading, 2 start level known
    std::int32_t OutputTestTicks = 0; // polling ticks since the start
    bool OutputTestStartLevel = false; // output bit at the first good reading
};

// The last tick that still counts: the 39th tick after the start times out.
constexpr std::int32_t kOutputTestLastTick = 37;

// Clears the log and logs the start; the caller then starts polling.
void StartOutputTest(OutputTest& test, LogSink& log);
// Logs the end; the caller then stops polling.
void EndOutputTest(OutputTest& test, LogSink& log);

enum class OutputTickVerdict {
    None,     // keep polling
    Switched, // the output changed: "OK" logged, end the test
    TimedOut, // "Timeout..." logged, end the test
};

// The logic after each polling tick's read-all, given its outcome and the
// StatusBits it brought. The caller ends the test (EndOutputTest and stop
// polling) on Switched or TimedOut.
OutputTickVerdict OutputTestTick(OutputTest& test, bool lastReadOk, std::uint8_t statusBits, LogSink& log);

} // namespace vorlo
