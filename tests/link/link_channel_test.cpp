/*
 * Checks the link calls on top of the driver, from OpenLink through writing and reading to
 * CloseLink, when the adapter or the device misbehaves. Faults are set in the adapter's JSON and
 * tied to a time or to a call number, and virtual time makes each wait measurable. SendFrame
 * writes a frame and takes in its echo, after which ReadAnswer fetches the answer; LinkWrite and
 * LinkRead work on the raw bytes, echo included. Most connected tests run CommandModePowerUp
 * first, which takes 800 ms and purges the line.
 */
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "link_fixture.h"
#include "protocol/frames.h"

namespace vorlo {
namespace {

using testing::OneAdapter;
using testing::SimWorld;

constexpr std::uint32_t kPort = 305419896;

TEST(LinkChannel, shortWrite_returnsMinusTwo)
{
    SimWorld w(OneAdapter(R"(,"shortWrites":[{"call":1,"accepted":2}])"));
    const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
    ASSERT_NE(h, 0u);
    const auto frame = BuildFrame(CMD_IDENTIFY, REG_COMMAND);
    // Two of the three bytes are accepted, which gives -2. The fault is bound to call 1, so the
    // same frame goes out whole the next time.
    EXPECT_EQ(LinkWrite(*w.env, h, frame.data(), 3), -2);
    EXPECT_EQ(LinkWrite(*w.env, h, frame.data(), 3), 0);
    CloseLink(*w.env, h);
}

TEST(LinkChannel, shortReply_readReturnsWhatCameAfterTheTimeout)
{
    SimWorld w(OneAdapter("", R"("faults":[{"kind":"shortReply","on":"readAll","length":30}])"));
    const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
    CommandModePowerUp(*w.env, h);
    std::uint8_t buf[64] = {};
    SendFrame(*w.env, h, CMD_READ_ALL, REG_COMMAND, buf);
    // Taken after SendFrame, so the time of the echo is not part of the 1500 ms measured for the
    // answer.
    const double start = w.clock.NowMs();
    EXPECT_EQ(ReadAnswer(*w.env, h, buf, 42), 30);
    EXPECT_DOUBLE_EQ(w.clock.NowMs() - start, 1500.0);
    EXPECT_EQ(w.Events().back(), "timeout 1500");
    CloseLink(*w.env, h);
}

TEST(LinkChannel, deviceOff_readReturnsZeroAfterTheTimeout)
{
    SimWorld w(OneAdapter());
    const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
    SetCbusLines(*w.env, h, kAllOutputs, kPowerLineLow);
    std::uint8_t buf[8] = {};
    const double start = w.clock.NowMs();
    // The echo comes from the device, so with the power line low it is missing too. SendFrame
    // waits 1500 ms for it, and ReadAnswer another 1500 ms.
    SendFrame(*w.env, h, CMD_IDENTIFY, REG_COMMAND, buf);
    EXPECT_EQ(ReadAnswer(*w.env, h, buf, 5), 0);
    EXPECT_DOUBLE_EQ(w.clock.NowMs() - start, 3000.0) << "echo and answer each wait the full time-out";
    CloseLink(*w.env, h);
}

TEST(LinkChannel, unplugDuringRead_endsWithDriverError)
{
    SimWorld w(OneAdapter(R"(,"unplugAtMs":900)"));
    const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
    ASSERT_NE(h, 0u);
    CommandModePowerUp(*w.env, h); // 800 ms
    std::uint8_t buf[64] = {};
    const auto frame = BuildFrame(CMD_READ_ALL, REG_COMMAND);
    EXPECT_EQ(LinkWrite(*w.env, h, frame.data(), 3), 0);
    // 45 bytes are the 3 of the echo and 42 of the answer. With the request that makes 48 byte
    // times, or 200 ms from 800 on, so the unplug at 900 ms falls in the middle.
    EXPECT_EQ(LinkRead(*w.env, h, buf, 45), -1) << "the reply would be complete at 1000 ms";
    EXPECT_LE(w.clock.NowMs(), 800.0 + 1500.0);
    EXPECT_LT(LinkWrite(*w.env, h, frame.data(), 3), 0) << "writes after the unplug fail";
    const double before = w.clock.NowMs();
    CloseLink(*w.env, h);
    EXPECT_LE(w.clock.NowMs() - before, 2000.0 + 150.0) << "close never hangs on a vanished adapter";
    EXPECT_EQ(OpenLink(*w.env, kPort, kLinkBaud), 0u) << "an unplugged adapter is gone from the list";
}

TEST(LinkChannel, close_waitsForTheQueueThenPauses)
{
    SimWorld w(OneAdapter());
    const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
    const std::uint8_t many[24] = {};
    LinkWrite(*w.env, h, many, sizeof many); // 100 ms of line time
    CloseLink(*w.env, h);
    // 24 bytes of 10 bits at 2400 baud take 100 ms, and the clock began at 0. A close that did not
    // wait for the queue would end at 150 ms and cut off the bytes still waiting.
    EXPECT_GE(w.clock.NowMs(), 100.0 + 150.0);
    const auto events = w.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], "pause 150");
    EXPECT_EQ(events.back(), "close");
}

