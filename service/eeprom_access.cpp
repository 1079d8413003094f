/*
 * Reads and writes single EEPROM bytes as link frames. A read passes the cell address with
 * REG_READ_BYTE as the register, while a write passes the value with the cell address itself as
 * the register. The range read repeats the single read and goes on past a cell without a good
 * answer.
 */
#include "service/eeprom_access.h"

#include "common/translate.h"
#include "link/link_channel.h"
#include "protocol/frames.h"

namespace vorlo {

std::optional<std::uint8_t> ReadEepromByte(LinkEnv& env, FtHandle handle, std::uint8_t address,
                                           double pauseMs)
{
    std::uint8_t buffer[kEchoLength] = {};
    SendFrame(env, handle, address, REG_READ_BYTE, buffer);
    LinkPause(env, handle, pauseMs);
    const int n = ReadAnswer(env, handle, buffer, kByteAnswerLength);
    return DecodeByteAnswer(buffer, n);
}

void WriteEepromByte(LinkEnv& env, FtHandle handle, std::uint8_t address, std::uint8_t value)
{
    std::uint8_t echo[kEchoLength] = {};
    SendFrame(env, handle, value, address, echo);
}

std::string EepromListingLine(int address, std::uint8_t value)
{
    return Format("Adr:%d -> 0x%02X (%d)", address, value, value);
}

std::vector<EepromCell> ReadEepromRange(LinkEnv& env, FtHandle handle, int from, int to)
{
    std::vector<EepromCell> cells;
    // The int counter can step past 255 and end the loop, where a byte would wrap to 0. A range of
    // -3 to 1 yields cells 0 and 1.
    for (int a = from; a <= to && a <= 0xFF; ++a) {
        if (a < 0) continue;
        EepromCell c{a, ReadEepromByte(env, handle, static_cast<std::uint8_t>(a), kEditorReadPauseMs)};
        if (c.value) env.log.Line(EepromListingLine(a, *c.value));
        cells.push_back(c);
    }
    return cells;
}

} // namespace vorlo
