#pragma once

#include <cstdint>

namespace vorlo {

// "FT232R", "FT-X", ... for a chip type of the device list.
const char* ChipTypeName(std::uint32_t chipType);

} // namespace vorlo
