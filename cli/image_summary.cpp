/*
 * Puts the outcome of loading a firmware image into words: a single reason when it failed, the
 * buffer ranges and block count when it worked. LoadFailureText goes from the plainest cause to
 * the most detailed: not opened, empty, then the loader's own lines with the reader's error.
 * OpenProblem opens the file a second time just to learn the system's reason.
 */
#include "cli/image_summary.h"

#include "common/file_path.h"
#include "common/translate.h"
#include "update/block_frame.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <ostream>

namespace vorlo::cli {

namespace {

// Why a file does not open, as the settings files say it.
std::string OpenProblem(const std::string& path)
{
    std::error_code ec;
    const auto p = PathFromUtf8(path);
    const auto st = std::filesystem::status(p, ec);
    // Asked before opening, because on Linux a folder can be opened for reading and would then
    // leave no error to report.
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
        return Format(Tr("%s ist keine Datei.").c_str(), ("\"" + path + "\"").c_str());
    errno = 0;
    std::FILE* f = OpenFile(p, "rb");
    // Copied before fclose, which may change errno. If the second attempt leaves no error, ENOENT
    // stands in for it below.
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
    // A missing path or a failed query also gives an empty text, so an empty result does not mean
    // that the file can be opened.
    if (ec || !std::filesystem::exists(st) || std::filesystem::is_regular_file(st)) return {};
    return Format(Tr("%s ist keine Datei.").c_str(), ("\"" + path + "\"").c_str());
}

std::string LoadFailureText(const std::string& path, const std::string& loaderLines, const LoadReport& report)
{
    // The loader's own line says only that it could not open; this says why, once.
    if (report.status == LoadStatus::CannotOpen) return OpenProblem(path);
    std::error_code ec;
    // On failure file_size returns the largest value and sets ec, so a file that cannot be
    // measured is not reported as empty.
    if (std::filesystem::file_size(PathFromUtf8(path), ec) == 0 && !ec)
        return Format(Tr("%s ist leer.").c_str(), ("\"" + path + "\"").c_str());
    std::string text = OneLine(loaderLines);
    if (!report.readerError.empty())
        text += " (" + Format(Tr("Zeile %d: %s").c_str(), report.line, report.readerError.c_str()) + ")";
    return text;
}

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
