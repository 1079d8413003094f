/*
 * Tests the chart window that opens with service-mode polling and plots the levels from the
 * polling read-alls. The button sbAbfrage switches polling on and off, and Tick stands in for the
 * timer, so a test decides exactly how many samples arrive. The chart is attached to the form and
 * uses the same simulated clock, and it must disappear however polling ends. Its place on the
 * screen is kept as a preference, which is why the fixture clears those first. Placement and
 * drawing are also checked directly, without a device.
 */
#include "app/level_chart.h"
#include "app/level_chart_window.h"
#include "tests/app/service_test_support.h"

#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

class LevelChartTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
};

// Moves the simulated clock on and then calls the timer handler directly, so no real time passes.
// The clock has to move first, or successive samples would carry the same time.
void Tick(SimWindow& w)
{
    w.clock().SleepMs(200);
    w.form().Timer1Timer();
}

TEST_F(LevelChartTest, followsPollingInServiceMode_fedByItsReadAlls)
{
    SimWindow w(ServiceDevice(R"("references":[15003,15198,15402])"));
    ConnectServiceWindow(w);
    LevelChartWindow chart(w.form(), w.clock());
    EXPECT_FALSE(chart.isVisible());

    w.Find<QToolButton>("sbAbfrage")->click();
    ASSERT_TRUE(chart.isVisible());
    // Counted after polling has started, so that the read-all made by the start itself stays out
    // of the difference.
    const auto requestsBefore = DeviceOf(w).Requests().Of(sim::RequestKind::Any);
    for (int i = 0; i < 3; ++i) Tick(w);
    // The chart asks the device nothing: three ticks, three read-alls.
    EXPECT_EQ(DeviceOf(w).Requests().Of(sim::RequestKind::Any) - requestsBefore, 3);
    const auto& samples = chart.chart->History().Samples();
    // Three ticks give three samples: the read-all at the start of polling adds none.
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_LT(samples.front().tMs, samples.back().tMs);
    EXPECT_EQ(samples.back().tref, 15198) << "reaction speed 1 selects the medium reference";
    // The same values the service line shows for that read-all.
    const QString values = w.Find<QLabel>("lblValues")->text();
    // The space after the number keeps a shorter value from matching the beginning of a longer
    // one. Toff is last in the line, so endsWith does the same for it.
    EXPECT_TRUE(values.contains(QStringLiteral("TK:%1 ").arg(samples.back().tk))) << values.toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("Ton:%1 ").arg(samples.back().ton))) << values.toStdString();
    EXPECT_TRUE(values.endsWith(QStringLiteral("Toff:%1").arg(samples.back().toff))) << values.toStdString();

    w.Find<QToolButton>("sbAbfrage")->click();
    EXPECT_FALSE(chart.isVisible());
}

TEST_F(LevelChartTest, closesWhenPollingEndsByAnyPath)
{
    // Read-all 1 is the connect's, 2 the polling start's; the second tick's
    // read-all fails three times over.
    SimWindow w(ServiceDevice(R"("faults":[{"kind":"noReply","on":"readAll","nth":[4,5,6]}])"));
    ConnectServiceWindow(w);
    LevelChartWindow chart(w.form(), w.clock());
    w.Find<QToolButton>("sbAbfrage")->click();
    // Uses read-all 3, which succeeds. The next tick makes attempts 4, 5 and 6.
    Tick(w);
    ASSERT_TRUE(chart.isVisible());
    Tick(w);
    ASSERT_FALSE(w.form().Timer1->isActive()) << "the failed read-all ended polling";
    EXPECT_FALSE(chart.isVisible()) << "no chart left over the locked window";

    // Pressed twice, as after any failure: polling runs again, then the
    // output test ends it through the test button.
    w.Find<QToolButton>("sbAbfrage")->click();
    EXPECT_TRUE(chart.isVisible());
    w.Find<QToolButton>("sbAbfrage")->click();
    EXPECT_FALSE(chart.isVisible());
    // Polling is off at this point, so the output test opens the chart by itself, and pressing the
    // button again closes it.
    w.form().bbTestClick();
    EXPECT_TRUE(chart.isVisible());
    w.form().bbTestClick();
    EXPECT_FALSE(chart.isVisible());
}

