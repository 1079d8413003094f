#pragma once

#include <string>
#include <vector>

class QWidget;

namespace vorlo::test {

// Every visible control below root that holds a text (field, label, combo
// box, group title, radio button, check box, tool button caption), grabbed as
// the user sees it: one line for each whose text has no ink where it is drawn,
// as wide as the text and as tall as its capital letters. Takes the focus
// away first, so no cursor counts as text.
std::vector<std::string> MissingTexts(QWidget* root);

} // namespace vorlo::test
