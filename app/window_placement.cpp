#include "app/window_placement.h"

#include <QScreen>
#include <QWidget>

namespace vorlo {

QPoint FramePlace(const QRect& available, const QSize& frame)
{
    const int x = frame.width() <= available.width() ? available.left() + (available.width() - frame.width()) / 2
                                                     : available.left();
    const int y = frame.height() <= available.height() ? available.top() + (available.height() - frame.height()) / 2
                                                       : available.top();
    return {x, y};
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
