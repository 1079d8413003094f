#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vorlo {

// One contiguous address range of a firmware image. While no data record has
// reached it, LowestWritten > HighestWritten (they start at Last and First).
struct ImageBuffer {
    std::uint32_t First = 0;
    std::uint32_t Last = 0;
    std::uint32_t LowestWritten = 0;
    std::uint32_t HighestWritten = 0;
    std::uint32_t AddressMask = 0;
    // The byte for address a sits at index a - First.
    std::vector<std::uint8_t> Bytes;
};

// 0, or -1 when the bytes cannot be had (or last < first); the buffer is then
// left without Bytes.
int CreateImageBuffer(std::uint32_t first, std::uint32_t last, std::uint32_t addressMask, std::uint8_t fill,
                      ImageBuffer& buffer);
// Frees the bytes and zeroes every field. Returns 0.
int DestroyImageBuffer(ImageBuffer& buffer);

// Buffer 0 is what the bootloader programs; buffer 1 is loaded but never sent
// (the bootloader's own area). The split lies where the bootloader begins.
constexpr std::uint32_t kImageSplit = 14848; // 0x3A00
constexpr std::uint32_t kImageEnd = 16384;   // 0x4000
constexpr std::uint8_t kImageFill = 0xFF;

using FirmwareImage = std::array<ImageBuffer, 2>;

// Both buffers as every load sets them up: 0x0000..0x39FF and 0x3A00..0x3FFF,
// full address mask, filled with 0xFF. 0, or -1 when a buffer cannot be had.
int CreateFirmwareImage(FirmwareImage& image);
void DestroyFirmwareImage(FirmwareImage& image);

} // namespace vorlo
