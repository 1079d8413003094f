#include "update/firmware_load.h"

#include "common/file_path.h"
#include "common/translate.h"
#include "update/intel_hex.h"

#include <cstdio>
#include <vector>

namespace vorlo {

LoadReport LoadFirmwareImage(const std::string& path, FirmwareImage& image, LogSink& log)
{
    // Binary mode: the reader takes CR LF as one line break itself, the same
    // on every platform.
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) {
        log.Line(Tr("Fehler: kann Datei nicht öffnen"));
        return LoadReport{};
    }
    const LoadReport report = ReadFirmwareImage(file, path, image, log);
    std::fclose(file);
    return report;
}

LoadReport ReadFirmwareImage(std::FILE* file, const std::string& path, FirmwareImage& image, LogSink& log)
{
    LoadReport report;
    if (CreateFirmwareImage(image) != 0) {
        log.Line(Tr("Fehler: zu wenig Speicher für das Firmware-Abbild"));
        report.status = LoadStatus::NoMemory;
        return report;
    }
    std::vector<std::string> errors;
    const int r = ReadIntelHex(file, static_cast<int>(image.size()), image.data(), &errors, &report.line);
    if (r != 0) {
        log.Line(Format(Tr("Fehler: Datei %s ist kein gueltges Hex-File\n").c_str(), path.c_str()));
        report.status = LoadStatus::NotIntelHex;
        if (!errors.empty()) report.readerError = errors.front();
        return report;
    }
    report.status = LoadStatus::Loaded;
    return report;
}

} // namespace vorlo
