#pragma once

#include "common/clock.h"
#include "common/log_sink.h"
#include "update/bootloader_transfer.h"

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace vorlo::cli {

// The transfer's progress on a terminal: one bar with block count, percent,
// elapsed time and time left, redrawn in place. Elsewhere (a pipe, a file,
// a log of a production line) one plain line per block attempt.
class TransferLog;

class FlashProgress final : public FlashView {
public:
    // log, when given, learns where each attempt's lines begin.
    FlashProgress(std::ostream& out, const Clock& clock, bool terminal, TransferLog* log = nullptr);
    void TransferStarted(int blocks) override;
    void BlockAttempt(int index, int blocks) override;
    void TransferEnded(bool success) override;
    // Ends a bar line that an error end left open.
    void Finish();

    static std::string BarLine(int done, int blocks, double elapsedMs);
    // How often each block was sent (block index -> attempts).
    const std::map<int, int>& AttemptsPerBlock() const { return attempts_; }

private:
    std::ostream& out_;
    const Clock& clock_;
    bool terminal_;
    TransferLog* log_;
    double startMs_ = 0.0;
    int blocks_ = 0;
    bool barOpen_ = false;
    std::map<int, int> attempts_;
};

// The log of the transfer, kept instead of printed while the bar runs; what
// stands in it after the transfer's own clear is its result.
class TransferLog final : public LogSink {
public:
    void Line(std::string_view text) override { lines.emplace_back(text); }
    void Clear() override
    {
        lines.clear();
        attemptStart = 0;
    }
    // Marks where the lines of the attempt in progress begin.
    void MarkAttempt() { attemptStart = lines.size(); }
    std::vector<std::string> lines;
    std::size_t attemptStart = 0;
};

} // namespace vorlo::cli