// A driver error is not a short write: the call fails. When it also took a
// different count, the short count wins (-2); with the whole count, -1.
TEST(LinkChannel, writeError_returnsMinusOneOrMinusTwoAndSendsOnlyWhatWasTaken)
{
    const struct {
        const char* errors;
        int result;
        const char* traced;
    } cases[] = {
        {R"([{"call":1}])", -2, "tx"},
        {R"([{"call":1,"accepted":1}])", -2, "tx F0"},
        {R"([{"call":1,"accepted":3}])", -1, "tx F0 FF EF"},
    };
    for (const auto& c : cases) {
        SimWorld w(OneAdapter(std::string(R"(,"writeErrors":)") + c.errors));
        const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
        // The power-up writes no bytes, so the LinkWrite below is still call 1, the one that the
        // fault is bound to.
        CommandModePowerUp(*w.env, h);
        const auto frame = BuildFrame(CMD_IDENTIFY, REG_COMMAND);
        EXPECT_EQ(LinkWrite(*w.env, h, frame.data(), 3), c.result) << c.errors;
        EXPECT_EQ(w.Events().back(), c.traced) << c.errors;
        std::uint8_t buf[8] = {};
        // 8 bytes are 3 of echo and 5 of answer. After a frame that was cut short the device stays
        // silent and the read returns 0.
        const int n = LinkRead(*w.env, h, buf, 8);
        EXPECT_EQ(n, c.result == -1 ? 8 : 0) << "only a frame that went out whole is answered: " << c.errors;
        EXPECT_EQ(LinkWrite(*w.env, h, frame.data(), 3), 0) << "the next call works again";
        CloseLink(*w.env, h);
    }
}

