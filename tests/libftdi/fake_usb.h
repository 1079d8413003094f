#pragma once

// A link-time stand-in for the libusb and libftdi1 calls the real adapter
// backend makes. It models one or more FTDI chips closely enough to show the
// faults that only real hardware would otherwise show: a device used after its
// libusb context is gone, an adapter taken away from the kernel's serial
// driver by a mere search, the baud rate multiplied in bit-bang mode, CBUS
// pins that are not I/O in the adapter EEPROM.

#include "common/clock.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakeusb {

struct Chip {
    // Descriptor and place on the bus.
    std::uint16_t vid = 0x0403;
    std::uint16_t pid = 0x6001;
    std::uint16_t bcd = 0x0600;
    std::uint8_t bus = 1;
    std::uint8_t address = 2;

    // Adapter EEPROM words; a word not given reads as 0xFFFF.
    std::map<std::uint16_t, std::uint16_t> eeprom;
    bool eepromFails = false;

    // Who else has the adapter.
    int openError = 0;            // libusb_open result, e.g. LIBUSB_ERROR_ACCESS
    bool kernelDriver = true;     // ftdi_sio bound (a serial program may use it)
    bool claimedElsewhere = false; // another libusb program holds the interface

    // The line: bytes the device sends, each with the time it reaches the
    // adapter; modem status as the chip reports it (line status high byte).
    std::vector<std::pair<double, std::vector<std::uint8_t>>> arrivals;
    std::uint16_t modemStatus = 0x6011;
    // Arrivals (by their time) whose bytes came with a framing error.
    std::vector<double> damagedArrivals;
    double inStopsAtMs = -1; // >= 0: from then on no bulk IN request is answered
    double unplugAtMs = -1; // < 0: stays plugged in
    bool writeFails = false;

    // What the backend did to the chip.
    bool claimed = false;
    int resets = 0;
    int chipBaud = 0; // the rate the chip was programmed for
    int latencyMs = 16;
    bool latencySetIgnored = false; // the request goes through, the timer stays
    bool latencyReadFails = false;
    int inTransfers = 0;
    double lastInMs = -1e9; // the previous bulk IN completion
    std::vector<unsigned> inTimeouts; // libusb time-outs the backend asked for
    std::uint8_t bitmode = 0;
    std::uint8_t cbusLatch = 0; // output levels, bit 0 = CBUS0
    std::vector<std::uint8_t> bitmodeMasks;
    std::vector<std::string> flushes; // "tciflush", "tcoflush", "tcioflush"
    std::vector<std::uint8_t> written;
    int opens = 0; // libusb_open calls that succeeded
    int openFiles = 0; // handles open now (libusb reaps on each after every event)
};

struct Bus {
    std::vector<Chip> chips;
    vorlo::Clock* clock = nullptr;
    // Calls the real libraries would crash or misbehave on.
    std::vector<std::string> violations;
    // libusb_setlocale's choice; like libusb's, it outlives every context.
    std::string messageLanguage = "en";
};

// libusb's hot-plug calls, on a thread of the backend's own: callbacks are
// called only from inside libusb_handle_events_timeout_completed, as libusb
// does.
struct Hotplug {
    bool capable = true; // LIBUSB_CAP_HAS_HOTPLUG
    // Registered callbacks' vendor/product filters.
    std::vector<std::pair<int, int>> registered;
    int handlingCalls = 0;
    // A call to handle events while nothing is registered, or on a dead
    // context.
    std::vector<std::string> violations;
};
// Queues an arrival (or a departure) of a device with these ids; the
// callbacks whose filters match run in the next event handling.
void PlugEvent(std::uint16_t vid, std::uint16_t pid, bool arrived);
// A copy taken under the fake's lock.
Hotplug HotplugState();
void SetHotplugCapable(bool capable);

// The one simulated bus; Reset() frees everything the fake handed out.
Bus& TheBus();
void Reset(vorlo::Clock& clock);
// Contexts still alive (a leak check for the backend's own context).
int LiveContexts();

} // namespace fakeusb
