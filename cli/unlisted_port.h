#pragma once

#include "link/adapters.h"

#include <cstdint>
#include <string>

namespace vorlo::cli {

// What to say when --port names an adapter the search does not list, and
// with which exit status: 2 (a PortId that is not there) when every FTDI
// device could be read, else 1, since the named adapter may be the busy or
// unreadable one.
struct UnlistedPort {
    std::string message;
    int status;
};
UnlistedPort DescribeUnlistedPort(std::uint32_t portId, const AdapterSurvey& survey);

} // namespace vorlo::cli
