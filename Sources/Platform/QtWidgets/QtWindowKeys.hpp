#pragma once

#include <vector>

class QWidget;

namespace orvane {

// Gives the top-level `window` the keys of a desktop window: Escape and Ctrl+W close it (a
// window kept for the next show only hides), and Return or Enter presses the focused push
// button or free slot, or opens the focused tool button's menu, as Space does. A check box keeps
// Return to itself: nothing happens, as on the desktops.
void giveWindowKeys(QWidget& window);

// Puts the keyboard focus on the first of `controls` that can take it (shown, enabled, reached
// by Tab); a window opens with it focused.
void focusFirst(const std::vector<QWidget*>& controls);

} // namespace orvane
