/*
 * Runs the identify, read-all and send-settings exchanges against a simulated device and checks
 * results, log lines, trace and elapsed time. Faults in the scenario JSON make the device
 * misbehave, and the tests then check how far an exchange gets. The link has to be open and the
 * device powered up in command mode before it answers. SendSettings gets the read-all as a
 * callback, so its read-back goes through the same three attempts. Times can be compared exactly
 * because the clock is virtual.
 */
#include "../link/link_fixture.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "protocol/connect.h"
#include "protocol/read_all.h"
#include "settings/send_settings.h"

#include <algorithm>

namespace vorlo {
namespace {

using testing::OneAdapter;
using testing::SimWorld;

// Has to equal the portId that OneAdapter writes into the scenario, as the link is opened by this
// number.
constexpr std::uint32_t kPort = 305419896;

// A world whose device has been powered up in command mode.
struct Connected {
    // faults is the inside of a JSON array: one object, or several with commas between them,
    // without the brackets.
    explicit Connected(const std::string& faults = "")
        : w(OneAdapter("", faults.empty() ? "" : R"("faults":[)" + faults + "]"))
    {
        h = OpenLink(*w.env, kPort, kLinkBaud);
        CommandModePowerUp(*w.env, h);
        // Lines from opening and power-up would otherwise mix with those the tests compare in
        // full.
        w.log.Clear();
    }
    SimWorld w;
    FtHandle h = 0;
};

TEST(Identify, repliesAndTheirLogLines)
{
    // Message (1) stands for no complete answer, (2) for a complete one whose sum is wrong. Four
    // of the five bytes therefore count as no answer, and a missing echo on top of a missing reply
    // changes nothing.
    const struct {
        const char* faults;
        bool ok;
        std::vector<std::string> log;
    } cases[] = {
        {"", true, {"Mit Gerät verbunden. ID: 5001"}},
        {R"({"kind":"noReply","on":"identify"})", false, {"NICHT verbunden(1) !"}},
        {R"({"kind":"noEcho","on":"identify"},{"kind":"noReply","on":"identify"})", false, {"NICHT verbunden(1) !"}},
        {R"({"kind":"shortReply","on":"identify","length":4})", false, {"NICHT verbunden(1) !"}},
        {R"({"kind":"wrongSum","on":"identify"})", false, {"NICHT verbunden(2) !"}},
    };
    for (const auto& c : cases) {
        Connected d(c.faults);
        EXPECT_EQ(IdentifyDevice(*d.w.env, d.h, false).has_value(), c.ok) << c.faults;
        EXPECT_EQ(d.w.log.lines, c.log) << c.faults;
    }
}

TEST(Identify, dataOutput_listsFourBytesBeforeTheSumCheck)
{
    Connected d(R"({"kind":"wrongSum","on":"identify"})");
    // This line must be gone afterwards, as the data output clears the log first. The fifth byte,
    // the sum, is not listed.
    d.w.log.Line("old line");
    IdentifyDevice(*d.w.env, d.h, true);
    EXPECT_EQ(d.w.log.lines, (std::vector<std::string>{"#0 -> 0x35 (53)", "#1 -> 0x13 (19)", "#2 -> 0x89 (137)",
                                                        "#3 -> 0x35 (53)", "NICHT verbunden(2) !"}));
}

TEST(Identify, operatingMode_deviceIsSilent)
{
    // Connected would power the device up in command mode, so this test opens its own world.
    SimWorld w(OneAdapter());
    const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
    OperatingModePowerUp(*w.env, h);
    EXPECT_FALSE(IdentifyDevice(*w.env, h, false));
    EXPECT_EQ(w.log.lines, (std::vector<std::string>{"NICHT verbunden(1) !"}));
}

TEST(ReadAll, attemptsUntilAGoodRecord)
{
    // Three attempts are the limit. With nth [1,2] the third still succeeds, with [1,2,3] none is
    // left, and a fault without nth hits each attempt. A length of 41 is one byte short of the
    // full record.
    const struct {
        const char* faults;
        bool ok;
        int attempts;
    } cases[] = {
        {"", true, 1},
        {R"({"kind":"wrongSum","on":"readAll","nth":[1]})", true, 2},
        {R"({"kind":"wrongSum","on":"readAll","nth":[1,2,3]})", false, 3},
        {R"({"kind":"shortReply","on":"readAll","length":41})", false, 3},
        {R"({"kind":"noReply","on":"readAll","nth":[1,2]})", true, 3},
    };
    for (const auto& c : cases) {
        Connected d(c.faults);
        const auto r = ReadAllExchange(*d.w.env, d.h, false);
        EXPECT_EQ(r.ok, c.ok) << c.faults;
        EXPECT_EQ(r.attempts, c.attempts) << c.faults;
        EXPECT_TRUE(d.w.log.lines.empty()) << "retries are silent: " << c.faults;
    }
}

TEST(ReadAll, silentDevice_endsWithinThreeTimesTwoTimeouts)
{
    Connected d(R"({"kind":"noEcho"},{"kind":"noReply"})");
    const double start = d.w.clock.NowMs();
    EXPECT_FALSE(ReadAllExchange(*d.w.env, d.h, false).ok);
    // An attempt waits 1500 ms for the echo and 1500 ms for the record, so three of them take 3 *
    // 3000 = 9000 ms.
    EXPECT_DOUBLE_EQ(d.w.clock.NowMs() - start, 9000.0);
}

TEST(ReadAll, closedLink_makesNoExchange)
{
    Connected d;
    // Handle 0 stands for a closed link. It is turned down before the first attempt, which is why
    // attempts stays 0 and not 3.
    const auto r = ReadAllExchange(*d.w.env, 0, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.attempts, 0);
}

TEST(ReadAll, dataOutput_clearsAndLists41Bytes)
{
    Connected d;
    d.w.log.Line("old line");
    const auto r = ReadAllExchange(*d.w.env, d.h, true);
    ASSERT_TRUE(r.ok);
    // The record has 42 bytes; the last one is left out of the list, so it ends at #40. The old
    // line is cleared, or there would be 42 lines.
    ASSERT_EQ(d.w.log.lines.size(), 41u);
    EXPECT_EQ(d.w.log.lines[0].rfind("#0 -> 0x", 0), 0u);
    EXPECT_EQ(d.w.log.lines[40].rfind("#40 -> 0x", 0), 0u);
}

TEST(ReadAll, failureReport_isDashesThenMessage)
{
    MemoryLog log;
    LogReadAllFailure(log);
    EXPECT_EQ(log.lines, (std::vector<std::string>{std::string(71, '-'), "Keine oder falsche Antwort vom Gerät !!!"}));
}

SendSettingsResult Send(Connected& d, const SettingsBlock& block)
{
    // The read-back runs without data output, because that would clear the log and with it the
    // lines SendSettings has already written.
    return SendSettings(*d.w.env, d.h, block, {}, [&] { return ReadAllExchange(*d.w.env, d.h, false); });
}

TEST(Send, goodDevice_threeLinesAndFramesInAddressOrder)
{
    Connected d;
    // The other addresses stay 0, and they are sent as well: a block goes out whole, not just its
    // changed bytes.
    SettingsBlock block{};
    block[6] = 150;
    block[7] = 160;
    block[15] = 0xFF;
    const auto r = Send(d, block);
    EXPECT_TRUE(r.ok()) << r.mismatches.size();
    EXPECT_EQ(d.w.log.lines, (std::vector<std::string>{"Übertrage die Einstellungen...", "Prüfe die Übertragung...",
                                                        "Die Einstellungen wurden übertragen!"}));
    std::vector<std::string> tx;
    for (const auto& e : d.w.Events())
        if (e.rfind("tx ", 0) == 0) tx.push_back(e);
    // Sixteen writes, one for each address, then the read-all of the check. Index and address
    // agree: tx[6] carries 150 = 0x96 to address 6 with the sum 0x9C.
    ASSERT_EQ(tx.size(), 17u);
    EXPECT_EQ(tx[0], "tx 00 00 00");
    EXPECT_EQ(tx[6], "tx 96 06 9C");
    EXPECT_EQ(tx[15], "tx FF 0F 0E");
    EXPECT_EQ(tx[16], "tx FE FF FD");
}

TEST(Send, deviceIgnoresTwoWrites_exactlyTwoErrorLines)
{
    Connected d(R"({"kind":"ignoreWrite","on":"writeByte","address":6},)"
                R"({"kind":"ignoreWrite","on":"writeByte","address":9})");
    SettingsBlock block{};
    block[6] = 11;
    block[9] = 3;
    const auto r = Send(d, block);
    // verified says that the read-back arrived, not that it matched. Differences are in
    // mismatches, so both have to be looked at to know that a send worked.
    EXPECT_TRUE(r.verified);
    EXPECT_EQ(r.mismatches, (std::vector<int>{6, 9}));
    EXPECT_EQ(std::count(d.w.log.lines.begin(), d.w.log.lines.end(), "Fehler beim Übertragen der Einstellungen !"), 2);
    EXPECT_EQ(std::count(d.w.log.lines.begin(), d.w.log.lines.end(), "Die Einstellungen wurden übertragen!"), 0);
}

TEST(Send, silentDevice_sixteenEchoTimeoutsThenNoSuccessLine)
{
    Connected d(R"({"kind":"noEcho"},{"kind":"noReply"})");
    const double start = d.w.clock.NowMs();
    const auto r = Send(d, SettingsBlock{});
    EXPECT_FALSE(r.verified);
    // Each of the 16 writes waits out its 1500 ms echo time, and the failed read-back adds 9000
    // ms, which makes 33000 ms. This is a lower bound, as pauses may come on top.
    EXPECT_GE(d.w.clock.NowMs() - start, 16 * 1500.0 + 9000.0);
    // Without a read-back there is nothing to compare, so neither the success line nor the error
    // line appears.
    EXPECT_EQ(d.w.log.lines, (std::vector<std::string>{"Übertrage die Einstellungen...", "Prüfe die Übertragung..."}));
}

} // namespace
} // namespace vorlo

