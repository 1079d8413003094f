#pragma once

#include <vector>

class QWidget;

namespace vorlo {

// True when the control's caption (button text, group title, label text) is
// drawn whole in its present font and size; controls without one fit.
bool CaptionFits(const QWidget* control);

// The window is laid out in design pixels for a 14 px face, but fonts differ
// from system to system and so do the translated captions. Where a caption
// does not fit, the font of that control steps down one pixel at a time, to
// minimumPixelSize at the least. Radio buttons of one group, and labels of one
// group box, step down together, so that a group keeps one face. Returns the controls whose
// font became smaller.
std::vector<QWidget*> FitCaptions(QWidget* root, int minimumPixelSize);

} // namespace vorlo
