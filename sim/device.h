#pragma once

#include "sim/bootloader.h"
#include "sim/eeprom_layout.h"
#include "sim/emission.h"
#include "sim/measurements.h"
#include "sim/reply_faults.h"
#include "sim/scenario.h"

#include <cstdint>
#include <vector>

// The simulated device behind an adapter: supply and start mode from the
// CBUS lines, bytes in from the host line, emissions out to the return line.
namespace vorlo::sim {

enum class DeviceMode {
    Off,        // no supply: answers nothing
    Operating,  // doing its switching job: answers no frames
    Command,    // takes register frames
    Bootloader, // after the enter-update command, until the end frame
};

const char* ModeName(DeviceMode mode);

class SimDevice {
public:
    explicit SimDevice(const DeviceSetup& setup);
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // The supply comes on; the mode line decides how the firmware starts.
    void PowerOn(double t, bool modeLineHigh);
    // RAM state is lost; the EEPROM and the flash keep theirs.
    void PowerOff();

    std::vector<Emission> Receive(std::uint8_t byte, double t);

    // A hand on the button from t on, until ReleaseByHand: one more press in
    // the schedule, open-ended while held. For the demo's press-and-hold
    // button; scheduled presses keep working alongside.
    void PressByHand(double t);
    void ReleaseByHand(double t);
    bool PressedByHand() const { return handPress_ >= 0; }

    DeviceMode Mode() const { return mode_; }
    Eeprom& Memory() { return eeprom_; }
    const Eeprom& Memory() const { return eeprom_; }
    const std::vector<std::uint8_t>& Flash() const;
    const RequestCounter& Requests() const { return requests_; }
    int BlocksStored() const { return bootloader_.BlocksStored(); }
    // Its firmware was cut short by an interrupted transfer: it powers up in
    // its bootloader.
    bool FlashIncomplete() const { return flashIncomplete_; }
    const DeviceSetup& Setup() const { return setup_; }
    // What identify and read-all report now.
    std::uint8_t FirmwareVersion() const { return setup_.firmwareVersion; }
    // What it will report once it is next switched on.
    std::uint8_t FirmwareVersionAtNextStart() const
    {
        return newFirmware_ && setup_.firmwareVersionAfterFlash ? *setup_.firmwareVersionAfterFlash
                                                                : setup_.firmwareVersion;
    }

private:
    std::vector<Emission> CommandByte(std::uint8_t byte, double t);

    DeviceSetup setup_;
    Eeprom eeprom_;
    // Empty while erased: most devices of a day are never flashed, and a
    // station's every driver holds a device per fixture it surveyed.
    std::vector<std::uint8_t> flash_;
    Noise noise_;
    RequestCounter requests_;
    std::vector<int> faultHits_;
    Bootloader bootloader_;
    DeviceMode mode_ = DeviceMode::Off;
    double startedMs_ = 0.0;
    std::vector<std::uint8_t> frame_;
    double lastByteMs_ = 0.0;
    bool newFirmware_ = false; // a transfer reached its end frame
    bool flashIncomplete_ = false;
    // Index of the held press in setup_.presses, -1 when the hand is off.
    long handPress_ = -1;
};

} // namespace vorlo::sim
