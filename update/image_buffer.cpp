/*
 * Sets up and releases the address ranges that a HEX load fills and the transfer reads; each
 * buffer carries its own bounds and the span written so far.
 */
#include "update/image_buffer.h"

#include <new>
#include <stdexcept>

namespace vorlo {

int CreateImageBuffer(std::uint32_t first, std::uint32_t last, std::uint32_t addressMask, std::uint8_t fill,
                      ImageBuffer& buffer)
{
    buffer = ImageBuffer{};
    buffer.First = first;
    buffer.Last = last;
    // The crossed pair marks an empty buffer; the first stored record pulls both ends to its own
    // addresses.
    buffer.LowestWritten = last;
    buffer.HighestWritten = first;
    buffer.AddressMask = addressMask;
    if (last < first) return -1;
    try {
        buffer.Bytes.assign(static_cast<std::size_t>(last - first) + 1, fill);
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::length_error&) {
        return -1;
    }
    return 0;
}

int DestroyImageBuffer(ImageBuffer& buffer)
{
    buffer.Bytes.clear();
    buffer.Bytes.shrink_to_fit();
    // After this the span reads 0..0, not empty, so a buffer must be created again before its
    // blocks are counted.
    buffer.First = buffer.Last = buffer.LowestWritten = buffer.HighestWritten = buffer.AddressMask = 0;
    return 0;
}

int CreateFirmwareImage(FirmwareImage& image)
{
    const int a = CreateImageBuffer(0, kImageSplit - 1, 0xFFFFFFFFu, kImageFill, image[0]);
    const int b = CreateImageBuffer(kImageSplit, kImageEnd - 1, 0xFFFFFFFFu, kImageFill, image[1]);
    return (a == 0 && b == 0) ? 0 : -1;
}

void DestroyFirmwareImage(FirmwareImage& image)
{
    for (ImageBuffer& b : image) DestroyImageBuffer(b);
}

} // namespace vorlo
