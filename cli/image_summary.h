#pragma once

#include "update/firmware_file_check.h"

#include "update/firmware_load.h"
#include "update/image_buffer.h"

#include <iosfwd>
#include <string>

namespace vorlo::cli {

// The written ranges of both buffers and the block count, one line each.
void PrintImageSummary(std::ostream& out, const FirmwareImage& image);

} // namespace vorlo::cli
