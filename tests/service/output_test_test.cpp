/*
 * Runs the output test on scripted readings and checks its verdict, the tick it ended at and its
 * log, then checks the start times of the polling loop on a virtual clock. No device is involved:
 * Drive takes the place of the timer and passes the readings straight to the tick function.
 */
#include "common/clock.h"
#include "service/output_test.h"
#include "service/polling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlo {
namespace {

constexpr std::uint8_t kOn = 0x40;

// With ok false the bits must have no effect; the case with failed reads first sets kOn in such a
// reading to prove it.
struct Reading {
    bool ok;
    std::uint8_t bits;
};

// endedAtTick counts from 1. It stays 0, with verdict None, when the readings run out before the
// test ends.
struct DriveRun {
    std::vector<std::string> lines;
    OutputTickVerdict verdict = OutputTickVerdict::None;
    int endedAtTick = 0;
};

// Feeds one reading per tick until the logic ends the test, as the window's
// timer handler does.
DriveRun Drive(const std::vector<Reading>& readings)
{
    MemoryLog log;
    OutputTest t;
    StartOutputTest(t, log);
    DriveRun r;
    for (size_t i = 0; i < readings.size(); ++i) {
        r.verdict = OutputTestTick(t, readings[i].ok, readings[i].bits, log);
        if (r.verdict != OutputTickVerdict::None) {
            EndOutputTest(t, log);
            r.endedAtTick = static_cast<int>(i) + 1;
            break;
        }
    }
    r.lines = log.lines;
    return r;
}

std::vector<Reading> Steady(int n, Reading r) { return std::vector<Reading>(static_cast<size_t>(n), r); }

TEST(OutputTest, sequences)
{
    std::vector<Reading> offAt5 = Steady(4, {true, kOn});
    offAt5.push_back({true, 0});
    // 38 steady readings put the change into tick 39, where the time-out wins. With one reading
    // fewer it falls into tick 38 and still counts.
    std::vector<Reading> changeOn39 = Steady(38, {true, 0});
    changeOn39.push_back({true, kOn});
    std::vector<Reading> changeOn38 = Steady(37, {true, 0});
    changeOn38.push_back({true, kOn});
    // Tick 3 sets the start level to off and tick 4 differs from it. Had the failed kOn reading
    // been used, the log would wait for AUS instead.
    std::vector<Reading> failedFirst = {{false, kOn}, {false, 0}, {true, 0}, {true, kOn}};

    const struct {
        const char* name;
        std::vector<Reading> readings;
        OutputTickVerdict verdict;
        int endedAt;
        std::vector<std::string> lines;
    } cases[] = {
        {"on, later off", offAt5, OutputTickVerdict::Switched, 5,
         {"Ausgangstest ist gestartet", "Ausgang ist EIN, warte auf AUS...", "Ausgang hat umgeschaltet !",
          "---------OK---------", "Ausgangstest ist beendet"}},
        {"change in the 38th tick still counts", changeOn38, OutputTickVerdict::Switched, 38,
         {"Ausgangstest ist gestartet", "Ausgang ist AUS, warte auf EIN...", "Ausgang hat umgeschaltet !",
          "---------OK---------", "Ausgangstest ist beendet"}},
        {"change in the 39th tick is a time-out", changeOn39, OutputTickVerdict::TimedOut, 39,
         {"Ausgangstest ist gestartet", "Ausgang ist AUS, warte auf EIN...", "Timeout...",
          "Ausgangstest ist beendet"}},
        {"failed reads are ignored but counted", failedFirst, OutputTickVerdict::Switched, 4,
         {"Ausgangstest ist gestartet", "Ausgang ist AUS, warte auf EIN...", "Ausgang hat umgeschaltet !",
          "---------OK---------", "Ausgangstest ist beendet"}},
        {"only failed reads: time-out", Steady(50, {false, 0}), OutputTickVerdict::TimedOut, 39,
         {"Ausgangstest ist gestartet", "Timeout...", "Ausgangstest ist beendet"}},
    };
    for (const auto& c : cases) {
        const DriveRun r = Drive(c.readings);
        EXPECT_EQ(r.verdict, c.verdict) << c.name;
        EXPECT_EQ(r.endedAtTick, c.endedAt) << c.name;
        EXPECT_EQ(r.lines, c.lines) << c.name;
    }
}

TEST(OutputTest, aChangeBeforeTheFirstTickIsNotSeen)
{
    MemoryLog log;
    OutputTest t;
    StartOutputTest(t, log);
    // The first tick only notes the level, whatever it was at the start.
    EXPECT_EQ(OutputTestTick(t, true, kOn, log), OutputTickVerdict::None);
    // The start level is now on, so a later off reading is what would count as a switch.
    EXPECT_EQ(t.OutputTestState, 2);
    EXPECT_TRUE(t.OutputTestStartLevel);
}

TEST(PollTicks, startToStartWithoutCatchingUp)
{
    VirtualClock clock;
    std::vector<double> starts;
    // Tick 3 starts at 1200 and works for 900 ms, until 2100, past the 1600 at which tick 4 was
    // due.
    const double work[] = {200, 200, 900, 100, 100};
    PollTicks(clock, 400.0, [&](int tick) {
        starts.push_back(clock.NowMs());
        // Sleeping on the polled clock makes the work use up part of the interval. Ticks count
        // from 1, hence the minus one.
        clock.SleepMs(work[tick - 1]);
        // Returning false in the fifth tick ends the polling.
        return tick < 5;
    });
    // The long third tick delays the fourth, which then runs at once; the
    // fifth is due one interval after the fourth was.
    EXPECT_EQ(starts, (std::vector<double>{400, 800, 1200, 2100, 2500}));
}

} // namespace
} // namespace vorlo
