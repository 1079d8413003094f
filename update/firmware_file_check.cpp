#include "update/firmware_file_check.h"

#include "common/file_path.h"
#include "common/translate.h"
#include "update/block_frame.h"
#include "update/hex_extent.h"
#include "update/image_buffer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vorlo {

namespace {

// Why a file does not open, as the settings files say it.
std::string OpenProblem(const std::string& path)
{
    std::error_code ec;
    const auto p = PathFromUtf8(path);
    const auto st = std::filesystem::status(p, ec);
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
        return Format(Tr("%s ist keine Datei.").c_str(), ("\"" + path + "\"").c_str());
    errno = 0;
    std::FILE* f = OpenFile(p, "rb");
    const int error = errno;
    if (f != nullptr) std::fclose(f);
    return Format(Tr("Die Datei %s konnte nicht geöffnet werden: %s").c_str(), ("\"" + path + "\"").c_str(),
                  std::error_code(error != 0 ? error : ENOENT, std::generic_category()).message().c_str());
}

std::string OneLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (auto& c : text)
        if (c == '\n') c = ' ';
    return text;
}

} // namespace

std::string NotAFile(const std::string& path)
{
    std::error_code ec;
    const auto st = std::filesystem::status(PathFromUtf8(path), ec);
    if (ec || !std::filesystem::exists(st) || std::filesystem::is_regular_file(st)) return {};
    return Format(Tr("%s ist keine Datei.").c_str(), ("\"" + path + "\"").c_str());
}

std::string LoadFailureText(const std::string& path, const std::string& loaderLines, const LoadReport& report)
{
    // The loader's own line says only that it could not open; this says why, once.
    if (report.status == LoadStatus::CannotOpen) return OpenProblem(path);
    std::error_code ec;
    if (std::filesystem::file_size(PathFromUtf8(path), ec) == 0 && !ec)
        return Format(Tr("%s ist leer.").c_str(), ("\"" + path + "\"").c_str());
    std::string text = OneLine(loaderLines);
    if (!report.readerError.empty())
        text += " (" + Format(Tr("Zeile %d: %s").c_str(), report.line, report.readerError.c_str()) + ")";
    return text;
}

FirmwareFileCheck CheckFirmwareFile(const std::string& path)
{
    FirmwareFileCheck check;
    if (std::string problem = NotAFile(path); !problem.empty()) {
        check.code = ErrorCode::IoError;
        check.message = std::move(problem);
        return check;
    }
    FirmwareImage image;
    MemoryLog loaderLog;
    const LoadReport report = LoadFirmwareImage(path, image, loaderLog);
    const int blocks = report.ok() ? BlockCount(image[0]) : 0;
    DestroyFirmwareImage(image);
    if (!report.ok()) {
        std::string lines;
        for (const auto& l : loaderLog.lines) {
            std::string t = l;
            while (!t.empty() && t.back() == '\n') t.pop_back();
            lines += t + "\n";
        }
        check.code = report.status == LoadStatus::CannotOpen ? ErrorCode::IoError : ErrorCode::BadFile;
        check.message = LoadFailureText(path, lines, report);
        return check;
    }
    if (blocks > 0) {
        check.ok = true;
        check.blocks = blocks;
        return check;
    }
    const HexExtent extent = MeasureHexFile(path);
    const std::string flashed = AddressRange(0, kImageSplit - 1);
    if (extent.bytes == 0)
        check.message = Format(Tr("%s: nichts zu flashen, die Datei enthält keine Daten (geflasht wird %s)").c_str(),
                               path.c_str(), flashed.c_str());
    else
        check.message =
            Format(Tr("%s: nichts zu flashen, die Daten liegen bei %s (geflasht wird nur %s)").c_str(), path.c_str(),
                   AddressRange(extent.lowest, extent.highest).c_str(), flashed.c_str());
    return check;
}

} // namespace vorlo
