// The update as every front end runs it: the command, the link closed for
// the bootloader, the image, the transfer on its own link, the link again.

#include "tests/update/transfer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vorlo::test {
namespace {

using Lines = std::vector<std::string>;

// One 16-byte record at address 0 makes a one-block transfer, the shortest that still programs
// something.
const std::string kSmallHex = Data(0x0000, 16, 1) + "\n" + kEnd + "\n";

// Matches whole entries, so a longer event that merely contains the word is not counted.
int Count(const std::vector<std::string>& events, const std::string& what)
{
    return static_cast<int>(std::count(events.begin(), events.end(), what));
}

// Each row runs in a fresh world. A flashed update opens two links, one for the transfer and one
// to give the caller a normal link again; a refused image opens only the second. After a cancel or
// an interruption no link is given back. When the command fails on a pulled adapter, the caller's
// handle stays non-zero and nothing is opened.
TEST(UpdateFlow, everyEnd_theLinkItLeaves_andWhatWasLogged)
{
    enum class Choice { Image, Nothing, Cancel };
    const struct {
        const char* name;
        const char* adapter;
        bool linkOpen;   // the caller's normal link before
        Choice choice;
        bool interrupted;
        UpdateEnd end;
        bool linkAfter;  // a normal link open afterwards
        int opens;       // links opened by the flow
        bool programmed;
    } cases[] = {
        {"flashed", "", true, Choice::Image, false, UpdateEnd::Transferred, true, 2, true},
        {"cancelled", "", true, Choice::Cancel, false, UpdateEnd::Cancelled, false, 0, false},
        {"imageRefused", "", true, Choice::Nothing, false, UpdateEnd::NoImage, true, 1, false},
        {"interrupted", "", true, Choice::Image, true, UpdateEnd::Transferred, false, 1, true},
        {"noLink", "", false, Choice::Image, false, UpdateEnd::NoLink, false, 0, false},
        {"adapterPulled", R"(,"unplugAtMs": 5000)", true, Choice::Image, false, UpdateEnd::NotEntered, true, 0, false},
    };
    for (const auto& c : cases) {
        vorlo::testing::SimWorld w(vorlo::testing::OneAdapter(c.adapter));
        FtHandle link = 0;
        if (c.linkOpen) {
            link = OpenLink(*w.env, kPort, kLinkBaud);
            CommandModePowerUp(*w.env, link);
        }
        // Moves the clock past 5000 ms, when adapterPulled loses its adapter: the link is opened
        // while the adapter is there, but the update command finds it gone.
        w.clock.SleepMs(5000);
        w.log.Clear();
        // The set-up's own open is already in the trace; counting from here leaves only the
        // flow's.
        const std::size_t before = w.Events().size();
        FirmwareImage image = ImageOf(kSmallHex);
        RecordingView view;
        KnownAdapter adapter{kPort, std::nullopt};
        int chosen = 0;
        UpdateJob job{*w.env, link, adapter, view,
                      [&] {
                          // The image is asked for only once the device is in update mode, so the
                          // NoLink and NotEntered rows must leave this at 0. The second value of
                          // ImageChoice marks a cancel; a null image without it ends as NoImage.
                          ++chosen;
                          if (c.choice == Choice::Cancel) return ImageChoice{nullptr, true};
                          return ImageChoice{c.choice == Choice::Image ? &image : nullptr, false};
                      },
                      nullptr, {}, [&] { return c.interrupted; }};
        const UpdateResult r = RunUpdate(job);
        EXPECT_EQ(r.end, c.end) << c.name;
        EXPECT_EQ(r.Programmed(), c.programmed) << c.name;
        EXPECT_EQ(link != 0, c.linkAfter) << c.name;
        const bool entered = c.end != UpdateEnd::NoLink && c.end != UpdateEnd::NotEntered;
        EXPECT_EQ(chosen, entered ? 1 : 0) << c.name;
        // A transfer that ends clears the log for its result.
        if (c.programmed) {
            EXPECT_EQ(w.log.lines, Lines{"Programmierung erfolgreich!\nBitte neu verbinden!"}) << c.name;
        } else {
            ASSERT_FALSE(w.log.lines.empty()) << c.name;
            EXPECT_EQ(w.log.lines.front(), "-> schalte Gerät in den Updatemodus !") << c.name;
            EXPECT_EQ(Count(w.log.lines, "Gerät ist im Updatemodus!"), entered ? 1 : 0) << c.name;
        }
        const auto all = w.Events();
        const std::vector<std::string> events(all.begin() + static_cast<long>(before), all.end());
        EXPECT_EQ(Count(events, "open"), c.opens) << c.name;
        // A link left open by the flow belongs to the caller, who has to close it.
        if (link != 0) CloseLink(*w.env, link);
        DestroyFirmwareImage(image);
    }
}

TEST(UpdateFlow, theTransferOpensTheAdapterAsTheCallerGaveIt)
{
    // The flow sends the command on the caller's link but opens the
    // transfer's own by the PortId.
    vorlo::testing::SimWorld w(vorlo::testing::OneAdapter());
    FtHandle link = OpenLink(*w.env, kPort, kLinkBaud);
    CommandModePowerUp(*w.env, link);
    FirmwareImage image = ImageOf(kSmallHex);
    RecordingView view;
    // No adapter has this port, so the command works on the open link but the transfer's own link
    // cannot be opened.
    KnownAdapter elsewhere{4242, std::nullopt};
    UpdateJob job{*w.env, link, elsewhere, view, [&] { return ImageChoice{&image, false}; }};
    const UpdateResult r = RunUpdate(job);
    EXPECT_EQ(r.end, UpdateEnd::LinkNotOpened);
    EXPECT_TRUE(view.started.empty());
    // The caller's link was closed for the transfer and its handle zeroed, and no link replaced
    // it.
    EXPECT_EQ(link, 0u);
    DestroyFirmwareImage(image);
}

TEST(KnownAdapter, aKnownAdapterOpensWithoutASearch_aStalePlaceIsSearchedAgain)
{
    const std::string two = R"({"adapters":[{"chipType":5,"portId":1001,"device":{}},{"chipType":5,"portId":1002,"device":{}}]})";
    vorlo::testing::SimWorld w(two);
    // Without a known index the first open searches, then stores the index it found: 1 for the
    // second adapter listed.
    KnownAdapter second{1002, std::nullopt};
    FtHandle h = OpenLink(*w.env, second, kLinkBaud);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(second.driverIndex, 1u);
    CloseLink(*w.env, h);

    // A search would now find nothing: only the known place opens.
    w.env->openLimit = 0;
    h = OpenLink(*w.env, second, kLinkBaud);
    EXPECT_NE(h, 0u);
    CloseLink(*w.env, h);
    // A bare port number needs the search, so its failure shows that the open above did without
    // one.
    EXPECT_EQ(OpenLink(*w.env, 1002, kLinkBaud), 0u);

    // The place holds another adapter: the search finds the right one.
    w.env->openLimit = 20;
    // Index 0 belongs to port 1001, so the open has to notice the mismatch, search, and correct
    // the index to 1.
    KnownAdapter stale{1002, 0u};
    h = OpenLink(*w.env, stale, kLinkBaud);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(stale.driverIndex, 1u);
    CloseLink(*w.env, h);
}

} // namespace
} // namespace vorlo::test
