/*
 * Cuts an image buffer into numbered, checksummed 64-byte blocks; addresses double as byte
 * indices, which holds only for a buffer that starts at address 0.
 */
#include "update/block_frame.h"

namespace vorlo {

int BlockCount(const ImageBuffer& buffer)
{
    if (buffer.LowestWritten > buffer.HighestWritten) return 0;
    // Highest address 63 gives one block, 64 gives two.
    return static_cast<int>(buffer.HighestWritten / kBlockDataBytes) + 1;
}

BlockFrame BuildBlockFrame(const ImageBuffer& buffer, int index)
{
    BlockFrame f{};
    f[0] = static_cast<std::uint8_t>(index & 0xFF);
    f[1] = static_cast<std::uint8_t>((index >> 8) & 0xFF);
    const std::size_t start = static_cast<std::size_t>(index) * kBlockDataBytes;
    for (int k = 0; k < kBlockDataBytes; ++k) {
        const std::size_t a = start + static_cast<std::size_t>(k);
        f[2 + static_cast<std::size_t>(k)] = a < buffer.Bytes.size() ? buffer.Bytes[a] : kImageFill;
    }
    unsigned sum = 0;
    for (int k = 0; k < kBlockFrameLength - 1; ++k) sum += f[static_cast<std::size_t>(k)];
    // Keeps the low eight bits: block 1 filled with 0xFF sums to 16321, so 0xC1 goes out.
    f[kBlockFrameLength - 1] = static_cast<std::uint8_t>(sum);
    return f;
}

} // namespace vorlo
