#pragma once

#include "link/ftdi_driver.h"

#include <cstdint>
#include <vector>

namespace vorlo {

struct AdapterEntry {
    std::uint32_t portId = 0;
    std::uint32_t driverIndex = 0;
};

constexpr int kSearchLimit = 50; // adapters listed by a search
constexpr int kOpenLimit = 20;   // adapters an open looks among
// For front ends that use every adapter the driver lists (the command line).
constexpr int kNoAdapterLimit = 1 << 30;

// EEPROM words of the adapter that hold its PortId. The PortId is
// word 67 * 65536 + word 68: word 67 is the high half.
constexpr std::uint32_t kPortIdWordHigh = 67;
constexpr std::uint32_t kPortIdWordLow = 68;

constexpr std::uint32_t PortIdFromWords(std::uint16_t high, std::uint16_t low)
{
    return (static_cast<std::uint32_t>(high) << 16) | low;
}

// 0 on success, else the failing call's status or NOT_SUPPORTED (17) for a
// chip other than FT232R (5) and FT-X (9).
FtStatus ReadPortId(FtdiDriver& driver, std::uint32_t index, std::uint32_t& portId);

// The accepted adapters in driver order, at most maxCount of them.
int EnumerateAdapters(FtdiDriver& driver, int maxCount, std::vector<AdapterEntry>& out);

// The enumeration with the reasons why devices were left out, so that a
// caller can tell "nothing plugged in" from "plugged in but busy".
// One device of the driver's list as the survey saw it.
struct AdapterDetail {
    enum class Outcome { Listed, ForeignChip, Unopened, Unreadable };
    std::uint32_t driverIndex = 0;
    std::uint32_t chipType = ft::DEVICE_UNKNOWN;
    Outcome outcome = Outcome::Unreadable;
    FtStatus status = ft::OK; // of the step that failed
    std::uint32_t portId = 0; // when listed
};

struct AdapterSurvey {
    std::vector<AdapterEntry> adapters; // as EnumerateAdapters lists them
    std::vector<AdapterDetail> details; // every device looked at, in driver order
    FtStatus listStatus = ft::OK;       // of FT_CreateDeviceInfoList
    std::uint32_t devices = 0;          // FTDI devices in the driver's list
    int foreignChips = 0;               // chip types the tool does not use
    int unopened = 0;                   // FT_Open refused, e.g. held open by another program
    int unreadable = 0;                 // details or EEPROM words did not read
};
AdapterSurvey SurveyAdapters(FtdiDriver& driver, int maxCount);

} // namespace vorlo
