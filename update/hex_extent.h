#pragma once

#include <cstdint>
#include <string>

namespace vorlo {

// Where the data records of a HEX file lie, measured against the range a
// flash sends (buffer 0): the loader drops bytes outside its buffers without
// a word, so the command line looks for itself. Meant for files the loader
// has accepted; lines it cannot read are skipped.
struct HexExtent {
    std::uint64_t bytes = 0;       // data bytes in all records
    std::uint64_t flashed = 0;     // of them within 0x0000-0x39FF
    std::uint64_t lowest = 0;      // address range of all data, when bytes > 0
    std::uint64_t highest = 0;
    std::uint64_t outsideLowest = 0; // address range of the bytes not flashed, when any
    std::uint64_t outsideHighest = 0;
    std::uint64_t Outside() const { return bytes - flashed; }
};

HexExtent MeasureHexFile(const std::string& path);

// "0x3A00-0x3A0F" (at least four hex digits).
std::string AddressRange(std::uint64_t lowest, std::uint64_t highest);

} // namespace vorlo
