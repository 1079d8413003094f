#include "tests/update/transfer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorlo::test {
namespace {

using Lines = std::vector<std::string>;
const std::string kSuccess = "Programmierung erfolgreich!\nBitte neu verbinden!";
const std::string kFailed = "Programmierung fehlgeschlagen!";

// Wire events of one block attempt answered with answer ("00", "FF", ...).
Lines BlockWire(int i, const std::string& answer)
{
    // Describes a complete attempt only. An attempt that runs into a time-out has extra "timeout"
    // entries and must be written out by hand.
    return {"tx block " + std::to_string(i), "rx echo " + std::to_string(i), "rx " + answer};
}

Lines Cat(std::initializer_list<Lines> parts)
{
    Lines out;
    // The elements of an initializer_list are const, so the lines are copied, not moved.
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The two received bytes are read one at a time and both must match. With C5 in place of C4, or
// with no second byte, no block is sent.
const Lines kConnect = {"tx B3", "rx B3", "rx C4"};
const Lines kEndWire = {"tx FF FF", "rx FF FF"};

TEST(Transfer, goodImage_everyBlockOnceThenEndFrame)
{
    Bootloading b;
    RecordingView view;
    // Data only at 0x0100..0x010F: four blocks of 0xFF, then the data.
    const FirmwareImage image = ImageOf(Data(0x0100, 16, 0x30) + "\n" + kEnd);
    // The link is opened while the arguments are evaluated, so "open" leads the trace. No "close"
    // follows the end frame, because the transfer leaves the link to its caller.
    const FlashResult r = FlashFirmwareImage(*b.w.env, OpenLink(*b.w.env, kPort, kLinkBaud), image, view);

    EXPECT_EQ(r.outcome, FlashOutcome::Programmed);
    // The highest address is 0x010F = 271, and 271 / 64 + 1 = 5.
    EXPECT_EQ(r.blocks, 5);
    EXPECT_EQ(b.Wire(), Cat({{"open"}, kConnect, BlockWire(0, "00"), BlockWire(1, "00"), BlockWire(2, "00"),
                             BlockWire(3, "00"), BlockWire(4, "00"), kEndWire}));
    EXPECT_EQ(b.w.log.lines, Lines{kSuccess}) << "the log is cleared before the result";
    EXPECT_EQ(view.started, std::vector<int>{5});
    EXPECT_EQ(view.attempts, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(view.ended, std::vector<bool>{true});
    EXPECT_EQ(view.beeps, std::vector<BeepKind>{BeepKind::Exclamation});
    EXPECT_EQ(b.Device().Flash()[0x0100], 0x30);
    EXPECT_EQ(b.Device().Flash()[0x010F], 0x3F);
    EXPECT_EQ(b.Device().Memory()[0xFF], 1) << "an erased update count counts from 0";
    EXPECT_EQ(b.Device().Mode(), sim::DeviceMode::Operating);
}

TEST(Transfer, logLinesOfEachStepBeforeTheClear)
{
    // With the log not cleared (error end at block 1), every step's label shows.
    Bootloading b(R"("bootloader": {"blockAnswers": [{"block": 0, "answers": [255]}, {"block": 1, "answers": [66]}]})");
    RecordingView view;
    const FirmwareImage image = ImageOf(Data(0x0040, 1) + "\n" + kEnd);
    FlashFirmwareImage(*b.w.env, OpenLink(*b.w.env, kPort, kLinkBaud), image, view);
    EXPECT_EQ(b.w.log.lines, (Lines{"Verbindungsaufbau", "Antwort", "Block 0 von 2", "Warte auf Blockprogrammierung:",
                                    "Block fehlerhaft!", "Block 0 von 2", "Warte auf Blockprogrammierung:", "Block ok",
                                    "Block 1 von 2", "Warte auf Blockprogrammierung:",
                                    "Fehler: Unbekannte Blockantwort"}));
    // Block 0 appears twice because its first answer is 255 (FF) and it is sent again. Block 1
    // then gets 66 (0x42), which is not repeated.
    EXPECT_EQ(view.attempts, (std::vector<int>{0, 0, 1}));
    // An Error end calls neither TransferEnded nor Beep, so a view cannot count on TransferEnded
    // to learn that the transfer is over.
    EXPECT_TRUE(view.ended.empty());
    EXPECT_TRUE(view.beeps.empty());
}

// For an Error outcome only the last entry of log is compared, so a case may list just that line,
// but log must not be empty. An empty wire leaves the trace unchecked.
struct OutcomeCase {
    const char* name;
    const char* device;  // extra device keys
    const char* adapter; // extra adapter keys
    std::string hex;
    FlashOutcome outcome;
    Lines log;     // the whole log after the transfer
    Lines wire;    // the whole trace after the open
    int attempts;  // block frames sent
};

// One byte at 0x0040 lies in block 1, so blocks 0 and 1 are sent.
const std::string kTwoBlocks = Data(0x0040, 1) + "\n" + kEnd;
// A byte at 0x0080 adds block 2. Cases that fail at block 1 use this image, so that a transfer
// running on would show in the trace.
const std::string kThreeBlocks = Data(0x0080, 1) + "\n" + kEnd;

Lines TenFaulty(int block)
{
    Lines l;
    // Ten is the limit for one block. The device script holds twelve FF answers, so it is the
    // limit that ends the attempts and not the end of the script.
    for (int k = 0; k < 10; ++k) {
        const Lines one = BlockWire(block, "FF");
        l.insert(l.end(), one.begin(), one.end());
    }
    return l;
}

class TransferOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(TransferOutcomes, endAsTheBootloaderAnswers)
{
    const OutcomeCase& c = GetParam();
    Bootloading b(c.device, c.adapter);
    RecordingView view;
    const FirmwareImage image = ImageOf(c.hex);
    const FtHandle link = OpenLink(*b.w.env, kPort, kLinkBaud);
    // Taken after the link is open, so the time limit below covers the transfer alone.
    const double start = b.w.clock.NowMs();
    const FlashResult r = FlashFirmwareImage(*b.w.env, link, image, view);
    // The limit grows with the attempts made: each adds 3000 + 150 * 4.17 = 3625.5 ms, on top of
    // 3000 ms and one spare share. Without attempts it is 6625.5 ms.
    const double took = b.w.clock.NowMs() - start;

    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.attempts, c.attempts);
    if (c.outcome == FlashOutcome::Error) {
        // The log is kept; its last line says why.
        ASSERT_FALSE(b.w.log.lines.empty());
        EXPECT_EQ(b.w.log.lines.back(), c.log.back());
        EXPECT_TRUE(view.ended.empty());
        EXPECT_TRUE(view.beeps.empty());
    } else {
        EXPECT_EQ(b.w.log.lines, c.log);
        // Failed still reaches the normal end and beeps, with Hand in place of Exclamation.
        EXPECT_EQ(view.beeps, std::vector<BeepKind>{c.outcome == FlashOutcome::Programmed ? BeepKind::Exclamation
                                                                                          : BeepKind::Hand});
    }
    if (!c.wire.empty()) {
        EXPECT_EQ(b.Wire(), Cat({{"open"}, c.wire}));
    }
    // Every read waits at most its time-out: no attempt costs more than two.
    EXPECT_LE(took, 2 * 1500.0 + (r.attempts + 1) * (2 * 1500.0 + 150 * 4.17));
}

// One faulty answer is enough for Failed, even when the repeat is answered with 00 and the end
// frame goes out. The attempts count includes the one that ends the transfer: block 0 once and
// block 1 ten times make 11. An image with data in buffer 1 only has no blocks, yet connects,
// sends the end frame and counts as Programmed.
INSTANTIATE_TEST_SUITE_P(
    Update, TransferOutcomes,
    ::testing::Values(
        OutcomeCase{"faultyThenProgrammed_failsAtTheEnd",
                    R"("bootloader": {"blockAnswers": [{"block": 1, "answers": [255]}]})", "", kTwoBlocks,
                    FlashOutcome::Failed, {kFailed},
                    Cat({kConnect, BlockWire(0, "00"), BlockWire(1, "FF"), BlockWire(1, "00"), kEndWire}), 3},
        OutcomeCase{"faultyForEver_endsAfterTenAttempts",
                    R"("bootloader": {"blockAnswers": [{"block": 1,
                        "answers": [255,255,255,255,255,255,255,255,255,255,255,255]}]})",
                    "", kThreeBlocks, FlashOutcome::Error,
                    {"Fehler: Block 1 nach 10 Versuchen immer noch fehlerhaft"},
                    Cat({kConnect, BlockWire(0, "00"), TenFaulty(1)}), 11},
        OutcomeCase{"unexpectedAnswer_errorEndWithoutEndFrame",
                    R"("bootloader": {"blockAnswers": [{"block": 1, "answers": ["0x42"]}]})", "", kThreeBlocks,
                    FlashOutcome::Error, {"Fehler: Unbekannte Blockantwort"},
                    Cat({kConnect, BlockWire(0, "00"), BlockWire(1, "42")}), 2},
        OutcomeCase{"bootloaderFallsSilent_errorEndAfterTheTimeOuts", R"("bootloader": {"silentFromBlock": 1})", "",
                    kThreeBlocks, FlashOutcome::Error, {"Fehler: Unbekannte Blockantwort"},
                    Cat({kConnect, BlockWire(0, "00"), {"tx block 1", "rx", "timeout 1500", "rx", "timeout 1500"}}), 2},
        OutcomeCase{"wrongConnectAnswer_nothingMoreSent", R"("bootloader": {"connectAnswer": ["0xB3", "0xC5"]})", "",
                    kTwoBlocks, FlashOutcome::Error,
                    {"Verbindungsaufbau", "Antwort", "Fehler: Ungültige oder keine Antwort beim Verbindungsaufbau"},
                    {"tx B3", "rx B3", "rx C5"}, 0},
        OutcomeCase{"oneByteConnectAnswer_nothingMoreSent", R"("bootloader": {"connectAnswer": ["0xB3"]})", "",
                    kTwoBlocks, FlashOutcome::Error,
                    {"Fehler: Ungültige oder keine Antwort beim Verbindungsaufbau"},
                    {"tx B3", "rx B3", "rx", "timeout 1500"}, 0},
        OutcomeCase{"nothingForBufferZero_connectThenEndFrame", "", "", Data(0x3A00, 16) + "\n" + kEnd,
                    FlashOutcome::Programmed, {kSuccess}, Cat({kConnect, kEndWire}), 0},
        // The echo read is not examined, so it takes the answer of a
        // bootloader that does not echo, and the answer read finds nothing.
        OutcomeCase{"blocksWithoutEcho_answerTakenByTheEchoRead", R"("bootloader": {"echoBlocks": false})", "",
                    kTwoBlocks, FlashOutcome::Error, {"Fehler: Unbekannte Blockantwort"},
                    Cat({kConnect, {"tx block 0", "rx 00", "timeout 1500", "rx", "timeout 1500"}}), 1},
        // A break on the line where block 1's answer comes: it reads 0x00,
        // "programmed", but came damaged, so it is no answer.
        OutcomeCase{"breakInsteadOfAnAnswer_noAnswer", "", R"(,"lineErrors": [{"kind": "break", "block": 1}])",
                    kThreeBlocks, FlashOutcome::Error, {"Fehler: Unbekannte Blockantwort"},
                    Cat({kConnect, BlockWire(0, "00"), {"tx block 1", "rx echo 1", "rx", "timeout 1500"}}), 2},
        // A framing error in block 0's echo: the echo read takes nothing
        // more, so the answer behind it is gone with it.
        OutcomeCase{"framingErrorInAnEcho_noAnswer", "", R"(,"lineErrors": [{"kind": "framing", "byte": 10}])",
                    kThreeBlocks, FlashOutcome::Error, {"Fehler: Unbekannte Blockantwort"}, {}, 1},
        // The adapter is pulled during the third block's echo.
        OutcomeCase{"adapterUnplugged_errorEnd", "", R"(,"unplugAtMs": 2500)", kThreeBlocks, FlashOutcome::Error,
                    {"Fehler: Unbekannte Blockantwort"}, {}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A station, which has just heard its unit echo, takes an echo that does not
// come as the unit gone: the same end, one time-out sooner, and nothing else
// on the wire.
TEST(Transfer, withTheEchoRule_anEchoThatDoesNotComeEndsTheTransferAtOnce)
{
    const struct {
        const char* name;
        const char* device;
        Lines wire;
        int attempts;
    } cases[] = {
        {"silentFromBlock1", R"("bootloader": {"silentFromBlock": 1})",
         Cat({kConnect, BlockWire(0, "00"), {"tx block 1", "rx", "timeout 1500"}}), 2},
        {"noConnectAnswer", R"("bootloader": {"connectAnswer": []})", {"tx B3", "rx", "timeout 1500"}, 0},
    };
    for (const auto& c : cases) {
        Bootloading b(c.device);
        RecordingView view;
        const FtHandle link = OpenLink(*b.w.env, kPort, kLinkBaud);
        const FlashResult r = FlashFirmwareImage(*b.w.env, link, ImageOf(kThreeBlocks), view, EchoRule{true});
        EXPECT_EQ(r.outcome, FlashOutcome::Error) << c.name;
        EXPECT_TRUE(r.answerLost) << c.name;
        EXPECT_EQ(r.attempts, c.attempts) << c.name;
        EXPECT_EQ(b.Wire(), Cat({{"open"}, c.wire})) << c.name;
    }
    // A bootloader that echoes whole goes on as without the rule.
    Bootloading b;
    RecordingView view;
    const FtHandle link = OpenLink(*b.w.env, kPort, kLinkBaud);
    const FlashResult r = FlashFirmwareImage(*b.w.env, link, ImageOf(kThreeBlocks), view, EchoRule{true});
    EXPECT_EQ(r.outcome, FlashOutcome::Programmed);
    EXPECT_EQ(b.Wire(), Cat({{"open"}, kConnect, BlockWire(0, "00"), BlockWire(1, "00"), BlockWire(2, "00"), kEndWire}));
}

TEST(Transfer, fullImage_232BlocksFromZeroTo231)
{
    Bootloading b;
    RecordingView view;
    std::string hex;
    // Each record starts with its own number modulo 256, so neighbouring blocks differ and blocks
    // stored in swapped places would show in the comparison at the end.
    for (std::uint32_t a = 0; a < 0x3A00; a += 32)
        hex += Data(static_cast<std::uint16_t>(a), 32, static_cast<std::uint8_t>(a / 32)) + "\n";
    // The text already ends with a line break, so the end record follows directly.
    const FirmwareImage image = ImageOf(hex + kEnd);
    const FlashResult r = FlashFirmwareImage(*b.w.env, OpenLink(*b.w.env, kPort, kLinkBaud), image, view);
    EXPECT_EQ(r.outcome, FlashOutcome::Programmed);
    // 0x3A00 bytes in blocks of 64 make 232, and each block is sent once.
    EXPECT_EQ(view.attempts.size(), 232u);
    EXPECT_EQ(view.attempts.back(), 231);
    EXPECT_EQ(b.Device().BlocksStored(), 232);
    // Compares all 14848 bytes. The device's flash must be at least that long, as this form of
    // equal does not check the second range's end.
    EXPECT_TRUE(std::equal(image[0].Bytes.begin(), image[0].Bytes.end(), b.Device().Flash().begin()));
}

} // namespace
} // namespace vorlo::test
