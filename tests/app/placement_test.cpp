// The main window lies wholly in the screen's available area: centred when
// it fits, at the area's top left when it does not (a small screen, 150 %
// scaling, large fonts). The test program also runs on a scaled screen
// (tests/app/CMakeLists.txt).

#include "app/window_placement.h"
#include "tests/app/app_test_support.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace vorlo::test {
namespace {

TEST(Placement, framePlace)
{
    const QSize window(772 + 2, 706 + 30); // client area and a frame
    const struct {
        QRect available;
        QPoint expected;
    } cases[] = {
        {{0, 0, 1920, 1040}, {573, 152}},   // fits: centred
        {{0, 0, 1280, 680}, {253, 0}},      // 1080 lines at 150 %, task bar at the bottom: too low
        {{0, 28, 1280, 692}, {253, 28}},    // task bar at the top
        {{0, 0, 640, 480}, {0, 0}},         // too small both ways
        {{1920, -200, 1024, 768}, {2045, -184}}, // a second screen above and right
    };
    for (const auto& c : cases) {
        const QPoint at = FramePlace(c.available, window);
        EXPECT_EQ(at, c.expected) << c.available.width() << "x" << c.available.height();
        // Never above or left of the area: the title bar stays reachable.
        EXPECT_GE(at.y(), c.available.top());
        EXPECT_GE(at.x(), c.available.left());
    }
}

TEST(Placement, mainWindowOnThisScreen)
{
    ClearPreferences();
    SimWindow w(Adapters({{5, 1001}}));
    w.Show();
    QApplication::processEvents();
    const QRect area = w.form().screen()->availableGeometry();
    const QRect frame = w.form().frameGeometry();
    SCOPED_TRACE(QStringLiteral("screen %1x%2, frame %3x%4 at %5,%6")
                     .arg(area.width()).arg(area.height()).arg(frame.width()).arg(frame.height())
                     .arg(frame.x()).arg(frame.y()).toStdString());
    if (frame.height() <= area.height()) {
        EXPECT_TRUE(area.contains(frame));
        EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
    } else {
        EXPECT_EQ(frame.top(), area.top());
    }
    if (frame.width() <= area.width()) EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    else EXPECT_EQ(frame.left(), area.left());
    ClearPreferences();
}

} // namespace
} // namespace vorlo::test
