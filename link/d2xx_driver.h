#pragma once

#include "link/ftdi_driver.h"
#include "link/handle_table.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorlo {

// Real FT232R / FT-X adapters on Windows through FTDI's D2XX driver. The
// driver's ftd2xx.dll is loaded when the backend is made, not when the
// program starts, so the simulator and the file commands work without it.
//
// The D2XX calls already behave as the interface asks (blocking reads with
// the read time-out, transmit-queue levels, "open elsewhere" refused), so most
// calls pass straight through. What this adds, as the libftdi1 backend does:
// the CBUS levels of a link that has not entered CBUS mode yet, and a hint
// when the adapter's EEPROM does not let CBUS2/CBUS3 be driven.
//
// Safe to use from several threads as long as each handle stays on one
// thread; the open-port table and the remembered line levels are guarded.
class D2xxDriver final : public FtdiDriver {
public:
    struct Api;

    // Loads the DLL by its plain name from the program's folder and the
    // system folders (never the current directory), or from a full path.
    // Null with error set (one line naming ftd2xx.dll, what is wrong and
    // where the DLL comes from) when it is missing or lacks a call.
    static std::unique_ptr<D2xxDriver> Load(std::string& error,
                                            std::function<void(const std::string&)> diagnostics = {},
                                            const std::wstring& dll = L"ftd2xx.dll");
    ~D2xxDriver() override;
    D2xxDriver(const D2xxDriver&) = delete;
    D2xxDriver& operator=(const D2xxDriver&) = delete;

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


private:
    struct Port;
    D2xxDriver(std::unique_ptr<Api> api, std::function<void(const std::string&)> diagnostics);
    Port* Find(FtHandle handle);
    void CheckCbusFunctions(Port& port);
    void CheckLatencyTimer(Port& port);
    void Say(const std::string& line);

    std::unique_ptr<Api> api_;
    std::function<void(const std::string&)> diagnostics_;

    std::mutex mutex_; // guards what follows
    std::map<std::uint32_t, std::uint8_t> cbusLevels_; // by the driver's location id
    bool latencyHintGiven_ = false;                    // once per driver

    HandleTable<Port> open_; // guarded by itself
};

} // namespace vorlo
