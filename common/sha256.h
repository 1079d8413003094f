#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorlo {

// SHA-256 (FIPS 180-4), for naming a firmware file in a record; no library of
// the Windows build brings one.
class Sha256 {
public:
    Sha256();
    void Update(const void* data, std::size_t length);
    // Ends the hash; 64 lower-case hex digits.
    std::string HexDigest();

private:
    void Block(const std::uint8_t* block);
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t used_ = 0;
    std::uint64_t bits_ = 0;
};

} // namespace vorlo
