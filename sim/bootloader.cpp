#include "sim/bootloader.h"

#include "sim/status_record.h"

namespace vorlo::sim {

namespace {
constexpr std::uint8_t kConnect = 0xB3;
constexpr std::uint8_t kStored = 0x00;
constexpr std::uint8_t kFaulty = 0xFF;
// A block arrives back to back; a pause this long means the rest was lost
// and the next byte starts a new block.
constexpr double kBlockGapMs = 100.0;
} // namespace

void Bootloader::Reset()
{
    connected_ = false;
    silent_ = false;
    pending_.clear();
    attempts_.clear();
}

Bootloader::Result Bootloader::Receive(std::uint8_t byte, double t, std::vector<std::uint8_t>& flash)
{
    if (!connected_) {
        // Anything before the connect byte is line noise to the bootloader.
        if (byte != kConnect) return {};
        connected_ = true;
        return {{Emission{t, 0.0, setup_.connectAnswer, {}}}, false};
    }
    if (!pending_.empty() && t - lastByteMs_ > kBlockGapMs) pending_.clear();
    lastByteMs_ = t;
    pending_.push_back(byte);
    if (silent_) {
        // Hung: takes the bytes, sends nothing, not even for the end frame.
        if (pending_.size() >= kBlockLength) pending_.clear();
        return {};
    }

    // Index 0xFFFF lies far beyond the flash, so FF FF can only be the end frame.
    if (pending_.size() == 2 && pending_[0] == 0xFF && pending_[1] == 0xFF) {
        Result r{{Emission{t, 0.0, pending_, {}}}, true};
        pending_.clear();
        return r;
    }
    if (pending_.size() == kBlockLength) return Block(t, flash);
    return {};
}

Bootloader::Result Bootloader::Block(double t, std::vector<std::uint8_t>& flash)
{
    const std::uint32_t index = pending_[0] | (pending_[1] << 8);
    if (setup_.silentFromBlock && index == *setup_.silentFromBlock) {
        silent_ = true;
        pending_.clear();
        return {};
    }
    const std::size_t offset = static_cast<std::size_t>(index) * kBlockData;
    const bool fits = offset + kBlockData <= flash.size();
    const bool sumOk = Sum8(pending_.data(), kBlockLength - 1) == pending_[kBlockLength - 1];

    std::uint8_t answer = (fits && sumOk) ? kStored : kFaulty;
    const std::size_t attempt = attempts_[index]++;
    for (const auto& rule : setup_.blockAnswers)
        if (rule.block == index && attempt < rule.answers.size()) answer = rule.answers[attempt];

    if (answer == kStored && fits && sumOk) {
        for (std::size_t i = 0; i < kBlockData; ++i) flash[offset + i] = pending_[2 + i];
        ++blocksStored_;
    }
    // The answer follows the echo once the block is programmed.
    Result r;
    if (setup_.echoBlocks) r.out.push_back(Emission{t, 0.0, pending_, {}});
    Emission answerOut{t, setup_.programmingDelayMs, {answer}, {}};
    if (attempt == 0) answerOut.firstAnswerToBlock = index;
    r.out.push_back(std::move(answerOut));
    pending_.clear();
    return r;
}

} // namespace vorlo::sim
