#include "station/station_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorlo::station {
namespace {

// What each thread saw when it woke, in the order they woke.
struct Wakes {
    std::mutex lock;
    std::vector<std::pair<std::string, double>> seen;
    void Add(const std::string& who, double ms)
    {
        std::lock_guard<std::mutex> g(lock);
        seen.emplace_back(who, ms);
    }
};

// Slots sleeping side by side: each wakes at its own deadline, in deadline
// order, those with the same deadline at the same moment, and time moves on
// only once every joined thread waits again.
TEST(SharedVirtualClock, sleepersWakeInDeadlineOrder_timeMovesOnlyWhenEveryoneWaits)
{
    SharedVirtualClock clock;
    Wakes wakes;
    std::atomic<bool> mainWorked{false};
    clock.Join(); // the main thread takes part
    std::vector<std::thread> threads;
    const std::vector<std::pair<std::string, std::vector<double>>> plans = {
        {"a", {300, 700}}, {"b", {100, 300}}, {"c", {100, 500}}};
    for (const auto& [name, deadlines] : plans) {
        clock.Join();
        threads.emplace_back([&, name = name, deadlines = deadlines] {
            for (const double d : deadlines) {
                clock.SleepUntilMs(d);
                // The main thread was still working at 0: nobody may have woken before it slept.
                EXPECT_TRUE(mainWorked.load()) << name;
                wakes.Add(name, clock.NowMs());
            }
            clock.Leave();
        });
    }
    // Working, not waiting: however long this takes, time stays at 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(clock.NowMs(), 0.0);
    mainWorked = true;
    clock.SleepUntilMs(400);
    wakes.Add("main", clock.NowMs());
    clock.Leave();
    for (auto& t : threads) t.join();

    ASSERT_EQ(wakes.seen.size(), 7u);
    std::vector<double> times;
    for (const auto& [who, ms] : wakes.seen) times.push_back(ms);
    EXPECT_EQ(times, (std::vector<double>{100, 100, 300, 300, 400, 500, 700}));
    // Who woke at 100 and at 300 may come in either order among themselves.
    EXPECT_EQ(wakes.seen[4].first, "main");
    EXPECT_EQ(wakes.seen[5].first, "c");
    EXPECT_EQ(wakes.seen[6].first, "a");
    EXPECT_EQ(clock.NowMs(), 700.0);
}

// The last one to wait, when its own wake-up comes first, moves time and
// goes on; a deadline already passed returns at once; a thread that leaves
// lets time move for the others.
TEST(SharedVirtualClock, aloneOrPassedOrLeft_timeMovesWithoutAnyoneElse)
{
    SharedVirtualClock clock;
    clock.Join();
    clock.SleepUntilMs(250);
    EXPECT_EQ(clock.NowMs(), 250.0);
    clock.SleepUntilMs(100);
    EXPECT_EQ(clock.NowMs(), 250.0);
    clock.SleepMs(50);
    EXPECT_EQ(clock.NowMs(), 300.0);

    clock.Join();
    std::thread t([&] {
        clock.SleepUntilMs(1000);
        EXPECT_EQ(clock.NowMs(), 1000.0);
        clock.Leave();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(clock.NowMs(), 300.0); // the main thread still takes part
    clock.Leave();
    t.join();
    EXPECT_EQ(clock.NowMs(), 1000.0);
}

} // namespace
} // namespace vorlo::station