// Bytes already waiting when the device is powered up would be read as its
// echo; the purge of the power-up sequence takes them away.
TEST(LinkChannel, strayBytesBeforeAConnect_areThereUntilThePurge)
{
    const std::string stray = R"(,"strayBytes":[{"atMs":0,"bytes":["0x55","0xAA"]}])";
    {
        SimWorld w(OneAdapter(stray));
        const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
        w.clock.SleepMs(100);
        std::uint8_t buf[4] = {};
        EXPECT_EQ(LinkRead(*w.env, h, buf, 2), 2);
        EXPECT_EQ(buf[0], 0x55);
        EXPECT_EQ(buf[1], 0xAA);
        CloseLink(*w.env, h);
    }
    {
        // Turning up while a read waits, they end that wait.
        SimWorld w(OneAdapter(R"(,"strayBytes":[{"atMs":200,"bytes":["0x55","0xAA"]}])"));
        const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
        std::uint8_t buf[4] = {};
        EXPECT_EQ(LinkRead(*w.env, h, buf, 2), 2);
        // The read of two bytes does not end at 200 ms, when the first one starts, but once both
        // have crossed the line, at about 208.3 ms.
        EXPECT_NEAR(w.clock.NowMs(), 200.0 + 2 * 1000.0 / 240.0, 0.01) << "two bytes at 2400 baud after 200 ms";
        CloseLink(*w.env, h);
    }
    SimWorld w(OneAdapter(stray));
    const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
    // The stray bytes came at 0 ms and the purge runs at 750 ms, so they are gone before the frame
    // is sent. Without it SendFrame would take 0x55 for the first byte of the echo.
    CommandModePowerUp(*w.env, h);
    std::uint8_t buf[8] = {};
    SendFrame(*w.env, h, CMD_IDENTIFY, REG_COMMAND, buf);
    EXPECT_EQ(buf[0], 0xF0) << "the echo, not the stray bytes";
    EXPECT_EQ(ReadAnswer(*w.env, h, buf, 5), 5);
    EXPECT_EQ(buf[0], 0x35);
    CloseLink(*w.env, h);
}

// A transmitter that never empties must not hold the close for ever.
TEST(LinkChannel, transmitQueueThatNeverDrains_closeGivesUpAfterItsBound)
{
    SimWorld w(OneAdapter(R"(,"txNeverDrains":true)"));
    const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
    const auto frame = BuildFrame(CMD_IDENTIFY, REG_COMMAND);
    ASSERT_EQ(LinkWrite(*w.env, h, frame.data(), 3), 0);
    const double start = w.clock.NowMs();
    EXPECT_EQ(CloseLink(*w.env, h), ft::OK);
    EXPECT_GE(w.clock.NowMs() - start, 2000.0);
    // The close gives the queue 2000 ms, may overrun that by up to 10 ms, and then makes its usual
    // pause of 150 ms. Giving up on the queue is not an error, so the result is still OK.
    EXPECT_LE(w.clock.NowMs() - start, 2000.0 + 10.0 + 150.0);
    EXPECT_EQ(w.Events().back(), "close");
}

// Pulled and plugged back in: listed and usable again on a new handle, while
// the handle of before stays dead.
TEST(LinkChannel, adapterPluggedBackIn_opensAgainOldHandleStaysDead)
{
    SimWorld w(OneAdapter(R"(,"unplugAtMs":1000,"replugAtMs":3000)"));
    const FtHandle old = OpenLink(*w.env, kPort, kLinkBaud);
    ASSERT_NE(old, 0u);
    w.clock.SleepMs(1500);
    // The clock is at 1500 ms, between the unplug at 1000 and the replug at 3000. The next sleep
    // moves it past the replug.
    EXPECT_EQ(OpenLink(*w.env, kPort, kLinkBaud), 0u) << "gone while pulled";
    w.clock.SleepMs(2000);
    std::vector<AdapterEntry> list;
    EXPECT_EQ(EnumerateAdapters(*w.driver, kSearchLimit, list), 1) << "listed again";
    const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
    ASSERT_NE(h, 0u);
    const auto frame = BuildFrame(CMD_IDENTIFY, REG_COMMAND);
    // The dead handle takes none of the 3 bytes, and a wrong count wins over the driver error, so
    // the result is -2 and not -1.
    EXPECT_EQ(LinkWrite(*w.env, old, frame.data(), 3), -2) << "the old handle stays dead";
    EXPECT_NE(w.driver->Close(old), ft::OK);
    CommandModePowerUp(*w.env, h);
    std::uint8_t buf[8] = {};
    SendFrame(*w.env, h, CMD_IDENTIFY, REG_COMMAND, buf);
    EXPECT_EQ(ReadAnswer(*w.env, h, buf, 5), 5) << "the device answers on the new handle";
    EXPECT_EQ(CloseLink(*w.env, h), ft::OK);
}

} // namespace
} // namespace vorlo
