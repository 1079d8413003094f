// The real-adapter backend, unchanged, against the fake libusb/libftdi1 of
// fake_usb.cpp on virtual time.

#include "common/translate.h"
#include "link/adapters.h"
#include "link/control_lines.h"
#include "link/libftdi_driver.h"
#include "tests/libftdi/fake_usb.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorlo {
namespace {

// Words 67 and 68 hold the high and low half of the port id. The defaults 0x1234 and 0x5678 give
// 0x12345678, which is 305419896 in the decimal form the hints use. Word 0x0A is set to 0xAA00 so
// that a link on this chip gives no hint about CBUS functions.
fakeusb::Chip Ft232r(std::uint8_t address, std::uint16_t portHigh = 0x1234, std::uint16_t portLow = 0x5678)
{
    fakeusb::Chip c;
    c.address = address;
    c.eeprom = {{67, portHigh}, {68, portLow}, {0x0A, 0xAA00}};
    return c;
}

// Builds on the FT232R and changes what tells the two apart: product id, bcd and the EEPROM word
// with the CBUS functions. Word 0x0A is erased so it reads as 0xFFFF, and a backend that looked
// there instead of at 0x0E would not find a usable setting.
fakeusb::Chip Ftx(std::uint8_t address)
{
    fakeusb::Chip c = Ft232r(address);
    c.pid = 0x6015;
    c.bcd = 0x1000;
    c.eeprom.erase(0x0A);
    c.eeprom[0x0E] = 0x0808;
    return c;
}

// Every test gets a fresh fake bus, and TearDown checks rules that hold for the whole backend: no
// context or hot-plug callback left behind, and no call the real libraries would crash on.
class LibFtdiDriverTest : public ::testing::Test {
protected:
    void SetUp() override { fakeusb::Reset(clock); }
    void TearDown() override
    {
        // The driver has to go first, because the checks below count what is left after its
        // destructor has run.
        driver.reset();
        EXPECT_EQ(fakeusb::LiveContexts(), 0) << "a libusb context outlived the driver";
        // The streamed front() runs only when the expectation fails, so it is not called on an
        // empty list.
        EXPECT_TRUE(Bus().violations.empty()) << Bus().violations.front();
        const auto hotplug = fakeusb::HotplugState();
        EXPECT_TRUE(hotplug.registered.empty()) << "a hot-plug callback outlived the driver";
        EXPECT_TRUE(hotplug.violations.empty()) << hotplug.violations.front();
    }

    fakeusb::Bus& Bus() { return fakeusb::TheBus(); }
    // at() throws on a wrong index, which gtest reports as a failed test instead of reading past
    // the chips.
    fakeusb::Chip& Chip(std::size_t i) { return Bus().chips.at(i); }

    // The driver is made on first use, so a test can fill the bus beforehand. After driver.reset()
    // the next call here builds a new one, which is how the table tests start each row afresh and
    // how "once per driver" can be counted. The hint callback appends to the fixture's list.
    LibFtdiDriver& Driver()
    {
        if (!driver)
            driver = std::make_unique<LibFtdiDriver>(clock, [this](const std::string& l) { hints.push_back(l); });
        return *driver;
    }

    std::vector<AdapterEntry> Enumerate()
    {
        std::vector<AdapterEntry> out;
        EnumerateAdapters(Driver(), kSearchLimit, out);
        return out;
    }

    // The first listed adapter, opened and configured as a link would be.
    FtHandle OpenSerial()
    {
        // Checks here are EXPECT because gtest's ASSERT macros need a function that returns void.
        // With an empty list at(0) then throws, so the test still ends here. Opening alone does
        // not claim the adapter; SetBaudRate does, so the handle returned is a claimed link with a
        // read time-out of 1500 ms.
        const auto list = Enumerate();
        EXPECT_FALSE(list.empty());
        FtHandle h = 0;
        EXPECT_EQ(Driver().Open(list.at(0).driverIndex, h), ft::OK);
        EXPECT_EQ(Driver().SetBaudRate(h, 2400), ft::OK);
        EXPECT_EQ(Driver().SetTimeouts(h, 1500, 0), ft::OK);
        return h;
    }

