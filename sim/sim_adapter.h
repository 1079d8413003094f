#pragma once

#include "common/clock.h"
#include "link/ftdi_driver.h"
#include "sim/device.h"
#include "sim/line_timing.h"
#include "sim/scenario.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// One simulated USB adapter: its EEPROM words, its line settings, the two
// directions of the serial line, the CBUS pins and the device behind them.
//
// Time: nothing runs on its own. Every call first brings the line up to the
// clock's present, handing the device each byte at the moment it is
// completely received; a read computes when its last byte will arrive and
// sleeps on the clock until then (or until the time-out), so virtual time
// costs nothing and real time costs exactly the line time.
namespace vorlo::sim {

class SimAdapter {
public:
    // The setup is read, never copied: it must outlive the adapter (drivers
    // of one scenario share it).
    SimAdapter(const AdapterSetup& setup, Clock& clock);
    SimAdapter(const SimAdapter&) = delete;
    SimAdapter& operator=(const SimAdapter&) = delete;

    const AdapterSetup& Setup() const { return setup_; }
    // Out of its socket at t: not plugged in yet, or pulled and not (yet)
    // plugged back in.
    bool UnpluggedAt(double t) const
    {
        if (setup_.plugAtMs && t < *setup_.plugAtMs) return true;
        return setup_.unplugAtMs && t >= *setup_.unplugAtMs && !(setup_.replugAtMs && t >= *setup_.replugAtMs);
    }
    // Which plugging the adapter is in at t: 0, then 1 once plugged back in.
    // Handles of an earlier plugging stay dead.
    int PluggingAt(double t) const { return setup_.replugAtMs && t >= *setup_.replugAtMs ? 1 : 0; }
    bool IsOpen() const { return open_; }

    FtStatus Open();
    // Lines and device are left as they are: closing never moves CBUS.
    void Close() { open_ = false; }
    FtStatus ReadEE(std::uint32_t word, std::uint16_t& value) const;
    FtStatus SetBaudRate(std::uint32_t baud);
    FtStatus SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity);
    FtStatus SetFlowControl(std::uint16_t flow);
    FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
    FtStatus Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written);
    // As the tool's drivers read: a byte received with a line error is no
    // answer (see README). With lineErrors, as the vendor driver reads
    // instead: damaged bytes come like any, their error bits go there.
    FtStatus Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got, std::uint8_t* lineErrors = nullptr);
    FtStatus GetStatus(std::uint32_t& rxQueue, std::uint32_t& txQueue);
    // The chip's view, below any driver: up to max bytes received by now,
    // with their arrival times and line errors, left in the queue ...
    std::vector<TimedByte> Received(std::size_t max);
    // ... until the chip hands the first n of them to the host.
    void HandOver(std::size_t n);
    // The chip has stopped answering bulk IN requests by t.
    bool InStoppedAt(double t) const { return setup_.inStopsAtMs && t >= *setup_.inStopsAtMs; }
    FtStatus Purge(std::uint32_t mask);
    FtStatus GetBitMode(std::uint8_t& levels);
    FtStatus SetBitMode(std::uint8_t mask, std::uint8_t mode);

    // The device brought up to the present; null when nothing is connected.
    // With units, whichever of them (or the adapter's own device) is in the
    // fixture now.
    SimDevice* Device();
    // The adapter's own device (the scenario's "device"), brought up to the
    // present, whether a unit has taken its place or not; null if none.
    SimDevice* OwnDevice();

private:
    void AdvanceTo(double t);
    void InjectStrayBytesUpTo(double t);
    void CatchUpReplug(double now);
    // Replugging and units coming and going up to t, in time order.
    void CatchUpEvents(double t);
    void SwitchDevice(SimDevice* next, double t);
    void DeliverNextByte();
    void Emit(std::vector<Emission> out);
    void SendToHost(std::uint8_t value, double notBeforeMs, const std::optional<std::uint32_t>& firstAnswerToBlock);
    double ByteMs() const;
    bool LineMatchesDevice() const;

    // When the next unit comes or goes: the units are in time order and never
    // overlap, so the events follow from the setup itself.
    double NextUnitEventMs() const;

    const AdapterSetup& setup_;
    Clock& clock_;
    std::unique_ptr<SimDevice> own_;
    // The unit in the fixture now: made when it is put in, gone when it is
    // taken out, so a day of units costs one device at a time.
    std::unique_ptr<SimDevice> unit_;
    std::size_t nextUnit_ = 0; // the next unit to go in (after unit_ has left)
    SimDevice* device_ = nullptr; // what is behind the adapter now
    bool open_ = false;
    std::uint32_t baud_ = 9600; // the chip's setting after power-up
    std::uint8_t wordLength_ = 8;
    std::uint8_t stopBits_ = 0;
    std::uint8_t parity_ = 0;
    std::uint32_t readTimeoutMs_ = 1500;
    int writeCalls_ = 0;
    std::size_t nextStray_ = 0;
    std::uint32_t receivedBytes_ = 0;    // over the run, for line errors by byte number
    std::vector<bool> lineErrorUsed_;    // block line errors strike once
    bool replugged_ = false;
    std::uint32_t stuckTx_ = 0; // txNeverDrains: bytes that never left
    std::uint8_t levels_;
    SerialLine toDevice_;
    SerialLine toHost_;
};

} // namespace vorlo::sim
