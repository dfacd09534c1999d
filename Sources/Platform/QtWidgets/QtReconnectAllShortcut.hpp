#pragma once

#include "Orvane/Presets/PresetController.hpp"
#include "Orvane/Shortcuts/PresetShortcuts.hpp"

#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace orvane {

// The Settings window's line for the shortcut of Reconnect All: the keys are stored as soon as
// they are pressed (Backspace clears them). Keys that belong to a preset are refused in red,
// and a reason the desktop gives for not binding them is shown below the field.
class QtReconnectAllShortcut final : public QWidget {
public:
    // `shortcuts` and `controller` must outlive the widget.
    QtReconnectAllShortcut(PresetShortcuts& shortcuts, PresetController& controller,
                           QWidget* parent = nullptr);

private:
    void store(const std::string& keys);
    std::optional<std::string> noteText() const;

    PresetShortcuts& shortcuts_;
    PresetController& controller_;
    QLabel* note_ = nullptr;
};

} // namespace orvane
