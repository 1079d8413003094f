// The wire encodings the emulated chip decodes and produces; a mistake here
// would make the emulator agree with a wrong backend.
#include "usbemu/ftdi_requests.h"

#include <gtest/gtest.h>

namespace vorlo::usbemu {
namespace {

struct DivisorCase {
    std::uint16_t value;
    std::uint16_t index;
    double baud;
};

TEST(FtdiRequests, baudFromDivisor_asLibftdiEncodesIt)
{
    const DivisorCase cases[] = {
        {0x04E2, 0, 2400.0},             // 1250
        {0x4138, 0, 9600.0},             // 312.5: fraction code 1 in bits 14-15
        {0x001A, 0, 3000000.0 / 26.0},   // 115384
        {0x801A, 0, 3000000.0 / 26.25},  // code 2: 1/4
        {0xC01A, 0, 3000000.0 / 26.125}, // code 3: 1/8
        {0x001A, 1, 3000000.0 / 26.375}, // code 4 needs wIndex bit 0
        {0xC01A, 1, 3000000.0 / 26.875}, // code 7
        {0x0000, 0, 3000000.0},
        {0x0001, 0, 2000000.0},
    };
    for (const auto& c : cases) {
        const auto rate = BaudFromDivisor(c.value, c.index);
        ASSERT_TRUE(rate.has_value()) << std::hex << c.value;
        EXPECT_DOUBLE_EQ(*rate, c.baud) << std::hex << c.value << " " << c.index;
    }
    EXPECT_FALSE(BaudFromDivisor(0xC001, 0).has_value()); // 1 with a fraction
}

TEST(FtdiRequests, lineBaud_only2400WithinThreePercentReachesTheDevice)
{
    EXPECT_EQ(LineBaud(2400.0), 2400u);
    EXPECT_EQ(LineBaud(2330.0), 2400u);
    EXPECT_EQ(LineBaud(2470.0), 2400u);
    EXPECT_EQ(LineBaud(2320.0), 2320u);
    EXPECT_EQ(LineBaud(2500.0), 2500u);
    EXPECT_EQ(LineBaud(9600.0), 9600u);
    EXPECT_EQ(LineBaud(9600.0 * 4), 38400u); // a rate multiplied for bit-bang mode
}

TEST(FtdiRequests, dataCharacteristics)
{
    const auto d = DecodeDataCharacteristics(0x0008);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->wordLength, 8);
    EXPECT_EQ(d->stopBits, 0);
    EXPECT_EQ(d->parity, 0);
    const auto e = DecodeDataCharacteristics(0x1207); // 7 bits, even parity, two stop bits
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->wordLength, 7);
    EXPECT_EQ(e->stopBits, 2);
    EXPECT_EQ(e->parity, 2);
    EXPECT_FALSE(DecodeDataCharacteristics(0x0808).has_value()); // 1.5 stop bits
    EXPECT_FALSE(DecodeDataCharacteristics(0x0006).has_value());
}

struct PacketCase {
    std::size_t data;
    std::size_t transfer;
    std::vector<std::size_t> packets; // lengths, status bytes included
};

TEST(FtdiRequests, inPackets_ledByStatusBytes_endOnAShortPacket)
{
    const PacketCase cases[] = {
        {0, 4096, {2}},
        {1, 4096, {3}},
        {62, 4096, {64, 2}},
        {100, 4096, {64, 40}},
        {124, 4096, {64, 64, 2}},
        {62, 64, {64}},
        {70, 128, {64, 10}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data(c.data);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x80 + i);
        const auto out = PacketiseIn(data, c.transfer, true);
        std::size_t total = 0;
        for (const auto n : c.packets) total += n;
        ASSERT_EQ(out.size(), total) << c.data << " in " << c.transfer;
        std::size_t at = 0;
        std::size_t next = 0;
        for (const auto n : c.packets) {
            EXPECT_EQ(out[at], ModemStatusByte());
            EXPECT_EQ(out[at + 1], LineStatusByte(true));
            for (std::size_t k = 2; k < n; ++k) EXPECT_EQ(out[at + k], data[next++]);
            at += n;
        }
        EXPECT_EQ(next, c.data);
    }
    EXPECT_EQ(PayloadCapacity(4096), 64u * 62u);
    EXPECT_EQ(PayloadCapacity(70), 62u + 4u);
    EXPECT_EQ(LineStatusByte(false) & 0x40, 0);
}

TEST(BulkIn, damagedByteInAPacketOfItsOwn_withItsErrorBits_endingTheTransfer)
{
    struct Case {
        std::size_t damagedAt; // index among 5 waiting bytes
        std::vector<std::size_t> packetLengths;
        std::uint8_t lastStatus;
        std::size_t used;
    };
    const Case cases[] = {
        {0, {3}, 0x60 | 0x18, 1},    // the damaged byte first: alone, and the transfer ends
        {2, {4}, 0x60, 2},           // clean bytes before it go first, in a short packet
    };
    for (const auto& c : cases) {
        std::vector<ReceivedByte> bytes(5);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i].value = static_cast<std::uint8_t>(i + 1);
        bytes[c.damagedAt] = {0x00, 0x18}; // a break: 0x00 with break and framing error
        std::size_t used = 0;
        const auto out = PacketiseIn(bytes, 4096, true, used);
        std::size_t total = 0;
        for (const auto n : c.packetLengths) total += n;
        ASSERT_EQ(out.size(), total) << c.damagedAt;
        EXPECT_EQ(out[out.size() - c.packetLengths.back() + 1], c.lastStatus);
        EXPECT_EQ(used, c.used);
    }
}

} // namespace
} // namespace vorlo::usbemu
