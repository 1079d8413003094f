/*
 * Pins down when bytes move on the simulated 2400 baud line: the length of a full exchange, the
 * length of a read that runs short, and the queue counts in between. Write only queues its bytes,
 * and virtual time moves on in the reads and sleeps that follow.
 */
#include "sim_harness.h"

namespace vorlo::sim::test {
namespace {

TEST(LineTiming, readAllExchange_costs48ByteTimes)
{
    SimHarness h;
    h.Connect();
    const double start = h.Now();
    h.Write(Frame(0xFE, 0xFF));
    EXPECT_EQ(h.Read(3), Frame(0xFE, 0xFF));
    const auto record = h.Read(42);
    ASSERT_EQ(record.size(), 42u);
    // Byte 41 is the sum of the 41 bytes before it, modulo 256.
    EXPECT_EQ(record[41], Sum(record, 41));
    // 3 bytes out, then echo and record back to back on the return line.
    EXPECT_NEAR(h.Now() - start, 48 * kByteMs, 1e-6);
}

TEST(LineTiming, readTimesOut_returnsShortCountAfter1500ms)
{
    // With length 3 the read gets 3 echo and 3 reply bytes of the 8 it asks for.
    SimHarness h(DeviceScenario(R"("faults": [{"kind": "shortReply", "on": "identify", "length": 3}])"));
    h.Connect();
    h.Write(Frame(0xF0, 0xFF));
    const double start = h.Now();
    const auto got = h.Read(8);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0xF0, 0xFF, 0xEF, 0x35, 0x13, 0x89}));
    // The time-out runs from the start of the read. The last byte is in after 9 byte times, or
    // 37.5 ms, and does not extend it.
    EXPECT_DOUBLE_EQ(h.Now() - start, 1500.0);
}

TEST(LineTiming, getStatusAndPurge_followTheBytesOnTheLine)
{
    SimHarness h;
    h.Connect();
    std::uint32_t rx = 0, tx = 0, events = 0;
    const double start = h.Now();
    h.Write(Frame(0xF0, 0xFF));
    ASSERT_EQ(h.driver->GetStatus(h.handle, rx, tx, events), ft::OK);
    EXPECT_EQ(tx, 3u);
    EXPECT_EQ(rx, 0u);

    // Frame in, echo and identity answer out: 3 + 3 + 5 byte times.
    h.clock.SleepUntilMs(start + 11 * kByteMs);
    ASSERT_EQ(h.driver->GetStatus(h.handle, rx, tx, events), ft::OK);
    EXPECT_EQ(tx, 0u);
    // The sleep ends just as the eighth byte completes, at about 45.8 ms, and that byte already
    // counts.
    EXPECT_EQ(rx, 8u);

    ASSERT_EQ(h.driver->Purge(h.handle, ft::PURGE_RX | ft::PURGE_TX), ft::OK);
    ASSERT_EQ(h.driver->GetStatus(h.handle, rx, tx, events), ft::OK);
    EXPECT_EQ(rx, 0u);
}

} // namespace
} // namespace vorlo::sim::test
