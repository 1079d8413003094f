#pragma once

#include "update/firmware_load.h"
#include "update/image_buffer.h"

#include <iosfwd>
#include <string>

namespace vorlo::cli {

// The loader's failure as one reason: its message, the file and why it could
// not be opened, or the line the reader refused and why.
std::string LoadFailureText(const std::string& path, const std::string& loaderLines, const LoadReport& report);

// "\"x\" ist keine Datei" for a folder or other non-file that exists, else "".
std::string NotAFile(const std::string& path);

// The written ranges of both buffers and the block count, one line each.
void PrintImageSummary(std::ostream& out, const FirmwareImage& image);

} // namespace vorlo::cli
