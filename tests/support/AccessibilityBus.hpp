#pragma once

#include "support/Processes.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvane::test {

// One object of an application's window as a screen reader reads it over AT-SPI.
struct Accessible {
    // AT-SPI's role name: "check box", "push button", "dialog", "label" …
    std::string role;
    std::string name;
    // Whether it is on screen (AT-SPI's "showing": visible, in a window that is shown).
    bool showing = false;
    std::vector<Accessible> children;

    // The objects below this one, at any depth, for which `match` holds, in the tree's order.
    std::vector<const Accessible*> below(const std::function<bool(const Accessible&)>& match) const;
    // The names of the showing check boxes below this one.
    std::vector<std::string> shownCheckBoxes() const;
};

// The accessibility bus of a session, as a desktop starts it (at-spi-bus-launcher) with
// accessibility turned on, as a screen reader turns it on, on the session bus `environment`
// names, for the life of the object; and what the applications on it show, read through
// AT-SPI's own client library (tests/support/accessible_tree.py).
class AccessibilityBus {
public:
    // `runtimeDir`: a private folder for the bus's socket.
    AccessibilityBus(std::map<std::string, std::string> environment, const std::string& runtimeDir);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Whether the bus is announced on the session bus within a few seconds.
    bool ready() const;
    // The top-level objects (windows, dialogs) of the application named `application`; none
    // when it is not on the bus.
    std::vector<Accessible> windows(const std::string& application) const;
    // Presses the showing push button named `button` in that application (its first action);
    // whether there was one.
    bool press(const std::string& application, const std::string& button) const;

private:
    std::map<std::string, std::string> environment_;
    Child launcher_;
};

} // namespace orvane::test
