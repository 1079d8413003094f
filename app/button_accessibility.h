#pragma once

namespace vorlo {

// A screen reader's "toggle" of a checkable button (the poll button, check
// boxes, radio items) must do what a click does: Qt's own toggle only flips
// the state, so the click handlers would not run and the window would show a
// state it is not in. Installs, once per run, the accessible interface that
// clicks instead.
void InstallButtonAccessibility();

} // namespace vorlo
