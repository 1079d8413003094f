/*
 * Builds Intel HEX text for the tests and puts it into a stream that a reader can use. Data and
 * Ela go through Rec, which adds length and checksum, so a broken record has to be made by editing
 * a finished one.
 */
#pragma once

#include "tests/scratch_stream.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vorlo::test {

// One Intel HEX record line (without line break), checksum included.
inline std::string Rec(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data)
{
    char buf[8];
    std::string s = ":";
    unsigned sum = 0;
    const auto put = [&](std::uint8_t b) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
        sum += b;
    };
    put(static_cast<std::uint8_t>(data.size()));
    put(static_cast<std::uint8_t>(address >> 8));
    put(static_cast<std::uint8_t>(address & 0xFF));
    put(type);
    for (auto b : data) put(b);
    // The checksum brings the sum of all bytes to 0 modulo 256. A sum of 0x01 gives FF; for a sum
    // of 0x00 the outer mask turns 0x100 into 00.
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>((0x100 - (sum & 0xFF)) & 0xFF));
    return s + buf;
}

inline std::string Data(std::uint16_t address, std::size_t count, std::uint8_t first = 0)
{
    std::vector<std::uint8_t> d(count);
    // Values wrap after 0xFF.
    for (std::size_t i = 0; i < count; ++i) d[i] = static_cast<std::uint8_t>(first + i);
    return Rec(0x00, address, d);
}

inline std::string Ela(std::uint16_t upper)
{
    return Rec(0x04, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper & 0xFF)});
}

inline const std::string kEnd = ":00000001FF";

// A stream holding text, positioned at its start (the caller closes it).
inline std::FILE* TextStream(const std::string& text)
{
    std::FILE* f = vorlo::testing::OpenScratchStream();
    if (f == nullptr) return nullptr;
    std::fwrite(text.data(), 1, text.size(), f);
    // Needed between writing and reading the same stream.
    std::rewind(f);
    return f;
}

} // namespace vorlo::test
