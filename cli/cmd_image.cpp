#include "cli/cli_context.h"
#include "common/file_path.h"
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
    std::string bytes;
    for (const ImageBuffer& b : image) bytes.append(b.Bytes.begin(), b.Bytes.end());
    return WriteFileAtomically(path, bytes, error);
}

} // namespace

int RunImage(CliContext& ctx, const CommandArgs& args)
{
    const std::string& path = args.file;
    const std::string& outPath = args.outFile;
    const bool json = ctx.Json();

    FirmwareImage image;
    MemoryLog loaderLog;
    const LoadReport report = LoadFirmwareImage(path, image, loaderLog);
    // A file that could not be opened leaves the buffers as they are set up.
    if (image[0].Bytes.empty()) CreateFirmwareImage(image);

    std::string writeError;
    const bool wrote = report.ok() && !outPath.empty() && WriteImageFile(outPath, image, writeError);
    const bool writeFailed = report.ok() && !outPath.empty() && !wrote;

    if (json) {
        using Json = nlohmann::ordered_json;
        const bool refused = !report.readerError.empty();
        Json j;
        j["ok"] = report.ok() && !writeFailed;
        j["error"] = report.ok() ? Json(nullptr) : Json(Trimmed(Joined(loaderLog.lines)));
        j["reason"] = refused ? Json(report.readerError) : Json(nullptr);
        j["line"] = refused ? Json(report.line) : Json(nullptr);
        j["buffers"] = Json::array();
        for (const ImageBuffer& b : image)
            j["buffers"].push_back(
                {{"first", b.First}, {"last", b.Last}, {"lowest", b.LowestWritten}, {"highest", b.HighestWritten}});
        j["blocks"] = BlockCount(image[0]);
        ctx.SetResult(std::move(j));
    } else {
        PrintImageSummary(ctx.out(), image);
    }
    if (!report.ok()) PrintLoadFailure(ctx.err(), "image", Trimmed(Joined(loaderLog.lines)) + "\n", report);
    if (writeFailed)
        ctx.err() << "vorlo image: --out: "
                  << Format(Tr("kann \"%s\" nicht schreiben: %s").c_str(), outPath.c_str(), writeError.c_str())
                  << "\n";
    DestroyFirmwareImage(image);
    return (report.ok() && !writeFailed) ? kExitOk : kExitDeviceFailure;
}

} // namespace vorlo::cli