    // Declared before the driver, which is given this clock, so the clock is built first and
    // destroyed last.
    VirtualClock clock;
    std::unique_ptr<LibFtdiDriver> driver;
    std::vector<std::string> hints;
};

TEST_F(LibFtdiDriverTest, enumerationRows_listOnlyFt232rAndFtx_openOnlyThose_takeNothingOver)
{
    struct Row {
        std::uint16_t vid, pid, bcd;
        bool inDeviceList;
        std::uint32_t chipType;
        bool accepted;
    };
    // Five of the seven rows belong in the device list; the ones left out have a foreign vendor id
    // or an FTDI product id that is not known. Only two are accepted. The first and sixth rows
    // share vendor and product id and differ in bcd alone, so 0x0600 against 0x0400 decides
    // between a 232R and a BM chip.
    const Row rows[] = {
        {0x0403, 0x6001, 0x0600, true, ft::DEVICE_232R, true},
        {0x0403, 0x6010, 0x0700, true, ft::DEVICE_2232H, false},
        {0x0403, 0x6015, 0x1000, true, ft::DEVICE_X_SERIES, true},
        {0x1234, 0x6001, 0x0600, false, 0, false},
        {0x0403, 0x6014, 0x0900, true, ft::DEVICE_232H, false},
        {0x0403, 0x6001, 0x0400, true, ft::DEVICE_BM, false},
        {0x0403, 0x1234, 0x0600, false, 0, false},
    };
    std::uint8_t address = 2;
    for (const auto& r : rows) {
        auto c = Ft232r(address);
        c.vid = r.vid;
        c.pid = r.pid;
        c.bcd = r.bcd;
        // The low port word equals the chip's address, starting at 2, so row i has the low word 2
        // + i. The increment comes after Ft232r() has already used the same address.
        c.eeprom[68] = address++;
        Bus().chips.push_back(c);
    }

    std::uint32_t count = 0;
    ASSERT_EQ(Driver().CreateDeviceInfoList(count), ft::OK);
    std::vector<std::uint32_t> types;
    for (std::uint32_t i = 0; i < count; ++i) {
        // 99 is a marker: a call that reports OK without filling in the type shows up in the
        // comparison.
        std::uint32_t t = 99;
        ASSERT_EQ(Driver().GetDeviceInfoDetail(i, t), ft::OK);
        types.push_back(t);
    }
    std::vector<std::uint32_t> expectedTypes;
    std::vector<std::uint32_t> expectedPorts;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if (rows[i].inDeviceList) expectedTypes.push_back(rows[i].chipType);
        // Rows 0 and 2 are accepted, so the expected ids have the low words 2 and 4, in bus order.
        if (rows[i].accepted) expectedPorts.push_back(PortIdFromWords(0x1234, static_cast<std::uint16_t>(2 + i)));
    }
    EXPECT_EQ(types, expectedTypes);

    std::vector<std::uint32_t> ports;
    for (const auto& e : Enumerate()) ports.push_back(e.portId);
    EXPECT_EQ(ports, expectedPorts);

    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        // Only accepted chips are opened, and a search claims nothing: the
        // kernel's serial driver keeps the adapter and no chip is reset.
        EXPECT_EQ(Chip(i).opens > 0, rows[i].accepted);
        EXPECT_TRUE(Chip(i).kernelDriver);
        EXPECT_EQ(Chip(i).resets, 0);
        EXPECT_EQ(Chip(i).chipBaud, 0);
    }
}

TEST_F(LibFtdiDriverTest, openAfterSearch_usesDevicesWhoseContextIsAlive)
{
    Bus().chips = {Ft232r(2), Ftx(3)};
    ASSERT_EQ(Enumerate().size(), 2u);
    // A second search replaces the list; devices of the first must not be
    // left with a dead context either.
    ASSERT_EQ(Enumerate().size(), 2u);
    // OpenSerial searches a third time, so the device opened comes from a list that has been
    // replaced twice.
    const FtHandle h = OpenSerial();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Driver().Close(h), ft::OK);
    // Violations are checked in TearDown: an open on a device whose libusb
    // context was freed is a crash with the real library.
}

TEST_F(LibFtdiDriverTest, claimedLink_holdsOneDeviceFile_eepromStillRead)
{
    Bus().chips = {Ft232r(2)};
    const FtHandle h = OpenSerial();
    ASSERT_NE(h, 0u);
    // libusb tries to reap on every open file of the adapter after each
    // transfer: the search's unclaimed file must not stay beside the link's.
    EXPECT_EQ(Chip(0).openFiles, 1);
    std::uint16_t w = 0;
    // The link is claimed by now, so this read has to go through the link's own device file, the
    // only one still open.
    EXPECT_EQ(Driver().ReadEE(h, 67, w), ft::OK);
    EXPECT_EQ(Driver().Close(h), ft::OK);
    EXPECT_EQ(Chip(0).openFiles, 0);
}

