/*
 * Builds small JSON scenarios with SimHarness and checks what the simulated adapters show, both in
 * direct driver calls and through the link functions on top of them. The scenario fixes everything
 * in advance: chip types, EEPROM words, plug and unplug times, failing calls. Time is virtual, so
 * a test moves the clock to an exact millisecond and then looks at listing, opening, reading or
 * writing. Each test has its own harness, and with it its own clock, driver and handle.
 */
#include "sim_harness.h"

namespace vorlo::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Adapters, enumeration_listsAcceptedAdaptersInDriverOrderOnly)
{
    // Indexes 1, 2, 3 and 5 must drop out: another chip type, held open elsewhere, no access
    // rights, unreadable EEPROM. The survivors keep their driver indexes 0, 4 and 6, because Open
    // takes the driver index and not the position in the list.
    SimHarness h(R"({"adapters": [
        {"chipType": 5, "portId": 11},
        {"chipType": 6, "portId": 12},
        {"chipType": 5, "portId": 13, "heldOpenElsewhere": true},
        {"chipType": 5, "portId": 16, "noAccessRights": true},
        {"chipType": 9, "eepromWords": {"67": 1, "68": 2}},
        {"chipType": 5, "portId": 15, "eepromReadFails": true},
        {"chipType": 5}
    ]})");
    std::vector<AdapterEntry> list;
    ASSERT_EQ(EnumerateAdapters(*h.driver, kSearchLimit, list), 3);
    EXPECT_EQ(list[0].portId, 11u);
    EXPECT_EQ(list[0].driverIndex, 0u);
    // Word 67 is the high half and word 68 the low half: 1 * 65536 + 2 = 65538.
    EXPECT_EQ(list[1].portId, 65538u);
    EXPECT_EQ(list[1].driverIndex, 4u);
    EXPECT_EQ(list[2].portId, 4294967295u); // erased words
    EXPECT_EQ(list[2].driverIndex, 6u);

    FtHandle first = 0, again = 0;
    ASSERT_EQ(h.driver->Open(0, first), ft::OK);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(h.driver->Open(0, again), ft::DEVICE_NOT_OPENED);
    EXPECT_EQ(again, 0u);
    EXPECT_EQ(h.driver->Close(first), ft::OK);
    EXPECT_EQ(h.driver->Close(first), ft::INVALID_HANDLE);
}

TEST(Adapters, unplugDuringRead_failsAtThatMomentWithEarlierBytesHandedOver)
{
    // Connected at 800 ms; the read-all goes out at 1000 ms and its record
    // would be complete at 1200 ms, but the adapter goes at 1090 ms.
    SimHarness h(R"({"adapters": [{"chipType": 5, "portId": 7, "unplugAtMs": 1090, "device": {}}]})");
    h.Connect();
    h.clock.SleepUntilMs(1000);
    h.Write(Frame(0xFE, 0xFF));
    // 3 echo bytes and the 42-byte record; with the 3 bytes sent that is 48 bytes at 4.17 ms, the
    // 200 ms named above.
    Bytes buf(45);
    std::uint32_t got = 0;
    EXPECT_EQ(h.driver->Read(h.handle, buf.data(), 45, got), ft::IO_ERROR);
    EXPECT_DOUBLE_EQ(h.Now(), 1090);
    EXPECT_EQ(got, 18u); // 90 ms: 3 bytes out, then 18 back (3 echo, 15 record)
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 3), Frame(0xFE, 0xFF));

    // The count starts at 9 so that the 0 below must have been written by the call.
    std::uint32_t count = 9, rx = 0, tx = 0, events = 0;
    EXPECT_EQ(h.driver->CreateDeviceInfoList(count), ft::OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(h.driver->GetStatus(h.handle, rx, tx, events), ft::IO_ERROR);
    EXPECT_EQ(LinkWrite(*h.env, h.handle, buf.data(), 3), -2);
    // Closing after the unplug reports the I/O error but still gives up the handle, as the second
    // Close shows.
    EXPECT_EQ(h.driver->Close(h.handle), ft::IO_ERROR);
    EXPECT_EQ(h.driver->Close(h.handle), ft::INVALID_HANDLE);
}

