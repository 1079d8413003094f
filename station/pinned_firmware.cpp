/*
 * Reads a firmware file once, keeps its image and two digests, and later tells whether the file on
 * disk still has the same bytes. Load returns a completely filled object or null with a reason;
 * afterwards only the atomic flag said_ changes, so several threads can share the object. The
 * later check goes from size and time to a full hash, the cheap test first.
 */
#include "station/pinned_firmware.h"

#include "common/file_path.h"
#include "common/log_sink.h"
#include "common/translate.h"
#include "common/sha256.h"
#include "update/block_frame.h"
#include "update/firmware_load.h"

#include <cstdio>
#include <filesystem>

namespace vorlo::station {

namespace {

// Hashes from the current position to the end and leaves the file there, so the caller must
// rewind. fread returns 0 for end and error alike, and only ferror tells them apart.
std::string StreamSha256(std::FILE* file, bool& readable)
{
    Sha256 hash;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) hash.Update(buffer, n);
    readable = std::ferror(file) == 0;
    return hash.HexDigest();
}

bool Stamp(const std::string& path, std::uintmax_t& size, long long& mtime)
{
    std::error_code ec;
    const auto p = PathFromUtf8(path);
    size = std::filesystem::file_size(p, ec);
    if (ec) return false;
    const auto t = std::filesystem::last_write_time(p, ec);
    if (ec) return false;
    mtime = static_cast<long long>(t.time_since_epoch().count());
    return true;
}

} // namespace

std::shared_ptr<PinnedFirmware> PinnedFirmware::Load(const std::string& path, std::string& problem)
{
    std::shared_ptr<PinnedFirmware> pinned(new PinnedFirmware);
    pinned->path_ = path;
    // One open file for the hash and the image: a file replaced meanwhile
    // cannot give the one and not the other.
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) {
        problem = Format(Tr("kann %s nicht lesen").c_str(), path.c_str());
        return nullptr;
    }
    // Taken before the hashing: a later write changes size or time and so leads DiffersOnDisk to
    // hash again.
    Stamp(path, pinned->size_, pinned->mtime_);
    bool readable = true;
    pinned->fileSha256_ = StreamSha256(file, readable);
    // rewind also clears the error indicator, which is why readable is settled first.
    std::rewind(file);
    MemoryLog loaderLog;
    const LoadReport report = readable ? ReadFirmwareImage(file, path, pinned->image_, loaderLog) : LoadReport{};
    std::fclose(file);
    if (!readable) {
        problem = Format(Tr("kann %s nicht lesen").c_str(), path.c_str());
        return nullptr;
    }
    if (!report.ok()) {
        problem = Format(Tr("%s ließ sich nicht laden").c_str(), path.c_str());
        return nullptr;
    }
    pinned->blocks_ = BlockCount(pinned->image_[0]);
    Sha256 flashed;
    for (int i = 0; i < pinned->blocks_; ++i) {
        const BlockFrame frame = BuildBlockFrame(pinned->image_[0], i);
        // Skips the two bytes ahead of the data in each frame; 100 blocks of 64 bytes make 6400
        // flashed bytes.
        flashed.Update(frame.data() + 2, kBlockDataBytes);
    }
    pinned->flashedSha256_ = flashed.HexDigest();
    pinned->flashedBytes_ = pinned->blocks_ * kBlockDataBytes;
    return pinned;
}

bool PinnedFirmware::DiffersOnDisk() const
{
    std::uintmax_t size = 0;
    long long mtime = 0;
    if (!Stamp(path_, size, mtime)) return true;
    if (size == size_ && mtime == mtime_) return false;
    std::FILE* file = OpenFile(path_, "rb");
    if (file == nullptr) return true;
    bool readable = true;
    const std::string now = StreamSha256(file, readable);
    std::fclose(file);
    // A file copied again with the same bytes has a new time but the same hash, and so does not
    // count as different.
    return !readable || now != fileSha256_;
}

bool PinnedFirmware::ChangedOnDiskFirstTime()
{
    if (said_.load() || !DiffersOnDisk()) return false;
    bool expected = false;
    // Of several threads that find the change at once, the exchange lets one have true.
    return said_.compare_exchange_strong(expected, true);
}

} // namespace vorlo::station
