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
    EXPECT_GE(w.clock.NowMs(), 100.0 + 150.0);
    const auto events = w.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], "pause 150");
    EXPECT_EQ(events.back(), "close");
}

} // namespace
} // namespace vorlo
