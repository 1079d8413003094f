#include "sim/device.h"

#include "sim/device_firmware.h"

#include <array>

namespace vorlo::sim {

namespace {
// The host writes a frame in one go; bytes this far apart cannot belong to one
// frame, so the firmware drops the partial one and starts over. Without this a
// single lost byte would shift every later frame.
constexpr double kFrameGapMs = 50.0;
} // namespace

const char* ModeName(DeviceMode mode)
{
    switch (mode) {
    case DeviceMode::Off: return "off";
    case DeviceMode::Operating: return "operating";
    case DeviceMode::Command: return "command";
    case DeviceMode::Bootloader: return "bootloader";
    }
    return "?";
}

SimDevice::SimDevice(const DeviceSetup& setup)
    : setup_(setup), eeprom_(setup.eeprom), noise_(setup.live.seed),
      bootloader_(setup_.bootloader), flashIncomplete_(setup.flashIncomplete)
{
    if (setup.flash.size() == kFlashSize) flash_ = setup.flash;
}

void SimDevice::PowerOn(double t, bool modeLineHigh)
{
    if (newFirmware_ && setup_.firmwareVersionAfterFlash) setup_.firmwareVersion = *setup_.firmwareVersionAfterFlash;
    mode_ = modeLineHigh ? DeviceMode::Command : DeviceMode::Operating;
    // Half a firmware is not started: the bootloader waits for a transfer.
    if (flashIncomplete_) mode_ = DeviceMode::Bootloader;
    startedMs_ = t;
    frame_.clear();
    bootloader_.Reset();
}

void SimDevice::PowerOff()
{
    mode_ = DeviceMode::Off;
    frame_.clear();
    bootloader_.Reset();
}

const std::vector<std::uint8_t>& SimDevice::Flash() const
{
    static const std::vector<std::uint8_t> erased(kFlashSize, 0xFF);
    return flash_.empty() ? erased : flash_;
}

std::vector<Emission> SimDevice::Receive(std::uint8_t byte, double t)
{
    switch (mode_) {
    case DeviceMode::Command: return CommandByte(byte, t);
    case DeviceMode::Bootloader: {
        const int storedBefore = bootloader_.BlocksStored();
        if (flash_.empty()) flash_.assign(kFlashSize, 0xFF);
        auto r = bootloader_.Receive(byte, t, flash_);
        // From the first programmed block on, the old firmware is gone.
        if (bootloader_.BlocksStored() != storedBefore) flashIncomplete_ = true;
        if (r.finished) {
            flashIncomplete_ = false;
            eeprom_[ee::UpdateCount] = CountUp(eeprom_[ee::UpdateCount]);
            // Only a transfer that reached its end frame leaves a new firmware
            // behind; it reports itself from the next power-up on.
            newFirmware_ = true;
            // The new firmware starts as after a power-up with the mode line low.
            mode_ = DeviceMode::Operating;
            startedMs_ = t;
        }
        return std::move(r.out);
    }
    default: return {};
    }
}

std::vector<Emission> SimDevice::CommandByte(std::uint8_t byte, double t)
{
    if (!frame_.empty() && t - lastByteMs_ > kFrameGapMs) frame_.clear();
    lastByteMs_ = t;
    frame_.push_back(byte);
    if (frame_.size() < 3) return {};

    const std::array<std::uint8_t, 3> frame{frame_[0], frame_[1], frame_[2]};
    frame_.clear();
    FirmwareContext ctx{setup_, eeprom_, noise_, requests_, faultHits_, startedMs_};
    FrameResult r = HandleFrame(ctx, frame, t);
    if (r.enterBootloader) {
        mode_ = DeviceMode::Bootloader;
        bootloader_.Reset();
    }
    return std::move(r.out);
}

void SimDevice::PressByHand(double t)
{
    if (handPress_ >= 0) return;
    // Held until released; a finite length keeps the schedule arithmetic exact.
    setup_.presses.push_back(Interval{t, 1e12});
    handPress_ = static_cast<long>(setup_.presses.size()) - 1;
}

void SimDevice::ReleaseByHand(double t)
{
    if (handPress_ < 0) return;
    Interval& p = setup_.presses[static_cast<std::size_t>(handPress_)];
    p.durationMs = t > p.atMs ? t - p.atMs : 0.0;
    handPress_ = -1;
}

} // namespace vorlo::sim
