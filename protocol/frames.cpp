/*
 * Builds three-byte register frames, sends them and turns raw replies into typed values, or
 * nullopt when a reply does not hold together. SendFrame takes the echo off the line first, so
 * that a following ReadAnswer starts at the reply itself. Its buffer and count then go to a
 * decoder, which checks the count before it looks at a byte.
 */
#include "protocol/frames.h"

#include "link/link_channel.h"

namespace vorlo {

RegisterFrame BuildFrame(std::uint8_t value, std::uint8_t reg)
{
    // The check byte wraps at 256: 0xFE + 0xFF = 0x1FD goes out as 0xFD.
    return {value, reg, static_cast<std::uint8_t>(value + reg)};
}

std::uint8_t Sum8(const std::uint8_t* data, std::size_t length)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += data[i];
    return static_cast<std::uint8_t>(sum);
}

bool SumMatches(const std::uint8_t* reply, std::size_t length)
{
    // Length 0 must fail first, or length - 1 would wrap.
    return length >= 1 && Sum8(reply, length - 1) == reply[length - 1];
}

std::optional<IdentityAnswer> DecodeIdentityAnswer(const std::uint8_t* reply, int count)
{
    if (count != static_cast<int>(kIdentityLength) || !SumMatches(reply, kIdentityLength))
        return std::nullopt;
    IdentityAnswer a;
    a.firmwareVersion = reply[0];
    // High byte first: 0x01, 0x2C gives 256 + 44 = 300.
    a.hardwareId = static_cast<std::uint16_t>(reply[1] * 256 + reply[2]);
    a.requiredManagerVersion = reply[3];
    return a;
}

std::optional<std::uint16_t> DecodeReferenceAnswer(const std::uint8_t* reply, int count)
{
    if (count != static_cast<int>(kReferenceLength) || !SumMatches(reply, kReferenceLength))
        return std::nullopt;
    return static_cast<std::uint16_t>(reply[0] * 256 + reply[1]);
}

std::optional<std::uint8_t> DecodeByteAnswer(const std::uint8_t* reply, int count)
{
    // This reply has no sum; the value comes twice and both copies must agree.
    if (count != static_cast<int>(kByteAnswerLength) || reply[0] != reply[1]) return std::nullopt;
    return reply[0];
}

std::string VersionText(std::uint8_t version)
{
    return "V" + std::to_string(version / 10) + "." + std::to_string(version % 10);
}

std::string RequiredVersionText(std::uint8_t version) { return VersionText(version) + "x"; }

int SendFrame(LinkEnv& env, FtHandle handle, std::uint8_t value, std::uint8_t reg,
              std::uint8_t* echo)
{
    const RegisterFrame frame = BuildFrame(value, reg);
    const int written = LinkWrite(env, handle, frame.data(), static_cast<std::uint32_t>(frame.size()));
    LinkRead(env, handle, echo, kEchoLength);
    return written;
}

int ReadAnswer(LinkEnv& env, FtHandle handle, std::uint8_t* buffer, std::uint32_t length)
{
    return LinkRead(env, handle, buffer, length);
}

} // namespace vorlo
