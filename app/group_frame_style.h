#pragma once

class QWidget;

namespace vorlo {

// The window is laid out for group boxes whose frame runs through the middle
// of their title, as on the desktop it was designed for; some styles (Fusion)
// put the frame below the title instead, so the controls placed just under
// the title would poke over the frame. Gives every group box below root a
// style that draws the title on the frame line, and leaves all else to the
// application's style.
void DrawTitlesOnFrames(QWidget* root);

} // namespace vorlo
