#include "cli/cli_context.h"
#include "common/file_path.h"
#include "common/output_file.h"
#include "update/hex_extent.h"
#include "update/hex_trailer.h"
#include "cli/image_summary.h"
#include "common/log_sink.h"
#include "common/translate.h"
#include "update/block_frame.h"
#include "update/firmware_load.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace vorlo::cli {

namespace {

// Ends every line with a newline, including the last; Trimmed removes the trailing ones before the
// text goes into a failure message.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Through a temporary file and a rename, so a failed write leaves no half
// image behind.
bool WriteImageFile(const std::string& path, const FirmwareImage& image, std::string& error)
{
    // The buffers are joined in array order with nothing between them, so the file holds no
    // addresses or gaps of its own.
    std::string bytes;
    for (const ImageBuffer& b : image) bytes.append(b.Bytes.begin(), b.Bytes.end());
    return WriteWholeFile(path, bytes, error);
}

} // namespace

int RunImage(CliContext& ctx, const CommandArgs& args)
{
    const std::string& path = args.file;
    const std::string& outPath = args.outFile;
    const bool json = ctx.Json();

    if (const std::string problem = NotAFile(path); !problem.empty()) return ctx.Fail(ErrorCode::IoError, problem);
    FirmwareImage image;
    MemoryLog loaderLog;
    const LoadReport report = LoadFirmwareImage(path, image, loaderLog);
    // A file that could not be opened leaves the buffers as they are set up.
    if (image[0].Bytes.empty()) CreateFirmwareImage(image);
    const int blocks = BlockCount(image[0]);
    const HexExtent extent = report.ok() ? MeasureHexFile(path) : HexExtent{};
    const HexTrailer trailer = report.ok() ? FindHexTrailer(path) : HexTrailer{};

    std::string writeError;
    const bool wrote = report.ok() && blocks > 0 && !outPath.empty() && WriteImageFile(outPath, image, writeError);
    const bool writeFailed = report.ok() && blocks > 0 && !outPath.empty() && !wrote;

    if (json) {
        using Json = nlohmann::ordered_json;
        const bool refused = !report.readerError.empty();
        Json j;
        j["reason"] = refused ? Json(report.readerError) : Json(nullptr);
        j["line"] = refused ? Json(report.line) : Json(nullptr);
        j["buffers"] = Json::array();
        for (const ImageBuffer& b : image)
            j["buffers"].push_back(
                {{"first", b.First}, {"last", b.Last}, {"lowest", b.LowestWritten}, {"highest", b.HighestWritten}});
        j["blocks"] = blocks;
        j["outsideBytes"] = extent.Outside();
        j["unreadLines"] = trailer.unreadLines;
        j["endLine"] = trailer.Any() ? Json(trailer.endLine) : Json(nullptr);
        ctx.SetResult(std::move(j));
    } else if (report.ok()) {
        // Ranges of a file that did not load would describe a half image.
        PrintImageSummary(ctx.out(), image);
    }
    DestroyFirmwareImage(image);
    if (!report.ok())
        return ctx.Fail(report.status == LoadStatus::CannotOpen ? ErrorCode::IoError : ErrorCode::BadFile,
                        LoadFailureText(path, Trimmed(Joined(loaderLog.lines)), report));
    const std::string flashed = AddressRange(0, kImageSplit - 1);
    if (trailer.Any())
        ctx.err() << "vorlo image: " << Format(Tr("Warnung: %s").c_str(), HexTrailerText(path, trailer).c_str())
                  << "\n";
    if (extent.Outside() > 0)
        ctx.err() << "vorlo image: "
                  << Format(Tr("Warnung: %llu Bytes der Datei liegen außerhalb von %s und werden nicht geflasht (%s)")
                                .c_str(),
                            static_cast<unsigned long long>(extent.Outside()), flashed.c_str(),
                            AddressRange(extent.outsideLowest, extent.outsideHighest).c_str())
                  << "\n";
    if (blocks == 0)
        return ctx.Fail(ErrorCode::BadFile,
                        extent.bytes == 0
                            ? Format(Tr("%s: nichts zu flashen, die Datei enthält keine Daten (geflasht wird %s)").c_str(),
                                     path.c_str(), flashed.c_str())
                            : Format(Tr("%s: nichts zu flashen, die Daten liegen bei %s (geflasht wird nur %s)").c_str(),
                                     path.c_str(), AddressRange(extent.lowest, extent.highest).c_str(),
                                     flashed.c_str()));
    if (writeFailed)
        return ctx.Fail(ErrorCode::IoError,
                        "--out: " + Format(Tr("kann \"%s\" nicht schreiben: %s").c_str(), outPath.c_str(),
                                           writeError.c_str()));
    return kExitOk;
}

} // namespace vorlo::cli
