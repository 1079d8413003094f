#pragma once

#include "update/firmware_load.h"
#include "update/image_buffer.h"

#include <iosfwd>
#include <string>

namespace vorlo::cli {

// The loader's failure for standard error: its log lines, then the reader's
// reason with the line it refused.
void PrintLoadFailure(std::ostream& err, const char* command, const std::string& loaderLines,
                      const LoadReport& report);

// The written ranges of both buffers and the block count, one line each.
void PrintImageSummary(std::ostream& out, const FirmwareImage& image);

} // namespace vorlo::cli
