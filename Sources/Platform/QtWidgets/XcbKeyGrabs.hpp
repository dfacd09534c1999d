#pragma once

#include "Orvane/Shortcuts/ShortcutPorts.hpp"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace orvane {

// Shortcuts as passive key grabs on the X server's root window, over the application's own
// X connection: the server then sends the keys to Orvane whichever window has the focus. A
// key that another client already grabbed is refused by the server, and reported. Each chord
// is grabbed with and without Caps Lock and Num Lock, which would otherwise make it miss.
class XcbKeyGrabs final : public ShortcutRegistry, private QAbstractNativeEventFilter {
public:
    // On the application's X connection; `pressed` gets the id of a shortcut when its keys are
    // pressed. Only where Qt runs on X11 (available()).
    explicit XcbKeyGrabs(std::function<void(const std::string& id)> pressed);
    ~XcbKeyGrabs() override;
    XcbKeyGrabs(const XcbKeyGrabs&) = delete;
    XcbKeyGrabs& operator=(const XcbKeyGrabs&) = delete;

    static bool available();

    std::map<std::string, std::string> bind(const std::vector<ShortcutBinding>& bindings) override;

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
        std::string id;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    std::uint8_t keycodeOf(unsigned keysym) const;
    void ungrabAll();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::vector<Grab> grabs_;
    std::function<void(const std::string&)> pressed_;
};

} // namespace orvane
