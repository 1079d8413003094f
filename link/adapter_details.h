#pragma once

#include "link/ftdi_driver.h"

#include <cstdint>
#include <vector>

namespace vorlo {

// What the search saw of one device in the driver's list, accepted or not:
// for telling a user why an adapter is missing from the list.
struct AdapterDetail {
    std::uint32_t driverIndex = 0;
    std::uint32_t chipType = ft::DEVICE_UNKNOWN;
    FtStatus status = ft::OK; // as ReadPortId returns it
    std::uint32_t portId = 0; // valid when status is OK
};

std::vector<AdapterDetail> ListAdapterDetails(FtdiDriver& driver);

// "FT232R", "FT-X", ... for a chip type of the device list.
const char* ChipTypeName(std::uint32_t chipType);

} // namespace vorlo
