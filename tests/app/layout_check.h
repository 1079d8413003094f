#pragma once

#include <string>
#include <vector>

class QWidget;

namespace vorlo::test {

// What a person would see as broken in a window's layout, one line per fault:
// a visible control (or the text of its caption) reaching out of the group
// box it belongs to, over the group's frame or title; a caption's text lying
// under another visible control; a caption cut off. Walks every visible
// control below window.
std::vector<std::string> LayoutFaults(QWidget* window);

} // namespace vorlo::test
