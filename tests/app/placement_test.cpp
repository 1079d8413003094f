// The main window lies wholly in the screen's available area: centred when
// it fits, filling the area with its page scrolled when it does not (a small
// screen, 150 % scaling, large fonts). The test program also runs on a scaled screen
// (tests/app/CMakeLists.txt).

#include "app/window_placement.h"
#include "tests/app/app_test_support.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>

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

TEST(Placement, fittedClientSize)
{
    const QSize page(772, 706);
    const int bar = 16;
    const struct {
        QSize room;
        QSize expected;
    } cases[] = {
        {{1920, 1010}, {772, 706}},     // fits: the page itself
        {{772, 706}, {772, 706}},       // exactly
        {{1280, 660}, {772 + bar, 660}}, // 1080 lines at 150 %: shorter, a vertical bar
        {{780, 660}, {780, 660}},       // the vertical bar then needs a horizontal one too
        {{700, 900}, {700, 706 + bar}}, // too narrow only
        {{660, 360}, {660, 360}},       // 768 lines at 200 %: both bars
        {{40, 30}, {160, 160}},         // absurd: still a usable window
    };
    for (const auto& c : cases)
        EXPECT_EQ(FittedClientSize(page, c.room, bar), c.expected) << c.room.width() << "x" << c.room.height();
}

// On every screen the tests run on, the whole frame lies in the work area:
// centred where the page fits, filling the area with the page scrolled where
// it does not, and every control still reachable.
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
    EXPECT_TRUE(area.contains(frame));
    auto* scroller = w.form().findChild<QScrollArea*>();
    QWidget* page = w.Widget("Page");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->size(), QSize(772, 706)); // the design places hold on the page
    if (scroller == nullptr) {
        EXPECT_EQ(w.form().size(), QSize(772, 706));
        EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
        EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    } else {
        // The page scrolls: the update button at its bottom right can be
        // brought into view.
        QWidget* corner = w.Widget("bbUpdate");
        ASSERT_NE(corner, nullptr);
        scroller->ensureWidgetVisible(corner, 0, 0);
        QApplication::processEvents();
        const QRect shown(corner->mapTo(scroller->viewport(), QPoint(0, 0)), corner->size());
        EXPECT_TRUE(scroller->viewport()->rect().contains(shown));
    }
    ClearPreferences();
}

} // namespace
} // namespace vorlo::test
