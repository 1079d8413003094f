#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// What an FTDI FT232R / FT-X chip puts on the wire for the requests libftdi1
// makes: baud-rate divisors, data characteristics and bulk IN packets. Plain
// functions, so the encoding can be checked without a USB stack.
namespace vorlo::usbemu {

// FTDI vendor requests (bRequest).
namespace sio {
constexpr std::uint8_t kReset = 0x00;
constexpr std::uint8_t kModemCtrl = 0x01;
constexpr std::uint8_t kSetFlowCtrl = 0x02;
constexpr std::uint8_t kSetBaudRate = 0x03;
constexpr std::uint8_t kSetData = 0x04;
constexpr std::uint8_t kPollModemStatus = 0x05;
constexpr std::uint8_t kSetEventChar = 0x06;
constexpr std::uint8_t kSetErrorChar = 0x07;
constexpr std::uint8_t kSetLatencyTimer = 0x09;
constexpr std::uint8_t kGetLatencyTimer = 0x0A;
constexpr std::uint8_t kSetBitMode = 0x0B;
constexpr std::uint8_t kReadPins = 0x0C;
constexpr std::uint8_t kReadEeprom = 0x90;
// wValue of kReset, named from the chip's side: 1 empties what the host
// sent and the chip has not yet sent out, 2 what came in from the line.
constexpr std::uint16_t kResetSio = 0;
constexpr std::uint16_t kPurgeHostToLine = 1;
constexpr std::uint16_t kPurgeLineToHost = 2;
} // namespace sio

// The baud rate a SET_BAUD_RATE request selects on an FT232R / FT-X (3 MHz
// base clock, divisor with a 1/8 fraction spread over wValue bits 14-15 and
// wIndex bit 0); nullopt for a divisor the chip cannot take.
std::optional<double> BaudFromDivisor(std::uint16_t value, std::uint16_t index);

// The rate the simulated line gets: the device understands only 2400 baud,
// and the chip's divisor is good for it within 3 %; any other rate is passed
// on as it is, so the device hears noise.
std::uint32_t LineBaud(double rate);

struct DataCharacteristics {
    std::uint8_t wordLength = 8;
    std::uint8_t stopBits = 0; // as the driver interface counts: 0 one, 2 two
    std::uint8_t parity = 0;
};
// SET_DATA's wValue; nullopt for a combination the simulated line cannot
// carry (1.5 stop bits, word lengths other than 7 and 8).
std::optional<DataCharacteristics> DecodeDataCharacteristics(std::uint16_t value);

constexpr std::size_t kMaxPacket = 64;   // bulk IN packet of a full-speed FTDI chip
constexpr std::size_t kStatusBytes = 2;  // modem and line status lead every packet

// The modem status byte (low nibble always 1 on these chips) and the line
// status byte: transmitter holding register and transmitter empty while
// nothing waits to go out.
std::uint8_t ModemStatusByte();
std::uint8_t LineStatusByte(bool transmitterEmpty);

// A byte from the line as the chip received it: its value and the line
// status error bits it came with.
struct ReceivedByte {
    std::uint8_t value = 0;
    std::uint8_t lineError = 0;
};

// How many data bytes fit a bulk IN transfer of that length.
std::size_t PayloadCapacity(std::size_t transferLength);

// Splits data into 64-byte packets, each led by the two status bytes. An
// empty read is one status-only packet; a last packet that came out full is
// followed by a status-only one, as the chip ends a transfer on a short packet.
std::vector<std::uint8_t> PacketiseIn(const std::vector<std::uint8_t>& data, std::size_t transferLength,
                                      bool transmitterEmpty);
// The same for bytes that may carry line errors: a damaged byte travels in a
// packet of its own, with its error bits in that packet's line status byte
// (that short packet ends the transfer). used tells how many bytes went in.
std::vector<std::uint8_t> PacketiseIn(const std::vector<ReceivedByte>& data, std::size_t transferLength,
                                      bool transmitterEmpty, std::size_t& used);

} // namespace vorlo::usbemu
