#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QPushButton;

namespace orvane {

// The Settings window's "Start at Login", the same switch as the tray menu's item: it shows
// whether Orvane starts with the session and turns that on or off. Where the desktop starts
// programs only from its own configuration (sway never reads the autostart folder) it shows
// the line to add there instead, with "Copy", as the shortcut fields do (loginConfigurationLine
// decides which, for the tray menu too).
class QtStartAtLogin final : public QWidget {
public:
    struct Port {
        // Whether Orvane starts at login now.
        std::function<bool()> isOn;
        // Turns it on when off and off when on (a failure is reported by the one who does it).
        std::function<void()> toggle;
        // The line of the desktop's configuration that starts Orvane; none where the switch
        // does it.
        std::optional<std::string> configurationLine;
    };

    explicit QtStartAtLogin(Port port, QWidget* parent = nullptr);

    // Shows the state as it is now (it may have been changed from the tray menu).
    void refresh();
    // What the keyboard goes to when the row is asked for: the switch, or the line's "Copy".
    QWidget* control() const;

private:
    Port port_;
    QAbstractButton* box_ = nullptr;
    QPushButton* copy_ = nullptr;
};

} // namespace orvane
