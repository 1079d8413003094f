#pragma once

#include "common/clock.h"
#include "link/ftdi_driver.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "sim/sim_adapter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vorlo::sim {

// The simulator behind the driver interface. Production code only sees
// FtdiDriver; tests may hold a SimDriver to look behind it (device EEPROM,
// mode, request counts, flash).
//
// Unplugging: from the scenario's unplug time on the adapter is gone from the
// device list and every call on a handle of it returns IO_ERROR (a Close
// still releases the handle). A read waiting across that moment returns
// IO_ERROR at it, with the bytes that had arrived before handed over. Plugged
// back in, the adapter is listed and opens again; the old handles stay dead.
class SimDriver final : public FtdiDriver {
public:
    // Drivers of one scenario share it, read-only: a station's slots each
    // hold a driver, and a day's scenario is large.
    SimDriver(std::shared_ptr<const Scenario> scenario, Clock& clock);

    FtStatus CreateDeviceInfoList(std::uint32_t& count) override;
    FtStatus GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& type) override;
    FtStatus Open(std::uint32_t index, FtHandle& handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ReadEE(FtHandle handle, std::uint32_t wordOffset, std::uint16_t& value) override;
    FtStatus SetBaudRate(FtHandle handle, std::uint32_t baud) override;
    FtStatus SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity) override;
    FtStatus SetFlowControl(FtHandle handle, std::uint16_t flow) override;
    FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus Write(FtHandle handle, const std::uint8_t* data, std::uint32_t count,
                   std::uint32_t& written) override;
    FtStatus Read(FtHandle handle, std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t& got) override;
    FtStatus GetStatus(FtHandle handle, std::uint32_t& rxQueue, std::uint32_t& txQueue,
                       std::uint32_t& events) override;
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override;
    FtStatus GetBitMode(FtHandle handle, std::uint8_t& levels) override;
    FtStatus SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) override;
    // The adapter's driverErrorText after a failed bit-mode call on handle.
    std::string LastErrorText(FtHandle handle) override;

    // Read as the vendor driver's FT_Read does: damaged bytes are handed over
    // like any, and lineErrors gets their line status error bits (for a
    // stand-in of the vendor driver's FT_GetModemStatus).
    FtStatus ReadWithLineStatus(FtHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got,
                                std::uint8_t& lineErrors);

    // Adapters in scenario order, plugged or not.
    std::size_t AdapterCount() const { return adapters_.size(); }
    SimAdapter& Adapter(std::size_t index) { return *adapters_.at(index); }
    // The device behind an adapter, brought up to the present; null if none.
    SimDevice* Device(std::size_t index) { return adapters_.at(index)->Device(); }

    // Called after every Close: where simulated state is kept across runs,
    // each command's end is the moment to write it.
    void SetAfterClose(std::function<void()> hook) { afterClose_ = std::move(hook); }
    // Whether this driver ever sent bytes to the adapter: only such a device
    // can have changed in this run (a search merely opens every adapter).
    bool Written(std::size_t index) const { return written_.at(index); }

private:
    // Raises the scenario's signal once its time has come.
    void KeyboardInterrupt();
    // Adapters still plugged in, in scenario order: the driver's device list.
    std::vector<SimAdapter*> Present() const;
    // The adapter of an open handle that is still plugged in, else the status.
    SimAdapter* Usable(FtHandle handle, FtStatus& status);
    FtStatus NoteBitMode(FtHandle handle, FtStatus status);

    std::shared_ptr<const Scenario> scenario_;
    Clock& clock_;
    std::vector<std::unique_ptr<SimAdapter>> adapters_;
    struct OpenHandle {
        SimAdapter* adapter = nullptr;
        std::size_t index = 0; // in adapters_
        int plugging = 0; // the adapter's plugging when it was opened
        bool bitModeFailed = false; // the last bit-mode call on it
    };
    std::map<FtHandle, OpenHandle> handles_;
    FtHandle nextHandle_ = 0x5100;
    std::function<void()> afterClose_;
    std::vector<bool> written_;
    std::optional<InterruptSetup> interrupt_;
};

} // namespace vorlo::sim