TEST_F(LibFtdiDriverTest, heldElsewhere_skipped_butSerialDriverUserListed)
{
    // A high word of 0 makes the port ids the plain numbers 1, 2 and 3. The three chips cover the
    // cases a search must tell apart: held by another libusb program, bound to the serial driver,
    // and free.
    auto heldByLibusb = Ft232r(2, 0, 1);
    heldByLibusb.kernelDriver = false;
    heldByLibusb.claimedElsewhere = true;
    auto ttyInUse = Ft232r(3, 0, 2); // bound to ftdi_sio: left alone by the search
    auto free = Ft232r(4, 0, 3);
    free.kernelDriver = false;
    Bus().chips = {heldByLibusb, ttyInUse, free};

    std::vector<std::uint32_t> ports;
    for (const auto& e : Enumerate()) ports.push_back(e.portId);
    // Id 1 is missing because its interface is taken. Id 2 stays listed even though the kernel's
    // driver is bound to it.
    EXPECT_EQ(ports, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_FALSE(Chip(2).claimed) << "the search released its check claim";

    // A link of this program that was not closed holds its adapter too.
    FtHandle link = 0;
    // The index counts the driver's whole device list, including the skipped chip, so 1 means
    // ttyInUse and not the second entry of the search result.
    ASSERT_EQ(Driver().Open(1, link), ft::OK);
    // Setting the baud rate claims the adapter and detaches the serial driver, so the second Open
    // meets an adapter in use.
    ASSERT_EQ(Driver().SetBaudRate(link, 2400), ft::OK);
    FtHandle again = 0;
    EXPECT_EQ(Driver().Open(1, again), ft::DEVICE_NOT_OPENED);
    EXPECT_EQ(Driver().Close(link), ft::OK);
    EXPECT_TRUE(Chip(1).kernelDriver) << "the serial driver is given back at close";
}

TEST_F(LibFtdiDriverTest, missingRights_oneHintPerSearch)
{
    auto a = Ft232r(2);
    a.openError = LIBUSB_ERROR_ACCESS;
    auto b = Ftx(3);
    b.openError = LIBUSB_ERROR_ACCESS;
    Bus().chips = {a, b};

    // Both adapters refuse to open, yet one hint is expected, since the advice is the same for
    // each. The second search brings the count to two, so the limit is per search and not per
    // driver.
    EXPECT_TRUE(Enumerate().empty());
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_NE(hints[0].find("plugdev"), std::string::npos);
    EXPECT_NE(hints[0].find("70-vorlo-ftdi.rules"), std::string::npos);
    Enumerate();
    EXPECT_EQ(hints.size(), 2u);
}

TEST_F(LibFtdiDriverTest, claimHappensOnlyForTheLink)
{
    Bus().chips = {Ft232r(2)};
    const auto list = Enumerate();
    FtHandle h = 0;
    ASSERT_EQ(Driver().Open(list.at(0).driverIndex, h), ft::OK);
    std::uint16_t w = 0;
    ASSERT_EQ(Driver().ReadEE(h, 67, w), ft::OK);
    EXPECT_EQ(w, 0x1234);
    // Open and an EEPROM read leave the interface alone. This lets a search read port ids while
    // another program uses the serial driver.
    EXPECT_FALSE(Chip(0).claimed);
    EXPECT_EQ(Chip(0).resets, 0);

    ASSERT_EQ(Driver().SetBaudRate(h, 2400), ft::OK);
    // The first serial call does the whole takeover: detach the kernel driver, claim, reset once,
    // and lower the latency timer from the chip's 16 ms to 2 ms.
    EXPECT_TRUE(Chip(0).claimed);
    EXPECT_FALSE(Chip(0).kernelDriver);
    EXPECT_EQ(Chip(0).resets, 1);
    EXPECT_EQ(Chip(0).latencyMs, 2);
    ASSERT_EQ(Driver().ReadEE(h, 68, w), ft::OK) << "EEPROM reads work on a claimed link too";
    EXPECT_EQ(w, 0x5678);
    EXPECT_EQ(Driver().Close(h), ft::OK);
    EXPECT_FALSE(Chip(0).claimed);
    EXPECT_TRUE(Chip(0).kernelDriver);
}

TEST_F(LibFtdiDriverTest, reads_endOnCountTimeoutOrUnplug)
{
    struct Row {
        const char* name;
        std::vector<std::pair<double, int>> arrivals; // time, byte count
        double unplugAtMs;
        FtStatus status;
        std::uint32_t got;
        double endsAtMs;
    };
    // A byte takes ten bit times, 10000 / 2400 or about 4.17 ms. With 10 of 42 bytes in, 32 are
    // missing and the read waits 31 byte times, about 129 ms, before it looks again. That is why
    // the unplugging at 100 ms is noticed only at 129 ms. A time-out is not an error: 30 of 42
    // bytes come back with OK after 1500 ms.
    const Row rows[] = {
        {"all at once", {{0, 42}}, -1, ft::OK, 42, 0},
        // After the first ten, 31 more byte times at 2400 baud before it looks again.
        {"spread over packets", {{0, 10}, {4, 20}, {30, 12}}, -1, ft::OK, 42, 31 * 10000.0 / 2400},
        {"30 of 42", {{0, 30}}, -1, ft::OK, 30, 1500},
        {"unplugged mid-read", {{0, 10}}, 100, ft::IO_ERROR, 10, 31 * 10000.0 / 2400},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The old driver must go before the fake is reset, because Reset() frees everything the
        // fake handed out, including the context that driver still uses.
        driver.reset();
        fakeusb::Reset(clock);
        Bus().chips = {Ft232r(2)};
        const FtHandle h = OpenSerial();
        // The fake takes arrival and unplug times as absolute clock times, so the offsets in the
        // table are added to the time after opening.
        const double t0 = clock.NowMs();
        // The values count up across all arrivals, so buf[i] == i further down shows that no byte
        // was lost, repeated or swapped where packets meet.
        std::uint8_t value = 0;
        for (const auto& [at, n] : r.arrivals) {
            std::vector<std::uint8_t> bytes;
            for (int i = 0; i < n; ++i) bytes.push_back(value++);
            Chip(0).arrivals.push_back({t0 + at, bytes});
        }
        if (r.unplugAtMs >= 0) Chip(0).unplugAtMs = t0 + r.unplugAtMs;

        std::uint8_t buf[42] = {};
        std::uint32_t got = 0;
        EXPECT_EQ(Driver().Read(h, buf, 42, got), r.status);
        EXPECT_EQ(got, r.got);
        EXPECT_NEAR(clock.NowMs() - t0, r.endsAtMs, 1.0);
        for (std::uint32_t i = 0; i < got; ++i) ASSERT_EQ(buf[i], i);
        Driver().Close(h);
    }
}

// The device's answer byte by byte at 2400 baud, as the chip receives it.
constexpr double kByteMs = 10000.0 / 2400;

TEST_F(LibFtdiDriverTest, reads_followTheLine_fewTransfers_neverPastTheTimeout)
{
    struct Row {
        const char* name;
        std::uint32_t request;            // bytes written first (the answer follows them)
        double startMs;                   // the answer starts this late after the request
        std::uint32_t sent;               // answer bytes the device sends
        std::vector<std::uint32_t> reads; // the reads that take them, in turn
        double stopMs;                    // >= 0: the chip answers no IN request from then on
        std::uint32_t got;                // by the last read
        double lateMs;                    // the last read ends at most this after its last byte (or time-out)
        int transfers;                    // bulk IN transfers of all reads, at most
    };
    const Row rows[] = {
        // Echo and record of a read-all: the line time plus one latency period.
        {"read-all in one read", 3, 0, 51, {51}, -1, 51, 2.0, 3},
        {"read-all, echo then record", 3, 0, 51, {3, 48}, -1, 48, 2.0, 3},
        // The reply goes on from its echo: its wait must not end a byte
        // early, or the last byte waits a latency period in the chip.
        {"identify, echo then reply", 3, 0, 8, {3, 5}, -1, 5, 0.5, 2},
        {"answer 20 ms late", 67, 20, 1, {1}, -1, 1, 16.0, 15},
        {"nothing comes", 3, 0, 0, {51}, -1, 0, 1.0, 110},
        {"chip stops answering IN requests", 3, 0, 51, {51}, 0, 0, 1.0, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        driver.reset();
        fakeusb::Reset(clock);
        Bus().chips = {Ft232r(2)};
        const FtHandle h = OpenSerial();
        clock.SleepMs(100); // the chip's previous answer lies well back
        const double t0 = clock.NowMs();
        const std::vector<std::uint8_t> request(r.request, 0x55);
        std::uint32_t written = 0;
        ASSERT_EQ(Driver().Write(h, request.data(), r.request, written), ft::OK);
        // The answer starts once the request has left the line. For the read-all rows, 3 request
        // bytes take 12.5 ms and the 51st answer byte arrives after 54 byte times, at 225 ms. The
        // loop adds a byte time before each push, because a byte reaches the chip only when it is
        // complete.
        double arrival = t0 + r.request * kByteMs + r.startMs;
        for (std::uint32_t i = 0; i < r.sent; ++i) {
            arrival += kByteMs;
            Chip(0).arrivals.push_back({arrival, {static_cast<std::uint8_t>(i)}});
        }
        if (r.stopMs >= 0) Chip(0).inStopsAtMs = t0 + r.stopMs;
        // Transfers made while opening are subtracted, so the limit applies to the reads alone.
        const int transfers0 = Chip(0).inTransfers;

        std::vector<std::uint8_t> buf(64);
        std::uint32_t got = 0;
        double lastReadStart = t0;
        // Each read starts again at the front of the buffer and overwrites got, so the table's
        // count is that of the last read: 48 and not 51 when the echo was read separately.
        for (const auto n : r.reads) {
            lastReadStart = clock.NowMs();
            EXPECT_EQ(Driver().Read(h, buf.data(), n, got), ft::OK);
        }
        // A last read that was filled should end with the arrival of the last byte. Otherwise it
        // has to use its full 1500 ms, counted from its own start and not from the request.
        const double expectedEnd = r.got > 0 && r.got == r.reads.back() ? arrival : lastReadStart + 1500;
        EXPECT_EQ(got, r.got);
        // The small allowance is for floating-point rounding only; a read must not return before
        // its last byte or its time-out.
        EXPECT_GE(clock.NowMs(), expectedEnd - 0.001);
        EXPECT_LE(clock.NowMs(), expectedEnd + r.lateMs);
        EXPECT_LE(Chip(0).inTransfers - transfers0, r.transfers);
        for (const unsigned t : Chip(0).inTimeouts) EXPECT_LE(t, 1500u) << "libusb may wait longer than the read";
        Driver().Close(h);
    }
}

TEST_F(LibFtdiDriverTest, lineError_noAnswer_readRunsToItsTimeout_laterBytesStillCome)
{
    Bus().chips = {Ft232r(2)};
    const FtHandle h = OpenSerial();
    const double t0 = clock.NowMs();
    // A break where the answer should be (it reads 0x00, the bootloader's
    // "block programmed"), then two clean bytes of the next answer.
    Chip(0).arrivals = {{t0 + 5, {0x00}}, {t0 + 2000, {0x12, 0x34}}};
    // The fake finds damaged arrivals by their time, so this must be exactly the same value as in
    // the arrival above.
    Chip(0).damagedArrivals = {t0 + 5};
    // The markers 0xEE and 9 differ from the results expected, so a read that leaves its outputs
    // untouched fails the checks.
    std::uint8_t buf[2] = {0xEE, 0xEE};
    std::uint32_t got = 9;
    EXPECT_EQ(Driver().Read(h, buf, 1, got), ft::OK);
    EXPECT_EQ(got, 0u);
    EXPECT_NEAR(clock.NowMs() - t0, 1500, 1.0);
    // This read starts at 1500 ms with a time-out of its own, so the bytes due at 2000 ms fall
    // within it. The damaged 0x00 must not come first.
    EXPECT_EQ(Driver().Read(h, buf, 2, got), ft::OK);
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(buf[0], 0x12);
    Driver().Close(h);
}

TEST_F(LibFtdiDriverTest, latencyTimer_setTo2msAndReadBack_mismatchSaidOncePerDriver)
{
    struct Row {
        const char* name;
        bool ignored, readFails;
        const char* hint; // part of the one hint, or nullptr for none
    };
    const Row rows[] = {
        {"taken", false, false, nullptr},
        {"kept at 16 ms", true, false, "16 ms statt 2 ms"},
        {"not readable", false, true, "nicht zurücklesen"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        driver.reset();
        hints.clear();
        fakeusb::Reset(clock);
        // Two adapters with the same trouble show that the hint comes once per driver. The second
        // has port id 4712, so the text also tells which adapter it was given for.
        Bus().chips = {Ft232r(2), Ft232r(3, 0, 4712)};
        for (auto& c : Bus().chips) {
            c.latencySetIgnored = r.ignored;
            c.latencyReadFails = r.readFails;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            const auto list = Enumerate();
            FtHandle h = 0;
            ASSERT_EQ(Driver().Open(list.at(i).driverIndex, h), ft::OK);
            ASSERT_EQ(Driver().SetBaudRate(h, 2400), ft::OK);
            Driver().Close(h);
        }
        // Only the ignored request leaves the timer at 16 ms. When just the reading back fails,
        // the setting has still taken effect.
        EXPECT_EQ(Chip(0).latencyMs, r.ignored ? 16 : 2);
        if (r.hint == nullptr) {
            EXPECT_TRUE(hints.empty());
            continue;
        }
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_NE(hints[0].find(r.hint), std::string::npos) << hints[0];
        EXPECT_NE(hints[0].find("305419896"), std::string::npos) << hints[0]; // 0x12345678, the first adapter
    }
}

TEST_F(LibFtdiDriverTest, modemStatus_transmitterEmptyBitGivesEmptyQueue)
{
    struct Row {
        std::uint16_t status;
        std::uint32_t txQueue;
    };
    // The line status is the high byte, and only its 0x40 bit, transmitter empty, counts. 0x2011
    // has just 0x20 set: the holding register is empty but a byte may still be shifting out, so
    // the queue must not read as empty. The queue value is 0 or 1, not a number of bytes.
    const Row rows[] = {{0x6011, 0}, {0x0011, 1}, {0xE011, 0}, {0x8011, 1}, {0x2011, 1}, {0x40F1, 0}, {0xFFFF, 0}};
    Bus().chips = {Ft232r(2)};
    const FtHandle h = OpenSerial();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.status);
        Chip(0).modemStatus = r.status;
        std::uint32_t rx = 9, tx = 9, ev = 9;
        ASSERT_EQ(Driver().GetStatus(h, rx, tx, ev), ft::OK);
        EXPECT_EQ(tx, r.txQueue);
    }
    Driver().Close(h);
}

TEST_F(LibFtdiDriverTest, purgeFlags_mapToTheMatchingFlush)
{
    Bus().chips = {Ft232r(2)};
    const FtHandle h = OpenSerial();
    EXPECT_EQ(Driver().Purge(h, ft::PURGE_RX), ft::OK);
    EXPECT_EQ(Driver().Purge(h, ft::PURGE_TX), ft::OK);
    EXPECT_EQ(Driver().Purge(h, ft::PURGE_RX | ft::PURGE_TX), ft::OK);
    // Clearing both directions has to be one tcioflush, not two separate flushes. The exact
    // comparison also shows that opening and configuring the link flushed nothing.
    EXPECT_EQ(Chip(0).flushes, (std::vector<std::string>{"tciflush", "tcoflush", "tcioflush"}));
    Driver().Close(h);
}

TEST_F(LibFtdiDriverTest, baudRateInCbusMode_isNotMultipliedByFour)
{
    Bus().chips = {Ft232r(2)};
    const FtHandle h = OpenSerial();
    EXPECT_EQ(Chip(0).chipBaud, 2400);
    ASSERT_EQ(Driver().SetBitMode(h, 0xFC, ft::BITMODE_CBUS_BITBANG), ft::OK);
    ASSERT_EQ(Driver().SetBaudRate(h, 2400), ft::OK);
    // libftdi multiplies the requested rate by four while a bit-bang mode is on. Unless the
    // backend allows for that, 2400 would reach the chip as 9600 and the link would fall silent
    // after the first change of the control lines.
    EXPECT_EQ(Chip(0).chipBaud, 2400);
    Driver().Close(h);
}

TEST_F(LibFtdiDriverTest, cbusLines_maskLayoutAndLevelsKeptAcrossReopen)
{
    Bus().chips = {Ft232r(2)};
    MemoryLog log;
    LinkEnv env{Driver(), clock, log, nullptr, {}};
    FtHandle h = OpenSerial();
    // Pins start unknown (0); CBUS1 is set by hand, then the two lines move.
    ASSERT_EQ(Driver().SetBitMode(h, 0xF2, ft::BITMODE_CBUS_BITBANG), ft::OK);
    // In the mask sent to the chip the high nibble makes pins outputs and the low nibble holds
    // their levels. In the last argument here the high nibble picks the lines to change and the
    // low nibble gives their new levels. So 0x88 raises CBUS3, turning 0xF2 into 0xFA, and 0x44
    // raises CBUS2, giving 0xFE. CBUS1 stays high throughout.
    ASSERT_EQ(SetCbusLines(env, h, 0x0F, 0x88), 0);
    ASSERT_EQ(SetCbusLines(env, h, 0x0F, 0x44), 0);
    EXPECT_EQ(Chip(0).bitmodeMasks, (std::vector<std::uint8_t>{0xF2, 0xFA, 0xFE}));
    Driver().Close(h);

    h = OpenSerial();
    std::uint8_t levels = 0;
    ASSERT_EQ(Driver().GetBitMode(h, levels), ft::OK);
    EXPECT_EQ(levels, 0x0E) << "CBUS0/1 keep their levels across a reopen";
    // 0x80 picks CBUS3 with level 0, so 0xFE becomes 0xF6. Had the levels been lost at the reopen,
    // CBUS1 and CBUS2 would drop here as well.
    ASSERT_EQ(SetCbusLines(env, h, 0x0F, 0x80), 0);
    EXPECT_EQ(Chip(0).bitmodeMasks.back(), 0xF6);
    Driver().Close(h);
}

TEST_F(LibFtdiDriverTest, cbusFunctionsFromAdapterEeprom_oneHintPerLinkWhenNotIo)
{
    struct Row {
        std::uint16_t pid, bcd, word, value;
        bool hint;
    };
    // On the FT232R both nibbles of the high byte must be A, while the low byte does not matter:
    // 0xAA31 gives no hint, 0x0A00 and 0xA100 do. On the FT-X both bytes of word 0x0E must be 8,
    // so 0x0008 and 0x0800 each give one.
    const Row rows[] = {
        {0x6001, 0x0600, 0x0A, 0xAA00, false}, {0x6001, 0x0600, 0x0A, 0xAA31, false},
        {0x6001, 0x0600, 0x0A, 0x0A00, true},  {0x6001, 0x0600, 0x0A, 0xA100, true},
        {0x6015, 0x1000, 0x0E, 0x0808, false}, {0x6015, 0x1000, 0x0E, 0x0008, true},
        {0x6015, 0x1000, 0x0E, 0x0800, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        driver.reset();
        hints.clear();
        fakeusb::Reset(clock);
        auto c = Ft232r(2);
        c.pid = r.pid;
        c.bcd = r.bcd;
        c.eeprom = {{67, 0}, {68, 4711}, {r.word, r.value}};
        Bus().chips = {c};
        // Two links with two mode changes each: two hints, not four, show that the hint is given
        // once per link.
        for (int link = 0; link < 2; ++link) {
            const FtHandle h = OpenSerial();
            Driver().SetBitMode(h, 0xF0, ft::BITMODE_CBUS_BITBANG);
            Driver().SetBitMode(h, 0xF4, ft::BITMODE_CBUS_BITBANG);
            Driver().Close(h);
        }
        ASSERT_EQ(hints.size(), r.hint ? 2u : 0u);
        if (r.hint) {
            EXPECT_NE(hints[0].find("4711"), std::string::npos) << hints[0];
            EXPECT_NE(hints[0].find("ftdi_eeprom"), std::string::npos);
        }
    }
}

TEST_F(LibFtdiDriverTest, unpluggedAdapter_callsFailWithoutHanging)
{
    Bus().chips = {Ft232r(2)};
    const FtHandle h = OpenSerial();
    Chip(0).unplugAtMs = clock.NowMs();
    std::uint32_t rx = 0, tx = 0, ev = 0, written = 0;
    EXPECT_NE(Driver().GetStatus(h, rx, tx, ev), ft::OK);
    const std::uint8_t frame[3] = {1, 2, 3};
    EXPECT_NE(Driver().Write(h, frame, 3, written), ft::OK);
    std::uint8_t levels = 0;
    EXPECT_NE(Driver().SetBitMode(h, 0xF4, ft::BITMODE_CBUS_BITBANG), ft::OK);
    // The result is left unchecked on purpose of the test's claim: the call only has to return on
    // an adapter that is gone.
    Driver().GetBitMode(h, levels);
    Driver().Close(h);
    EXPECT_TRUE(Enumerate().empty());
}

// Messages quote libftdi's or libusb's reason instead of a vendor driver
// call; a reason belongs to the call that failed, not to later ones. libusb's
// reasons speak the program's language (libftdi1 has only English ones).
TEST_F(LibFtdiDriverTest, failedCalls_giveLibftdisOrLibusbsReason_inTheProgramsLanguage_onlyUntilTheNextCall)
{
    const struct {
        const char* language;
        const char* gone;
    } cases[] = {
        {"en", "No such device (it may have been disconnected)"},
        {"de", "Kein passendes Ger\xc3\xa4t gefunden (es k\xc3\xb6nnte entfernt worden sein)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        driver.reset();
        fakeusb::Reset(clock);
        // Set while no driver exists, so the one built by OpenSerial starts out in this language.
        SetupTranslation(nullptr, c.language);
        Bus().chips = {Ft232r(2)};
        const FtHandle h = OpenSerial();
        EXPECT_EQ(Driver().LastErrorText(h), "");
        Chip(0).unplugAtMs = clock.NowMs();
        EXPECT_NE(Driver().SetBitMode(h, 0xF4, ft::BITMODE_CBUS_BITBANG), ft::OK);
        // The same English text is expected in both rows because it comes from libftdi, whereas
        // the failed read below gives libusb's reason, which is translated.
        EXPECT_EQ(Driver().LastErrorText(h), "unable to configure bitbang mode. Perhaps not a BM/R-type chip?");
        std::uint8_t buf[3];
        std::uint32_t got = 0;
        EXPECT_NE(Driver().Read(h, buf, 3, got), ft::OK);
        EXPECT_EQ(Driver().LastErrorText(h), c.gone);
        // Setting time-outs succeeds even with the adapter gone, and a call that succeeds clears
        // the previous reason. A handle that was never given out has an empty reason too.
        EXPECT_EQ(Driver().SetTimeouts(h, 1500, 0), ft::OK);
        EXPECT_EQ(Driver().LastErrorText(h), "");
        EXPECT_EQ(Driver().LastErrorText(h + 1), "");
        Driver().Close(h);
    }
    // Puts the language back to German, the language of the hint texts that the latency timer test
    // looks for.
    SetupTranslation(nullptr, "de");
}

TEST_F(LibFtdiDriverTest, claimRefused_everyLaterSerialCallGivesTheClaimsReason)
{
    Bus().chips = {Ft232r(2)};
    Bus().chips[0].kernelDriver = false;
    const auto list = Enumerate();
    ASSERT_EQ(list.size(), 1u);
    FtHandle h = 0;
    ASSERT_EQ(Driver().Open(list[0].driverIndex, h), ft::OK);
    // Taken only after the search and Open, since a search would have skipped an adapter held
    // elsewhere. The refusal therefore comes at the first serial call, which is where the claim is
    // made.
    Chip(0).claimedElsewhere = true;
    EXPECT_NE(Driver().SetBitMode(h, 0xF4, ft::BITMODE_CBUS_BITBANG), ft::OK);
    const std::string reason = Driver().LastErrorText(h);
    EXPECT_NE(reason.find("unable to claim usb device"), std::string::npos) << reason;
    std::uint8_t levels = 0;
    EXPECT_EQ(Driver().GetBitMode(h, levels), ft::OK); // not in CBUS mode: the remembered levels
    // The successful GetBitMode in between must not lose the reason: a serial call on this handle
    // fails again with the claim's own text, not with a follow-on error.
    EXPECT_NE(Driver().SetBaudRate(h, 2400), ft::OK);
    EXPECT_EQ(Driver().LastErrorText(h), reason);
    Driver().Close(h);
}

// What a watch's callbacks saw; waits for them on the test's thread.
struct Seen {
    // Guards the fields below, which the watch's thread writes and the test's thread reads.
    std::mutex lock;
    std::condition_variable cv;
    int calls = 0;
    std::vector<std::uint32_t> listed; // the device count a search in the callback gave
    bool onOwnThread = true;

    std::function<void()> Callback(FtdiDriver& driver)
    {
        // Taken when the callback is made, so it is the test's own thread that later calls are
        // compared with.
        const auto caller = std::this_thread::get_id();
        return [this, &driver, caller] {
            std::uint32_t n = 0;
            // The search runs before the lock is taken, so a test thread waiting on these fields
            // is not held up by it.
            driver.CreateDeviceInfoList(n);
            std::lock_guard guard(lock);
            ++calls;
            listed.push_back(n);
            // Once false it stays false, so a single call on the wrong thread is enough to fail
            // the test.
            onOwnThread = onOwnThread && std::this_thread::get_id() != caller;
            cv.notify_all();
        };
    }
    // The limit only keeps a lost event from hanging the suite.
    bool WaitFor(int n)
    {
        std::unique_lock guard(lock);
        // The condition is checked before waiting, so an event that was handled earlier is not
        // missed. The limit is in real time, because the callback runs on a real thread and not on
        // the virtual clock.
        return cv.wait_for(guard, std::chrono::seconds(20), [&] { return calls >= n; });
    }
};

TEST_F(LibFtdiDriverTest, hotplug_arrivalsAndDeparturesOfFt232rAndFtx_reachTheCallbackOnItsOwnThread)
{
    Bus().chips = {Ft232r(2)};
    Seen seen;
    ASSERT_TRUE(Driver().WatchDeviceChanges(seen.Callback(Driver())));
    const auto registered = fakeusb::HotplugState().registered;
    EXPECT_EQ(registered, (std::vector<std::pair<int, int>>{{0x0403, 0x6001}, {0x0403, 0x6015}}));

    // PlugEvent only queues the notice and leaves the chips on the bus as they are, which is why
    // both searches in the callback still count one device. Waiting after each event ties one call
    // to one event.
    fakeusb::PlugEvent(0x0403, 0x6015, true);
    ASSERT_TRUE(seen.WaitFor(1));
    fakeusb::PlugEvent(0x0403, 0x6001, false);
    ASSERT_TRUE(seen.WaitFor(2));
    std::lock_guard guard(seen.lock);
    EXPECT_TRUE(seen.onOwnThread);
    // The callback may search at once: it does not run inside libusb.
    EXPECT_EQ(seen.listed, (std::vector<std::uint32_t>{1, 1}));
}

TEST_F(LibFtdiDriverTest, hotplug_replacedCallbackAloneIsCalled_emptyCallbackStopsTheThread_watchRestarts)
{
    Seen first, second, third;
    ASSERT_TRUE(Driver().WatchDeviceChanges(first.Callback(Driver())));
    ASSERT_TRUE(Driver().WatchDeviceChanges(second.Callback(Driver())));
    fakeusb::PlugEvent(0x0403, 0x6001, true);
    ASSERT_TRUE(second.WaitFor(1));

    // An empty callback ends the watch, and false here means that nobody is watching now, not that
    // something failed.
    EXPECT_FALSE(Driver().WatchDeviceChanges({}));
    const auto stopped = fakeusb::HotplugState();
    EXPECT_TRUE(stopped.registered.empty());
    // The thread has been joined: no event handling happens any more.
    fakeusb::PlugEvent(0x0403, 0x6001, true);
    // The count was copied after the stop, so a thread still handling events would push it up once
    // the new event is queued.
    EXPECT_EQ(fakeusb::HotplugState().handlingCalls, stopped.handlingCalls);

    ASSERT_TRUE(Driver().WatchDeviceChanges(third.Callback(Driver())));
    fakeusb::PlugEvent(0x0403, 0x6015, false);
    ASSERT_TRUE(third.WaitFor(1));
    // Takes both locks together without a risk of deadlock. The replaced callback was never
    // called, and the second saw only the event sent during its own watch.
    std::scoped_lock guard(first.lock, second.lock);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
}

TEST_F(LibFtdiDriverTest, hotplug_withoutLibusbSupport_refused_callerRescansItself)
{
    fakeusb::SetHotplugCapable(false);
    Seen seen;
    // The refusal must leave no trace: no callback registered and no event handling started, so
    // the caller can fall back to searching by itself.
    EXPECT_FALSE(Driver().WatchDeviceChanges(seen.Callback(Driver())));
    EXPECT_TRUE(fakeusb::HotplugState().registered.empty());
    EXPECT_EQ(fakeusb::HotplugState().handlingCalls, 0);
}

TEST_F(LibFtdiDriverTest, hotplug_driverDestroyedWhileWatching_stopsBeforeItsContextEnds)
{
    Seen seen;
    ASSERT_TRUE(Driver().WatchDeviceChanges(seen.Callback(Driver())));
    fakeusb::PlugEvent(0x0403, 0x6015, true);
    ASSERT_TRUE(seen.WaitFor(1));
    // The watch is still on here, so the destructor itself has to deregister the callbacks and end
    // the thread before it frees the context.
    driver.reset(); // TearDown: no callback left, no event handling on the dead context
}

} // namespace
} // namespace vorlo
