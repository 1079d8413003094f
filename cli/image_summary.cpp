#include "cli/image_summary.h"

#include "common/translate.h"
#include "update/block_frame.h"

#include <ostream>

namespace vorlo::cli {

void PrintImageSummary(std::ostream& out, const FirmwareImage& image)
{
    for (std::size_t i = 0; i < image.size(); ++i) {
        const ImageBuffer& b = image[i];
        out << Format(Tr("Puffer %d: 0x%04X-0x%04X").c_str(), static_cast<int>(i), b.First, b.Last) << ", ";
        // Lowest above highest means that nothing was written to this buffer.
        if (b.LowestWritten <= b.HighestWritten)
            out << Format(Tr("beschrieben 0x%04X-0x%04X").c_str(), b.LowestWritten, b.HighestWritten);
        else
            out << Tr("leer");
        out << "\n";
    }
    // Blocks are counted from buffer 0 alone, although the ranges above cover every buffer.
    out << Format(Tr("Blöcke: %d").c_str(), BlockCount(image[0])) << "\n";
}

} // namespace vorlo::cli
