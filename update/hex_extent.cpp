#include "update/hex_extent.h"

#include "common/file_path.h"
#include "update/image_buffer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace vorlo {

namespace {

int Nibble(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Bytes(const std::string& line, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    if (end < 11 || line[0] != ':' || (end - 1) % 2 != 0) return false;
    for (std::size_t i = 1; i + 1 <= end; i += 2) {
        const int hi = Nibble(line[i]), lo = Nibble(line[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out.size() >= 5 && out.size() == static_cast<std::size_t>(out[0]) + 5;
}

void Widen(std::uint64_t& lowest, std::uint64_t& highest, bool first, std::uint64_t a, std::uint64_t b)
{
    lowest = first ? a : std::min(lowest, a);
    highest = first ? b : std::max(highest, b);
}

} // namespace

HexExtent MeasureHexFile(const std::string& path)
{
    HexExtent e;
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    std::uint64_t upper = 0;
    std::vector<std::uint8_t> r;
    for (std::string line; std::getline(in, line);) {
        if (!Bytes(line, r)) continue;
        const int n = r[0];
        const std::uint8_t type = r[3];
        if (type == 0x04 && n >= 2) upper = (static_cast<std::uint64_t>(r[4]) << 8 | r[5]) << 16;
        if (type == 0x01) break;
        if (type != 0x00 || n == 0) continue;
        const std::uint64_t a = upper + (static_cast<std::uint64_t>(r[1]) << 8 | r[2]);
        const std::uint64_t b = a + static_cast<std::uint64_t>(n) - 1;
        Widen(e.lowest, e.highest, e.bytes == 0, a, b);
        // A record is stored whole or not at all.
        const bool flashed = b < kImageSplit;
        if (flashed) {
            e.flashed += static_cast<std::uint64_t>(n);
        } else {
            Widen(e.outsideLowest, e.outsideHighest, e.Outside() == 0, a, b);
        }
        e.bytes += static_cast<std::uint64_t>(n);
    }
    return e;
}

std::string AddressRange(std::uint64_t lowest, std::uint64_t highest)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "0x%04llX-0x%04llX", static_cast<unsigned long long>(lowest),
                  static_cast<unsigned long long>(highest));
    return buf;
}

} // namespace vorlo
