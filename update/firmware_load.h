#pragma once

#include "common/log_sink.h"
#include "update/image_buffer.h"

#include <cstdio>
#include <string>

namespace vorlo {

enum class LoadStatus {
    Loaded,
    CannotOpen,  // nothing was set up
    NotIntelHex, // the buffers hold what came before the bad record
    NoMemory,    // a buffer could not be had; the file was not read
};

struct LoadReport {
    LoadStatus status = LoadStatus::CannotOpen;
    std::string readerError; // the reader's text when it refused the file
    int line = 0;            // the line it refused
    bool ok() const { return status == LoadStatus::Loaded; }
};

// Opens the file, sets up both buffers of image, reads the records into them
// and logs a failure: "Fehler: kann Datei nicht öffnen" or "Fehler: Datei %s
// ist kein gueltges Hex-File\n". The caller releases the buffers
// (DestroyFirmwareImage) whatever the result.
LoadReport LoadFirmwareImage(const std::string& path, FirmwareImage& image, LogSink& log);

// The same on a file the caller opened (binary) and closes; path only names
// it in the messages.
LoadReport ReadFirmwareImage(std::FILE* file, const std::string& path, FirmwareImage& image, LogSink& log);

} // namespace vorlo
