#include "app/level_chart.h"
#include "app/level_chart_window.h"
#include "tests/app/service_test_support.h"

#include <QImage>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

class LevelChartTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPreferences(); }
};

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
    const auto requestsBefore = DeviceOf(w).Requests().Of(sim::RequestKind::Any);
    for (int i = 0; i < 3; ++i) Tick(w);
    // The chart asks the device nothing: three ticks, three read-alls.
    EXPECT_EQ(DeviceOf(w).Requests().Of(sim::RequestKind::Any) - requestsBefore, 3);
    const auto& samples = chart.chart->History().Samples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_LT(samples.front().tMs, samples.back().tMs);
    EXPECT_EQ(samples.back().tref, 15198) << "reaction speed 1 selects the medium reference";
    // The same values the service line shows for that read-all.
    const QString values = w.Find<QLabel>("lblValues")->text();
    EXPECT_TRUE(values.contains(QStringLiteral("TK:%1 ").arg(samples.back().tk))) << values.toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("Ton:%1 ").arg(samples.back().ton))) << values.toStdString();
    EXPECT_TRUE(values.endsWith(QStringLiteral("Toff:%1").arg(samples.back().toff))) << values.toStdString();

    w.Find<QToolButton>("sbAbfrage")->click();
    EXPECT_FALSE(chart.isVisible());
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
    EXPECT_TRUE(chart.chart->History().Empty());
    w.Find<QToolButton>("sbAbfrage")->click();
}

TEST_F(LevelChartTest, picture_showsBandLevelAndReference)
{
    LevelChart chart;
    chart.resize(300, 120);
    StatusRecord r;
    r.settings[addr::Reaction] = 0;
    r.references = {15200, 0, 0};
    r.ton = 14900;
    r.toff = 14800;
    for (int i = 0; i < 20; ++i) {
        r.tk = static_cast<std::uint16_t>(i < 10 ? 15100 : 14700);
        chart.Add(i * 400.0, r);
    }
    const QImage img = chart.grab().toImage();
    int band = 0, level = 0, reference = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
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