TEST(Adapters, pluggedInLate_absentUntilThen_thenListedAndAnswering)
{
    // The adapter is there from 2000 ms inclusive to 9000 ms exclusive; the checks at 1999, 2000
    // and 9000 pin both edges.
    SimHarness h(R"({"adapters": [{"chipType": 5, "portId": 7},
        {"chipType": 9, "portId": 8, "plugAtMs": 2000, "unplugAtMs": 9000, "device": {}}]})");
    const auto listed = [&h] {
        std::vector<AdapterEntry> list;
        EnumerateAdapters(*h.driver, kSearchLimit, list);
        std::vector<std::uint32_t> ids;
        for (const auto& e : list) ids.push_back(e.portId);
        return ids;
    };
    EXPECT_EQ(listed(), (std::vector<std::uint32_t>{7}));
    h.clock.SleepUntilMs(1999);
    EXPECT_EQ(listed(), (std::vector<std::uint32_t>{7}));
    h.clock.SleepUntilMs(2000);
    EXPECT_EQ(listed(), (std::vector<std::uint32_t>{7, 8}));
    FtHandle late = 0;
    ASSERT_EQ(h.driver->Open(1, late), ft::OK);
    EXPECT_EQ(h.driver->Close(late), ft::OK);
    h.clock.SleepUntilMs(9000);
    EXPECT_EQ(listed(), (std::vector<std::uint32_t>{7}));
}

TEST(Adapters, scriptedAdapterFaults_showAsLinkResults)
{
    // Write calls count from 1, so an extra write before the three below would move the fault. The
    // second one takes 2 of 3 bytes, which LinkWrite reports as -2; the third works again.
    SimHarness h(R"({"adapters": [{"chipType": 5, "portId": 7, "bitModeFails": true,
        "shortWrites": [{"call": 2, "accepted": 2}], "device": {}}]})");
    h.Open();
    EXPECT_EQ(SetCbusLines(*h.env, h.handle, kAllOutputs, kPowerLineHigh), -1);
    const Bytes frame = Frame(0xF0, 0xFF);
    EXPECT_EQ(LinkWrite(*h.env, h.handle, frame.data(), 3), 0);
    EXPECT_EQ(LinkWrite(*h.env, h.handle, frame.data(), 3), -2);
    EXPECT_EQ(LinkWrite(*h.env, h.handle, frame.data(), 3), 0);
}

// CBUS2/CBUS3 follow bit-bang only when the adapter's EEPROM makes them I/O
// pins; a scenario that does not set the function word has a prepared adapter.
TEST(Adapters, cbusFunctionWord_decidesWhetherPowerAndModePinsFollow)
{
    struct Case {
        const char* adapter;
        std::uint8_t levels; // after asking for CBUS2 and CBUS3 high
    } const cases[] = {
        {R"({"chipType": 5, "portId": 1})", 0x0C},
        {R"({"chipType": 5, "eepromWords": {"67": 0, "68": 1, "10": "0xAA00"}})", 0x0C},
        {R"({"chipType": 5, "eepromWords": {"67": 0, "68": 1, "10": "0x0000"}})", 0x04},
        {R"({"chipType": 5, "eepromWords": {"67": 0, "68": 1, "10": "0xA000"}})", 0x04},
        {R"({"chipType": 9, "eepromWords": {"67": 0, "68": 1, "14": "0x0808"}})", 0x0C},
        {R"({"chipType": 9, "eepromWords": {"67": 0, "68": 1, "14": "0x0008"}})", 0x04},
    };
    for (const auto& c : cases) {
        SimHarness h(std::string(R"({"adapters": [)") + c.adapter + "]}");
        FtHandle handle = 0;
        ASSERT_EQ(h.driver->Open(0, handle), ft::OK) << c.adapter;
        // The high nibble F makes all four lines outputs, the low nibble C asks for CBUS2 and
        // CBUS3 high. The call succeeds even where a pin does not follow, so only the levels read
        // back tell the cases apart: 0x0C has both bits, 0x04 lacks CBUS3.
        EXPECT_EQ(h.driver->SetBitMode(handle, 0xFC, ft::BITMODE_CBUS_BITBANG), ft::OK) << c.adapter;
        std::uint8_t levels = 0;
        ASSERT_EQ(h.driver->GetBitMode(handle, levels), ft::OK);
        EXPECT_EQ(levels, c.levels) << c.adapter;
    }
}

} // namespace
} // namespace vorlo::sim::test
