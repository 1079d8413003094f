#pragma once

#include "link/link_env.h"

#include <cstdint>
#include <string>

namespace vorlo {

// The bootloader transfer's link steps; each adds its label line to the log.
int TracedWrite(LinkEnv& env, const std::string& label, FtHandle handle, const std::uint8_t* data,
                std::uint32_t count);
// 0 when two bytes arrive and equal first and second, else -1. With
// firstDecides, a first byte that does not come is the end: the second is
// not waited for.
int TracedExpectPair(LinkEnv& env, const std::string& label, FtHandle handle, std::uint8_t first,
                     std::uint8_t second, bool firstDecides = false);
// 0 when one byte arrives and equals expected, else -1. received holds the
// byte that arrived; arrived tells whether one did.
int TracedExpectByte(LinkEnv& env, const std::string& label, FtHandle handle, std::uint8_t expected,
                     std::uint8_t& received, bool* arrived = nullptr);

} // namespace vorlo
