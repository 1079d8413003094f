/*
 * Sets up a simulated link for tests: scenario JSON becomes a driver on virtual time, and env
 * hands driver, clock, log and trace to the link functions. What they do on the wire goes to a
 * scratch file, which Events reads back as text for the test to compare.
 */
#pragma once

#include "common/clock.h"
#include "common/log_sink.h"
#include "link/link_env.h"
#include "link/wire_trace.h"
#include "sim/simulator.h"
#include "tests/scratch_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vorlo::testing {

// A simulated world on virtual time with a wire trace kept in memory.
class SimWorld {
public:
    explicit SimWorld(const std::string& scenarioJson)
    {
        auto made = sim::LoadSimulatorFromText(scenarioJson, clock);
        EXPECT_TRUE(made.driver) << made.error;
        driver = std::move(made.driver);
        traceFile_ = OpenScratchStream();
        EXPECT_NE(traceFile_, nullptr) << "no scratch file for the trace";
        trace = std::make_unique<WireTrace>(clock, traceFile_);
        env = std::make_unique<LinkEnv>(LinkEnv{*driver, clock, log, trace.get(), {}});
    }
    ~SimWorld()
    {
        // Taken down in reverse order of construction: env holds the raw trace pointer and the
        // trace was given traceFile_, so the file is closed last.
        env.reset();
        trace.reset();
        if (traceFile_) std::fclose(traceFile_);
    }

    // The trace events after the timestamp and port id: "cbus F7", "pause 500", ...
    std::vector<std::string> Events() const
    {
        std::vector<std::string> out;
        if (traceFile_ == nullptr) return out;
        // Written lines have to reach the file before it is read from the start. The seek to the
        // end afterwards lets the trace go on appending, so Events can be called in mid-test.
        std::fflush(traceFile_);
        std::rewind(traceFile_);
        char line[4096];
        while (std::fgets(line, sizeof line, traceFile_)) {
            std::string s(line);
            if (!s.empty() && s.back() == '\n') s.pop_back();
            const auto first = s.find(' ');
            const auto second = s.find(' ', first + 1);
            // A line with fewer than two spaces is kept whole, because npos + 1 wraps to 0.
            out.push_back(s.substr(second + 1));
        }
        std::fseek(traceFile_, 0, SEEK_END);
        return out;
    }

    VirtualClock clock;
    MemoryLog log;
    std::unique_ptr<FtdiDriver> driver;
    std::unique_ptr<WireTrace> trace;
    std::unique_ptr<LinkEnv> env;

private:
    std::FILE* traceFile_ = nullptr;
};

// An FT232R adapter with a default device.
inline std::string OneAdapter(const std::string& adapterExtra = "", const std::string& deviceExtra = "")
{
    // adapterExtra brings its own leading comma, as in ,"unplugAtMs":900, while deviceExtra comes
    // first in its object and has none.
    return R"({"adapters":[{"chipType":5,"portId":305419896)" + adapterExtra + R"(,"device":{)" +
           deviceExtra + "}}]}";
}

} // namespace vorlo::testing
