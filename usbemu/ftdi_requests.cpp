/*
 * Decodes the wValue and wIndex of FTDI line-setting requests and lays out received bytes as a
 * bulk IN transfer. The functions keep no state between calls. A setting that cannot be decoded
 * comes back as nullopt, which leaves the refusal to the caller. Both PacketiseIn overloads end in
 * the one that handles line errors.
 */
#include "usbemu/ftdi_requests.h"

#include <algorithm>
#include <cmath>

namespace vorlo::usbemu {

namespace {
constexpr double kBaseClock = 3000000.0;
constexpr std::uint32_t kDeviceBaud = 2400;
constexpr double kTolerance = 0.03;
// Eighths of the divisor for each 3-bit fraction code.
constexpr int kFractionEighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};
} // namespace

std::optional<double> BaudFromDivisor(std::uint16_t value, std::uint16_t index)
{
    const unsigned whole = value & 0x3FFF;
    // The code's top bit comes from wIndex. Value 0x4138 with index 0 gives whole 312 and code 1,
    // so the divisor is 312 + 4/8 = 312.5 and the rate 9600.
    const unsigned code = ((value >> 14) & 0x03) | ((index & 0x01) << 2);
    // Two special encodings: 0 is 3 Mbaud, 1 (no fraction) is 2 Mbaud.
    if (whole == 0 && code == 0) return kBaseClock;
    if (whole == 1 && code == 0) return 2000000.0;
    if (whole < 2) return std::nullopt;
    const double divisor = whole + kFractionEighths[code] / 8.0;
    return kBaseClock / divisor;
}

std::uint32_t LineBaud(double rate)
{
    // 3 % of 2400 is 72, so rates from about 2328 to 2472 become exactly 2400.
    if (std::fabs(rate - kDeviceBaud) <= kDeviceBaud * kTolerance) return kDeviceBaud;
    return static_cast<std::uint32_t>(std::lround(rate));
}

std::optional<DataCharacteristics> DecodeDataCharacteristics(std::uint16_t value)
{
    DataCharacteristics d;
    const unsigned bits = value & 0xFF;
    const unsigned parity = (value >> 8) & 0x07;
    const unsigned stop = (value >> 11) & 0x03;
    if ((bits != 7 && bits != 8) || parity > 4 || (stop != 0 && stop != 2)) return std::nullopt;
    d.wordLength = static_cast<std::uint8_t>(bits);
    d.parity = static_cast<std::uint8_t>(parity);
    d.stopBits = static_cast<std::uint8_t>(stop);
    return d;
}

std::uint8_t ModemStatusByte() { return 0x01; }

std::uint8_t LineStatusByte(bool transmitterEmpty) { return transmitterEmpty ? 0x60 : 0x00; }

std::size_t PayloadCapacity(std::size_t transferLength)
{
    // A 4096-byte transfer is 64 packets of 62 data bytes, 3968 in all. A remainder of one or two
    // bytes adds nothing, as the status bytes use it up.
    const std::size_t full = transferLength / kMaxPacket;
    const std::size_t rest = transferLength % kMaxPacket;
    return full * (kMaxPacket - kStatusBytes) + (rest > kStatusBytes ? rest - kStatusBytes : 0);
}

std::vector<std::uint8_t> PacketiseIn(const std::vector<std::uint8_t>& data, std::size_t transferLength,
                                      bool transmitterEmpty)
{
    std::vector<ReceivedByte> clean(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) clean[i].value = data[i];
    std::size_t used = 0;
    return PacketiseIn(clean, transferLength, transmitterEmpty, used);
}

std::vector<std::uint8_t> PacketiseIn(const std::vector<ReceivedByte>& data, std::size_t transferLength,
                                      bool transmitterEmpty, std::size_t& used)
{
    std::vector<std::uint8_t> out;
    used = 0;
    for (;;) {
        // With 62 clean bytes waiting, a 64-byte transfer stops here after its full packet, while
        // a 128-byte one still gets the status-only packet.
        if (out.size() + kStatusBytes > transferLength) break;
        const std::size_t room = std::min(kMaxPacket, transferLength - out.size()) - kStatusBytes;
        std::size_t n = 0;
        std::uint8_t error = 0;
        // A damaged byte is taken only at the head of a packet, and the clean run below stops in
        // front of it. After 5 clean bytes it stays unused, because their 7-byte packet ends the
        // transfer.
        const bool damagedFirst = used < data.size() && data[used].lineError != 0;
        if (damagedFirst && room > 0) {
            n = 1;
            error = data[used].lineError;
        } else {
            while (n < room && used + n < data.size() && data[used + n].lineError == 0) ++n;
        }
        out.push_back(ModemStatusByte());
        out.push_back(static_cast<std::uint8_t>(LineStatusByte(transmitterEmpty) | error));
        for (std::size_t i = 0; i < n; ++i) out.push_back(data[used + i].value);
        used += n;
        // A short packet ends the transfer.
        if (n + kStatusBytes < kMaxPacket) break;
    }
    return out;
}

} // namespace vorlo::usbemu
