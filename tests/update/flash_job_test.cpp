/*
 * Checks entry into update mode and the flash job from a hex file against a simulated adapter and
 * device. Each job test writes its hex text to a temporary file, lets Bootloading bring the device
 * into its bootloader, and then calls FlashFromFile. The job has to load the file before it opens
 * the port, so a failed load leaves the wire trace empty. Wire() skips the set-up traffic, so an
 * "open" in it belongs to the job itself.
 */
#include "tests/update/transfer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vorlo::test {
namespace {

using Lines = std::vector<std::string>;

class TempHex {
public:
    explicit TempHex(const std::string& text)
    {
        // The name is built from the seed and the running test's name, so two TempHex objects
        // alive in one test would share one file.
        path_ = (std::filesystem::temp_directory_path() /
                 ("vorlo-update-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".hex"))
                    .string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the job reads it. Binary mode keeps CR LF exactly as given.
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempHex() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool Contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(EnterUpdate, answerMissingCountsAsEntered_driverErrorFails)
{
    const struct {
        const char* name;
        const char* device;
        const char* adapter;
        double waitMs; // after the connect, before the frame
        bool ok;
        Lines log;
    } cases[] = {
        {"answered", "", "", 0, true, {}},
        {"noAnswer", R"("faults": [{"kind": "noReply", "on": "enterUpdate"}])", "", 0, true, {}},
        {"adapterPulled", "", R"(,"unplugAtMs": 5000)", 5000, false, {"-> AUFRUF Updatemodus FEHLGESCHLAGEN!"}},
    };
    for (const auto& c : cases) {
        vorlo::testing::SimWorld w(vorlo::testing::OneAdapter(c.adapter, c.device));
        const FtHandle h = OpenLink(*w.env, kPort, kLinkBaud);
        CommandModePowerUp(*w.env, h);
        w.clock.SleepMs(c.waitMs);
        // Drops the lines of the connect, so the comparison below sees only what EnterUpdateMode
        // logs.
        w.log.Clear();
        EXPECT_EQ(EnterUpdateMode(*w.env, h), c.ok) << c.name;
        EXPECT_EQ(w.log.lines, c.log) << c.name;
        if (c.ok) {
            // The third byte is the sum of the first two modulo 256: 0xFA + 0xFF = 0x1F9, which
            // leaves F9.
            EXPECT_TRUE(Contains(w.Events(), "tx FA FF F9")) << c.name;
        }
    }
}

TEST(FlashJob, loadFailures_nothingOpenedNothingSent)
{
    // The first record is valid, so the load fails only at the second line, after data was already
    // read.
    TempHex bad(Data(0, 4) + "\nrubbish\n");
    const struct {
        std::string path;
        Lines log;
    } cases[] = {
        {"/nonexistent/firmware.hex", {"Fehler: kann Datei nicht öffnen"}},
        {bad.path(), {"Fehler: Datei " + bad.path() + " ist kein gueltges Hex-File\n"}},
    };
    for (const auto& c : cases) {
        Bootloading b;
        RecordingView view;
        const FlashJobResult r = FlashFromFile(*b.w.env, kPort, c.path, view);
        EXPECT_FALSE(r.load.ok()) << c.path;
        EXPECT_FALSE(r.linkOpened) << c.path;
        EXPECT_EQ(b.w.log.lines, c.log) << c.path;
        EXPECT_TRUE(b.Wire().empty()) << c.path;
    }
}

TEST(FlashJob, ownLinkCannotOpen_nothingSent)
{
    Bootloading b;
    TempHex hex(Data(0, 4) + "\n" + kEnd + "\n");
    RecordingView view;
    const FlashJobResult r = FlashFromFile(*b.w.env, 4242, hex.path(), view);
    EXPECT_TRUE(r.load.ok());
    EXPECT_FALSE(r.linkOpened);
    EXPECT_TRUE(b.Wire().empty());
    EXPECT_TRUE(view.started.empty());
}

TEST(FlashJob, flashesOnItsOwnLinkAndClosesIt)
{
    Bootloading b;
    // CR LF, as the tools that make these files write them.
    TempHex hex(Data(0x0000, 16, 1) + "\r\n" + Data(0x0010, 16, 17) + "\r\n" + kEnd + "\r\n");
    RecordingView view;
    const FlashJobResult r = FlashFromFile(*b.w.env, kPort, hex.path(), view);
    EXPECT_TRUE(r.Programmed());
    const auto wire = b.Wire();
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(wire.front(), "open");
    EXPECT_EQ(wire.back(), "close");
    // The second record starts at 0x0010 with value 17, so its last byte, at 0x001F, is 17 + 15 =
    // 32.
    EXPECT_EQ(b.Device().Flash()[0x1F], 32);
    EXPECT_EQ(b.w.log.lines, Lines{"Programmierung erfolgreich!\nBitte neu verbinden!"});
}

} // namespace
} // namespace vorlo::test
