#pragma once

#include "update/image_buffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vorlo::station {

// The firmware a station flashes, read once at its start: the image and the
// SHA-256 are of the same bytes, and those bytes are what every unit gets,
// whatever happens to the file during the shift.
class PinnedFirmware {
public:
    // Empty, with problem set (translated, naming the file), when the file
    // cannot be read or is no HEX file.
    static std::shared_ptr<PinnedFirmware> Load(const std::string& path, std::string& problem);

    const std::string& Path() const { return path_; }
    const FirmwareImage& Image() const { return image_; }
    // Of the file's bytes, as the recipe pins them.
    const std::string& FileSha256() const { return fileSha256_; }
    // Of the 64 data bytes of every block a flash sends, in order, as the
    // command line's flash records them (flashedSha256, flashedBytes).
    const std::string& FlashedSha256() const { return flashedSha256_; }
    int FlashedBytes() const { return flashedBytes_; }
    int Blocks() const { return blocks_; }

    // True the first time the file on disk is found to differ from the
    // pinned bytes (changed, replaced, deleted), false ever after: the
    // operator is told once. A look at its size and time first; the file is
    // hashed again only when they moved. From any slot's thread.
    bool ChangedOnDiskFirstTime();

private:
    PinnedFirmware() = default;
    bool DiffersOnDisk() const;

    std::string path_;
    FirmwareImage image_;
    std::string fileSha256_;
    std::string flashedSha256_;
    int flashedBytes_ = 0;
    int blocks_ = 0;
    std::uintmax_t size_ = 0;
    long long mtime_ = 0;
    std::atomic<bool> said_{false};
};

} // namespace vorlo::station
