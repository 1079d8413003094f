#pragma once

#include "common/error_code.h"
#include "update/firmware_load.h"

#include <string>

namespace vorlo {

// The loader's failure as one reason: its message, the file and why it could
// not be opened, or the line the reader refused and why.
std::string LoadFailureText(const std::string& path, const std::string& loaderLines, const LoadReport& report);

// "\"x\" ist keine Datei" for a folder or other non-file that exists, else "".
std::string NotAFile(const std::string& path);

// A HEX file as a flash would send it.
struct FirmwareFileCheck {
    bool ok = false;
    ErrorCode code = ErrorCode::BadFile; // io-error when it cannot be opened or read
    std::string message;                 // the reason, naming the file
    int blocks = 0;                      // what the bootloader gets, when ok
};

// Refused when the file cannot be loaded or holds nothing for the
// bootloader: it would get only its end frame and report success.
FirmwareFileCheck CheckFirmwareFile(const std::string& path);

} // namespace vorlo
