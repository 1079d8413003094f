/*
 * Checks the EEPROM editor's range read and single-byte write on a simulated device, by the frames
 * sent, the trace, the log and the device's memory. Cases do not share a device, so traces and
 * logs start fresh.
 */
#include "service/eeprom_access.h"
#include "service_fixture.h"

namespace vorlo {
namespace {

using testing::ServiceDevice;

TEST(EepromEditor, rangeListingLeavesOutUnreadableAddresses)
{
    ServiceDevice d(R"("eeprom":{"0xF0":24,"0xF1":3,"0xF2":25,"0xF3":0},)"
                    R"("faults":[{"kind":"differentCopies","on":"readByte","address":"0xF1"},)"
                    R"({"kind":"noReply","on":"readByte","address":"0xF3"}])");
    // Both ends count: 0xF0 to 0xF4 gives five cells. The two faulty addresses keep their slot,
    // without a value, but get no log line.
    const auto cells = ReadEepromRange(*d.w.env, d.h, 0xF0, 0xF4);
    EXPECT_EQ(d.w.log.lines,
              (std::vector<std::string>{"Adr:240 -> 0x18 (24)", "Adr:242 -> 0x19 (25)", "Adr:244 -> 0xFF (255)"}));
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_FALSE(cells[1].value);
    EXPECT_FALSE(cells[3].value);
    // Failed reads pause as well, so five addresses give five pauses.
    int waits = 0;
    for (const auto& e : d.Events()) waits += e == "pause 400";
    EXPECT_EQ(waits, 5);
}

TEST(EepromEditor, ranges)
{
    const struct {
        int from, to;
        size_t reads;
    } cases[] = {{10, 5, 0}, {7, 7, 1}, {254, 255, 2}, {0, 3, 4}};
    for (const auto& c : cases) {
        ServiceDevice d;
        EXPECT_EQ(ReadEepromRange(*d.w.env, d.h, c.from, c.to).size(), c.reads) << c.from << ".." << c.to;
        EXPECT_EQ(d.Sent().size(), c.reads);
    }
}

TEST(EepromEditor, writeFrames)
{
    // Value goes first, then address, then their sum modulo 256: 0xFF + 0xFD = 0x1FC is sent as
    // FC.
    const struct {
        int address, value;
        const char* frame;
    } cases[] = {{253, 255, "FF FD FC"}, {0x0F, 0xFF, "FF 0F 0E"}, {0x20, 17, "11 20 31"}};
    for (const auto& c : cases) {
        ServiceDevice d;
        WriteEepromByte(*d.w.env, d.h, static_cast<std::uint8_t>(c.address), static_cast<std::uint8_t>(c.value));
        EXPECT_EQ(d.Sent(), std::vector<std::string>{c.frame});
        EXPECT_EQ(d.Eeprom(c.address), c.value);
        EXPECT_TRUE(d.w.log.lines.empty());
    }
}

} // namespace
} // namespace vorlo
