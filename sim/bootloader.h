#pragma once

#include "sim/emission.h"
#include "sim/scenario.h"

#include <cstdint>
#include <map>
#include <vector>

// The device's bootloader: waits for the connect byte 0xB3 and answers B3 C4,
// then takes 67-byte blocks [index lo, index hi, 64 data, sum of 0..65],
// echoes each and answers 0x00 (stored) or 0xFF (sum wrong, not stored),
// and ends with the end frame FF FF, which it echoes.
namespace vorlo::sim {

constexpr std::size_t kBlockLength = 67;
constexpr std::size_t kBlockData = 64;
// The application area the blocks program: 232 blocks of 64 bytes.
constexpr std::size_t kFlashSize = 0x3A00;

class Bootloader {
public:
    explicit Bootloader(const BootloaderSetup& setup) : setup_(setup) {}
    Bootloader(const Bootloader&) = delete;
    Bootloader& operator=(const Bootloader&) = delete;

    struct Result {
        std::vector<Emission> out;
        bool finished = false; // the end frame came: the firmware restarts
    };

    Result Receive(std::uint8_t byte, double t, std::vector<std::uint8_t>& flash);
    // Power loss: back to waiting for the connect byte.
    void Reset();

    int BlocksStored() const { return blocksStored_; }

private:
    Result Block(double t, std::vector<std::uint8_t>& flash);

    const BootloaderSetup& setup_;
    bool connected_ = false;
    std::vector<std::uint8_t> pending_;
    double lastByteMs_ = 0.0;
    std::map<std::uint32_t, std::size_t> attempts_;
    int blocksStored_ = 0;
    bool silent_ = false;
};

} // namespace vorlo::sim
