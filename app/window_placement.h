#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vorlo {

// Where a window's frame (title bar and border included) goes in the
// available area of its screen: centred when it fits, otherwise at the
// area's top left, so the title bar is never above the screen and as much of
// the window as possible is on it.
QPoint FramePlace(const QRect& available, const QSize& frame);

// The client area a fixed-size page is shown in when the screen leaves it
// `room` (its work area less the window frame): the page itself where it
// fits, else as much as the room holds, with a scroll bar of `scrollBar`
// pixels for each direction that is cut.
QSize FittedClientSize(const QSize& page, const QSize& room, int scrollBar);

// Moves a top-level window to FramePlace on its screen.
void PlaceOnScreen(QWidget* window);

} // namespace vorlo
