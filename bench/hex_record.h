#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One Intel HEX record (without line break), checksum included: the
// benchmarks write their images with it.
inline std::string Record(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> b{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                static_cast<std::uint8_t>(address & 0xFF), type};
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto x : b) sum += x;
    b.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    std::string s = ":";
    char hex[3];
    for (auto x : b) {
        std::snprintf(hex, sizeof hex, "%02X", x);
        s += hex;
    }
    return s;
}
