#pragma once

#include "update/image_buffer.h"

#include <array>
#include <cstdint>

namespace vorlo {

constexpr int kBlockDataBytes = 64;
constexpr int kBlockFrameLength = 67;
// The bootloader's answer to a block: taken, or to be sent again.
constexpr std::uint8_t kBlockProgrammed = 0x00;
constexpr std::uint8_t kBlockFaulty = 0xFF;

// [index low, index high, 64 image bytes, 8-bit sum of bytes 0..65]. The sum
// is a plain sum, not the two's complement of the HEX records.
using BlockFrame = std::array<std::uint8_t, kBlockFrameLength>;

// Blocks to send for buffer 0: none while no record reached it, otherwise up
// to and including the block that holds the highest address loaded.
int BlockCount(const ImageBuffer& buffer);

// Block index of the buffer; addresses the buffer lacks go out as 0xFF.
BlockFrame BuildBlockFrame(const ImageBuffer& buffer, int index);

} // namespace vorlo
