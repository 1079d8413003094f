// libFuzzer target for the Intel HEX reader. Besides "no crash, no sanitizer
// report" it checks what must hold for any input: the buffers keep their
// ranges and sizes, a written range lies inside its buffer, every byte
// outside the written ranges keeps its fill, and the reader returns 0 with
// no error text or -1 with exactly one.

#include "update/block_frame.h"
#include "update/intel_hex.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "hex_reader_fuzz: %s\n", what);
    std::abort();
}

std::FILE* Stream(const std::uint8_t* data, std::size_t size)
{
    if (size > 0) return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    return std::tmpfile();
}

void CheckBuffer(const vorlo::ImageBuffer& b, std::uint32_t first, std::uint32_t last, std::uint32_t mask)
{
    Check(b.First == first && b.Last == last && b.AddressMask == mask, "set-up fields changed");
    Check(b.Bytes.size() == static_cast<std::size_t>(last - first) + 1, "buffer size changed");
    const bool written = b.LowestWritten <= b.HighestWritten;
    if (written) {
        Check(b.LowestWritten >= first && b.HighestWritten <= last, "written range outside the buffer");
    } else {
        Check(b.LowestWritten == last && b.HighestWritten == first, "unwritten buffer moved its range");
    }
    for (std::size_t i = 0; i < b.Bytes.size(); ++i) {
        const std::uint32_t a = first + static_cast<std::uint32_t>(i);
        if (!written || a < b.LowestWritten || a > b.HighestWritten)
            Check(b.Bytes[i] == vorlo::kImageFill, "byte outside the written range changed");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vorlo;
    std::FILE* f = Stream(data, size);
    if (f == nullptr) return 0;

    // The two buffers of a firmware load, and after them a small one with a
    // narrow mask, so masked placement is exercised too.
    ImageBuffer buffers[3];
    Check(CreateImageBuffer(0, kImageSplit - 1, 0xFFFFFFFFu, kImageFill, buffers[0]) == 0, "create 0");
    Check(CreateImageBuffer(kImageSplit, kImageEnd - 1, 0xFFFFFFFFu, kImageFill, buffers[1]) == 0, "create 1");
    Check(CreateImageBuffer(0x10000, 0x100FF, 0x000100FFu, kImageFill, buffers[2]) == 0, "create 2");

    std::vector<std::string> errors;
    int line = 0;
    const int r = ReadIntelHex(f, 3, buffers, &errors, &line);
    std::fclose(f);

    Check(r == 0 || r == -1, "result other than 0 and -1");
    Check(errors.size() == (r == 0 ? 0u : 1u), "error texts do not match the result");
    if (r == -1) Check(line >= 1, "error without a line number");
    CheckBuffer(buffers[0], 0, kImageSplit - 1, 0xFFFFFFFFu);
    CheckBuffer(buffers[1], kImageSplit, kImageEnd - 1, 0xFFFFFFFFu);
    CheckBuffer(buffers[2], 0x10000, 0x100FF, 0x000100FFu);
    const int n = BlockCount(buffers[0]);
    Check(n >= 0 && n <= 232, "block count out of range");
    if (n > 0) (void)BuildBlockFrame(buffers[0], n - 1);
    for (ImageBuffer& b : buffers) DestroyImageBuffer(b);
    return 0;
}
