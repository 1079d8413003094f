#include "app/window_placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vorlo {

QPoint FramePlace(const QRect& available, const QSize& frame)
{
    const int x = frame.width() <= available.width() ? available.left() + (available.width() - frame.width()) / 2
                                                     : available.left();
    const int y = frame.height() <= available.height() ? available.top() + (available.height() - frame.height()) / 2
                                                       : available.top();
    return {x, y};
}

QSize FittedClientSize(const QSize& page, const QSize& room, int scrollBar)
{
    // One bar can make room for the other necessary, so settle both.
    bool vertical = false;
    bool horizontal = false;
    for (int i = 0; i < 2; ++i) {
        vertical = page.height() + (horizontal ? scrollBar : 0) > room.height();
        horizontal = page.width() + (vertical ? scrollBar : 0) > room.width();
    }
    // A screen smaller than any use still gets a window that shows something.
    constexpr int kLeast = 160;
    const int w = std::max(kLeast, std::min(page.width() + (vertical ? scrollBar : 0), room.width()));
    const int h = std::max(kLeast, std::min(page.height() + (horizontal ? scrollBar : 0), room.height()));
    return {w, h};
}

void PlaceOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (screen == nullptr) return;
    // Before the window manager has framed the window its frame is not known
    // and frameGeometry is the client area; the caller places again once it is.
    window->move(FramePlace(screen->availableGeometry(), window->frameGeometry().size()));
}

} // namespace vorlo
