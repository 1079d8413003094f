#pragma once

#include "link/link_env.h"
#include "update/image_buffer.h"

#include <string>

namespace vorlo {

// How often one block goes out before its 0xFF answers end the transfer: a
// bootloader that can never program a block would otherwise keep the
// transfer going for ever.
constexpr int kMaxBlockAttempts = 10;

// The beeps of the transfer's end, by their MessageBeep types.
enum class BeepKind : unsigned { Exclamation = 0x30, Hand = 0x10 };

// What a front end shows of a transfer besides the log lines. Every call has
// an empty default, so a front end overrides what it shows.
class FlashView {
public:
    virtual ~FlashView() = default;
    // After the connect answer: the progress bar gets N as its maximum, shows
    // and turns red.
    virtual void TransferStarted(int /*blocks*/) {}
    // Before each attempt at a block (again for a repeated one): the bar's
    // position, one round of pending window messages, the label's blink.
    virtual void BlockAttempt(int /*index*/, int /*blocks*/) {}
    // All blocks answered and the end frame sent: the bar hides and turns
    // blue; on success the adapter list goes back to its normal colour.
    virtual void TransferEnded(bool /*success*/) {}
    virtual void Beep(BeepKind) {}
};

enum class FlashOutcome {
    Programmed, // every block answered 0x00 at its first attempt
    Failed,     // all blocks answered, one or more only after a 0xFF
    Error,      // ended early: connect answer, block answer or repeat bound
};

struct FlashResult {
    FlashOutcome outcome = FlashOutcome::Error;
    std::string error; // the error text of an early end (translated)
    int blocks = 0;    // N
    int attempts = 0;  // block frames sent
    int faulty = 0;    // 0xFF answers
    // The early end came from an answer that did not come or was none the
    // bootloader gives (a half-gone line), not from its own refusals.
    bool answerLost = false;
};

// How an update takes an echo that does not come. A front end that has just
// heard the device echo its frames may take a frame's echo stopping short
// as the device gone (a station's unit pulled mid-flash), rather than wait
// out the answer it will not get; by default only the answers count, as a
// bootloader that does not echo costs no more than a time-out.
struct EchoRule {
    bool lossEnds = false;
};

// Sends buffer 0 of image to the bootloader on an open link: connect byte,
// N blocks of 64 bytes with their answers, end frame. The outcome goes to the
// log (cleared before the final text), the view and a beep; the result is for
// callers that want to know.
// With echo.lossEnds, the connect byte's echo that does not come, or a
// block's echo that stops short, ends the transfer as an answer lost at once:
// without the rule the answer read after it would find nothing either.
FlashResult FlashFirmwareImage(LinkEnv& env, FtHandle link, const FirmwareImage& image, FlashView& view,
                               EchoRule echo = {});

} // namespace vorlo
