/*
 * Shows how far a block transfer has come: on a terminal as one line redrawn over itself,
 * elsewhere as one text line per attempt. TransferStarted has to come first, because it sets the
 * start time and block count that the later calls work with. barOpen_ remembers that the cursor
 * still stands on an unfinished line, so Finish can be called again without adding a second line
 * break.
 */
#include "cli/flash_progress.h"

#include "common/translate.h"

#include <cstdio>
#include <ostream>

namespace vorlo::cli {

namespace {

std::string Minutes(double ms)
{
    // Rounds to the nearest second: 89500 ms becomes 90 and prints as 1:30. Minutes run on past
    // 59, there is no hour field.
    const long s = static_cast<long>(ms / 1000.0 + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

int Percent(int done, int blocks)
{
    // A transfer without blocks counts as complete. Otherwise the division rounds down, so 199 of
    // 200 shows 99 and 100 is kept for the end.
    if (blocks <= 0) return 100;
    return done >= blocks ? 100 : done * 100 / blocks;
}

} // namespace

FlashProgress::FlashProgress(std::ostream& out, const Clock& clock, bool terminal, TransferLog* log)
    : out_(out), clock_(clock), terminal_(terminal), log_(log)
{
}

std::string FlashProgress::BarLine(int done, int blocks, double elapsedMs)
{
    constexpr int kWidth = 30;
    const int filled = blocks > 0 ? done * kWidth / blocks : kWidth;
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(kWidth - filled), '-') + "]";
    // Mean time per block so far, times the blocks left: 10 of 40 done in 5000 ms gives 500 * 30 =
    // 15000 ms, shown as 0:15. Before the first block is done there is no mean, hence the "-:--".
    const double leftMs = done > 0 ? elapsedMs / done * (blocks - done) : 0.0;
    const std::string left = done > 0 ? Minutes(leftMs > 0.0 ? leftMs : 0.0) : "-:--";
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %3d/%d %3d%%  %s  -%s", bar.c_str(), done, blocks, Percent(done, blocks),
                  Minutes(elapsedMs).c_str(), left.c_str());
    return buf;
}

void FlashProgress::TransferStarted(int blocks)
{
    startMs_ = clock_.NowMs();
    blocks_ = blocks;
    if (terminal_) {
        out_ << BarLine(0, blocks, 0.0) << std::flush;
        barOpen_ = true;
    }
}

void FlashProgress::BlockAttempt(int index, int blocks)
{
    if (log_) log_->MarkAttempt();
    ++attempts_[index];
    if (terminal_) {
        // Clear to the end of the line: the time texts can get shorter.
        out_ << "\r" << BarLine(index, blocks, clock_.NowMs() - startMs_) << "\x1b[K" << std::flush;
        barOpen_ = true;
        return;
    }
    out_ << Format(Tr("Block %d von %d").c_str(), index, blocks) << " (" << Percent(index, blocks) << "%)\n"
         << std::flush;
}

void FlashProgress::TransferEnded(bool success)
{
    // Only a transfer that went through reaches 100 %; a failed one keeps
    // the block it stopped at.
    if (!success) return Finish();
    if (!terminal_) {
        out_ << Format(Tr("Block %d von %d").c_str(), blocks_, blocks_) << " (100%)\n" << std::flush;
        return;
    }
    out_ << "\r" << BarLine(blocks_, blocks_, clock_.NowMs() - startMs_) << "\x1b[K";
    barOpen_ = true;
    Finish();
}

void FlashProgress::Finish()
{
    if (!barOpen_) return;
    out_ << "\n" << std::flush;
    barOpen_ = false;
}

} // namespace vorlo::cli
