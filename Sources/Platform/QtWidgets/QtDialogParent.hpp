#pragma once

class QWidget;

namespace orvane {

// The window a dialog of Orvane opens over, so that the desktop places the dialog there (and
// tiling desktops float it): the Settings window while it is shown, else another shown
// top-level window of Orvane that is neither `except` nor a menu or tool tip; none when Orvane
// shows no window.
QWidget* dialogParent(const QWidget* except = nullptr);

} // namespace orvane
