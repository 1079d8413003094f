#include "update/bootloader_transfer.h"

#include "common/translate.h"
#include "link/link_channel.h"
#include "link/traced_ops.h"
#include "update/block_frame.h"

#include <cstdint>

namespace vorlo {

namespace {

constexpr std::uint8_t kConnectRequest = 0xB3;
constexpr std::uint8_t kConnectAnswer1 = 0xB3;
constexpr std::uint8_t kConnectAnswer2 = 0xC4;
// Buffer 0 gives at most 232 blocks, so no block frame starts with these two bytes as its index.
constexpr std::uint8_t kEndFrame[2] = {0xFF, 0xFF};

// r comes in by value with the counts gathered so far, so an error result still tells how many
// attempts were made.
FlashResult ErrorEnd(LogSink& log, FlashResult r, const std::string& text)
{
    // Nothing more goes out: the log keeps what happened and the bootloader
    // stays where it is, waiting for the next connect.
    log.Line(Format(Tr("Fehler: %s").c_str(), text.c_str()));
    r.outcome = FlashOutcome::Error;
    r.error = text;
    return r;
}

} // namespace

FlashResult FlashFirmwareImage(LinkEnv& env, FtHandle link, const FirmwareImage& image, FlashView& view, EchoRule rule)
{
    FlashResult r;
    const std::uint8_t connect = kConnectRequest;
    TracedWrite(env, Tr("Verbindungsaufbau"), link, &connect, 1);
    // The answer's first byte is the connect byte's echo.
    if (TracedExpectPair(env, Tr("Antwort"), link, kConnectAnswer1, kConnectAnswer2, rule.lossEnds) != 0) {
        r.answerLost = true;
        return ErrorEnd(env.log, r, Tr("Ungültige oder keine Antwort beim Verbindungsaufbau"));
    }

    const ImageBuffer& buffer = image[0];
    r.blocks = BlockCount(buffer);
    view.TransferStarted(r.blocks);
    bool allFirstTime = true;
    int attemptsOfBlock = 0;
    for (int i = 0; i < r.blocks;) {
        view.BlockAttempt(i, r.blocks);
        const BlockFrame frame = BuildBlockFrame(buffer, i);
        TracedWrite(env, Format(Tr("Block %d von %d").c_str(), i, r.blocks), link, frame.data(),
                    static_cast<std::uint32_t>(frame.size()));
        ++r.attempts;
        ++attemptsOfBlock;
        // The echo is not examined: a bootloader that does not echo costs a
        // time-out here, and its answer still decides.
        std::uint8_t echo[kBlockFrameLength];
        const int echoed = LinkRead(env, link, echo, kBlockFrameLength);
        if (rule.lossEnds && echoed < kBlockFrameLength) {
            r.answerLost = true;
            return ErrorEnd(env.log, r, Format(Tr("Kein Echo auf Block %d").c_str(), i));
        }
        std::uint8_t answer = 0;
        bool arrived = false;
        TracedExpectByte(env, Tr("Warte auf Blockprogrammierung:"), link, kBlockProgrammed, answer, &arrived);
        if (arrived && answer == kBlockProgrammed) {
            env.log.Line(Tr("Block ok"));
            ++i;
            attemptsOfBlock = 0;
        } else if (arrived && answer == kBlockFaulty) {
            allFirstTime = false;
            ++r.faulty;
            env.log.Line(Tr("Block fehlerhaft!"));
            if (attemptsOfBlock >= kMaxBlockAttempts)
                return ErrorEnd(env.log, r,
                                Format(Tr("Block %d nach %d Versuchen immer noch fehlerhaft").c_str(), i,
                                       attemptsOfBlock));
        } else {
            r.answerLost = true;
            return ErrorEnd(env.log, r, Tr("Unbekannte Blockantwort"));
        }
    }

    LinkWrite(env, link, kEndFrame, sizeof kEndFrame);
    std::uint8_t endEcho[sizeof kEndFrame];
    LinkRead(env, link, endEcho, sizeof endEcho);
    env.log.Clear();
    if (allFirstTime) {
        env.log.Line(Tr("Programmierung erfolgreich!\nBitte neu verbinden!"));
        r.outcome = FlashOutcome::Programmed;
    } else {
        env.log.Line(Tr("Programmierung fehlgeschlagen!"));
        r.outcome = FlashOutcome::Failed;
    }
    view.TransferEnded(allFirstTime);
    view.Beep(allFirstTime ? BeepKind::Exclamation : BeepKind::Hand);
    return r;
}

} // namespace vorlo