TEST_F(LevelChartTest, placedBesideTheMainWindow_neverOverIt)
{
    const QSize chart(440, 300);
    // The right edge is at 876 and the bottom at 786. The first screen leaves 1044 px on the
    // right; the second leaves 24 there but 600 on the left; the third leaves 364 below for a
    // chart 300 high. The last leaves nothing on any side.
    const QRect main(100, 50, 776, 736);
    const struct {
        QRect screen;
        bool beside; // else: over the main window's top, clear of the log
    } cases[] = {
        {{0, 0, 1920, 1080}, true},  // room on the right
        {{-500, 0, 1400, 900}, true}, // room on the left only
        {{100, 50, 776, 1100}, true}, // room below only
        {{100, 50, 776, 736}, false}, // the main window fills the screen
    };
    for (const auto& c : cases) {
        const QRect at(LevelChartWindow::PlaceBeside(main, chart, c.screen), chart);
        EXPECT_TRUE(c.screen.contains(at)) << c.screen.width() << "x" << c.screen.height();
        EXPECT_EQ(!at.intersects(main), c.beside) << c.screen.width() << "x" << c.screen.height();
        // The log starts 216 px down the client area (plus the title bar).
        if (!c.beside) {
            EXPECT_LE(at.bottom(), main.top() + 216 + 30 + chart.height());
        }
    }
}

TEST_F(LevelChartTest, remembersWhereTheUserPutIt)
{
    SimWindow w(ServiceDevice());
    ConnectServiceWindow(w);
    LevelChartWindow chart(w.form(), w.clock());
    w.Find<QToolButton>("sbAbfrage")->click();
    chart.move(chart.pos() + QPoint(-30, 40));
    // Read back after the move, so the comparison uses the position the window really got.
    const QPoint put = chart.pos();
    w.Find<QToolButton>("sbAbfrage")->click();
    w.Find<QToolButton>("sbAbfrage")->click();
    EXPECT_EQ(chart.pos(), put);
    w.Find<QToolButton>("sbAbfrage")->click();

    // The next run's chart opens there too.
    LevelChartWindow nextRun(w.form(), w.clock());
    // This window was never moved itself, so it can know the place only from what the first one
    // stored.
    w.Find<QToolButton>("sbAbfrage")->click();
    EXPECT_EQ(nextRun.pos(), put);
    w.Find<QToolButton>("sbAbfrage")->click();
}

TEST_F(LevelChartTest, keptPlaceOffEveryScreen_opensBesideTheMainWindowInstead)
{
    SimWindow w(ServiceDevice());
    ConnectServiceWindow(w);
    // A position off the screens, text that is not a position, and a single number without its
    // second coordinate must all lead to the default place.
    for (const char* kept : {"-5000,-5000", "garbage", "12"}) {
        SetPreference(QString::fromLatin1(LevelChartWindow::kPlacePreference), QString::fromLatin1(kept));
        LevelChartWindow chart(w.form(), w.clock());
        w.Find<QToolButton>("sbAbfrage")->click();
        ASSERT_TRUE(chart.isVisible()) << kept;
        EXPECT_EQ(chart.pos(), LevelChartWindow::PlaceBeside(w.form().frameGeometry(), chart.frameGeometry().size(),
                                                             w.form().screen()->availableGeometry()))
            << kept;
        // Polling must be off again before the next round, since the button toggles and the next
        // click has to start it.
        w.Find<QToolButton>("sbAbfrage")->click();
    }
}

TEST_F(LevelChartTest, outsideServiceMode_neverShown)
{
    SimWindow w(ServiceDevice());
    ConnectServiceWindow(w);
    w.form().AdminMode = false;
    LevelChartWindow chart(w.form(), w.clock());
    w.Find<QToolButton>("sbAbfrage")->click();
    Tick(w);
    EXPECT_FALSE(chart.isVisible());
    // The tick did poll the device, but outside service mode its values are not collected either,
    // so no old samples would turn up later.
    EXPECT_TRUE(chart.chart->History().Empty());
    w.Find<QToolButton>("sbAbfrage")->click();
}

TEST_F(LevelChartTest, picture_showsBandLevelAndReference)
{
    LevelChart chart;
    chart.resize(300, 120);
    StatusRecord r;
    // Reaction 0 selects the first reference, so the zeros in the other two play no part.
    r.settings[addr::Reaction] = 0;
    r.references = {15200, 0, 0};
    r.ton = 14900;
    r.toff = 14800;
    // 20 samples, 400 ms apart, cover 7600 ms. The first ten lie at 15100, above ton, and the rest
    // at 14700, below toff, so the level line crosses both thresholds.
    for (int i = 0; i < 20; ++i) {
        r.tk = static_cast<std::uint16_t>(i < 10 ? 15100 : 14700);
        chart.Add(i * 400.0, r);
    }
    // grab draws the widget into a pixmap without it being shown, so no window is needed.
    const QImage img = chart.grab().toImage();
    int band = 0, level = 0, reference = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The band is a plain area and can be matched by its exact colour. The lines are
            // matched by a range of blue or red, as smoothed edges blend with what lies behind
            // them. A true comparison adds 1 to its count.
            band += c == LevelChart::BandColor();
            level += c.blue() > 150 && c.red() < 80 && c.green() < 80;
            reference += c.red() > 150 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_GT(band, 100);
    EXPECT_GT(level, 20);
    EXPECT_GT(reference, 10);
}

} // namespace
} // namespace vorlo::test