namespace vorlo {
namespace {

TEST(ReadAll, adapterUnpluggedDuringTheRead_failsWithinTheTimeouts)
{
    // Power-up ends at 800 ms; the record would be complete at 1000 ms.
    testing::SimWorld w(testing::OneAdapter(R"(,"unplugAtMs":900)"));
    const FtHandle h = OpenLink(*w.env, 305419896, kLinkBaud);
    CommandModePowerUp(*w.env, h);
    const auto r = ReadAllExchange(*w.env, h, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.attempts, 3);
    // Three attempts on a merely silent device would take 9000 ms. An end by 2400 ms shows that a
    // driver error is not waited out like silence.
    EXPECT_LE(w.clock.NowMs(), 900.0 + 1500.0) << "driver errors end each attempt at once";
    CloseLink(*w.env, h);
}

// A reply that pauses in the middle counts when the rest arrives within the
// read time-out, and is a short reply when it does not.
TEST(ReadAll, replyThatStalls_countsOnlyWhenItEndsWithinTheTimeout)
{
    {
        // An undisturbed exchange takes about 200 ms, from 800 to 1000 ms in the test above. With
        // the 1000 ms gap that is about 1200 ms and still fits into 1500 ms; with 1400 ms it is
        // about 1600 ms and does not.
        Connected d(R"({"kind":"stall","on":"readAll","nth":1,"afterByte":20,"delayMs":1000})");
        const ReadAllResult r = ReadAllExchange(*d.w.env, d.h, false);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.attempts, 1) << "42 bytes within 1500 ms despite the gap";
    }
    {
        // The tail then arrives during the next attempt, as on a real line.
        Connected d(R"({"kind":"stall","on":"readAll","nth":1,"afterByte":20,"delayMs":1400})");
        const ReadAllResult r = ReadAllExchange(*d.w.env, d.h, false);
        // The late tail can disturb the following attempt too, so the exact number is left open.
        EXPECT_GE(r.attempts, 2) << "the first attempt came short";
    }
    // Here the gap alone is longer than the 1500 ms, and the two bytes already received count as
    // no answer.
    Connected d(R"({"kind":"stall","on":"identify","afterByte":2,"delayMs":1600})");
    EXPECT_FALSE(IdentifyDevice(*d.w.env, d.h, false));
    EXPECT_EQ(d.w.log.lines, std::vector<std::string>{"NICHT verbunden(1) !"});
}

// A write the driver refuses sends nothing: that attempt gets no echo and no
// record, and the retry brings the record.
TEST(ReadAll, writeErrorOnTheFirstFrame_isAFailedAttemptThenTheRetryReads)
{
    // Call 1 is the frame of the first read-all, as power-up writes no data before it.
    SimWorld w(OneAdapter(R"(,"writeErrors":[{"call":1}])"));
    const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
    CommandModePowerUp(*w.env, h);
    const ReadAllResult r = ReadAllExchange(*w.env, h, false);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.attempts, 2);
    CloseLink(*w.env, h);
}

// Noise in the receive queue at connect time does not spoil the identify.
TEST(Identify, strayBytesBeforeTheConnect_arePurged)
{
    // The first three bytes equal the identify frame F0 FF EF. Left in the queue they would pass
    // for its echo and shift the real answer.
    SimWorld w(OneAdapter(R"(,"strayBytes":[{"atMs":0,"bytes":["0xF0","0xFF","0xEF","0x00"]}])"));
    const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
    const auto answer = ConnectDevice(*w.env, h, false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->hardwareId, 5001);
}

} // namespace
} // namespace vorlo
