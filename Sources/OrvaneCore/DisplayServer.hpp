#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The display server's number for a display: on X11 the RandR output's XID, on GNOME a stable
// hash of the connector name.
using DisplayNumber = std::uint32_t;
// The result of a display-server call: 0 is success, anything else a signed error number that
// the caller shows to the user in decimal.
using DisplayResult = std::int32_t;
// An open switch transaction, as handed out by DisplayServer::beginSwitch. Its value means
// something only to the server that issued it.
using ConfigurationHandle = std::uint64_t;

// One screen object: a lit display as the desktop sees it. A display that is switched off has
// no screen object.
struct Screen {
    // The display number of the screen, when the desktop tells it.
    std::optional<DisplayNumber> number;
    // The name shown to the user. Passed on exactly as received: it may hold any bytes,
    // including tabs, newlines and invalid UTF-8.
    std::string name;
};

// A point of the desktop, in pixels from its top-left corner.
struct DesktopPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const DesktopPoint&, const DesktopPoint&) = default;
};

// One display attached to the server, lit or switched off, as read now.
struct AttachedDisplay {
    DisplayNumber number = 0;
    // The monitor's UUID: 36 upper-case hexadecimal characters in groups of 8-4-4-4-12 joined
    // by hyphens; no value when the server cannot tell it. The same monitor gives the same text
    // every time; it is compared exactly.
    std::optional<std::string> uuid{};
    // The computer's own panel.
    bool builtIn = false;
    // Lit and part of the desktop now.
    bool active = false;
    // Shows the same picture as another lit display.
    bool mirrored = false;
    // The size in pixels of the current mode; 0 while switched off.
    std::int64_t pixelsWide = 0;
    std::int64_t pixelsHigh = 0;
    // The connector it is plugged into ("DP-2"), empty when the server does not tell, and,
    // while it is lit, the desktop point its picture's top-left corner shows. People tell two
    // monitors of one model apart by these.
    std::string connector{};
    std::optional<DesktopPoint> origin{};
    friend bool operator==(const AttachedDisplay&, const AttachedDisplay&) = default;
};

// The attached displays, or the error number of a listing that failed.
struct DisplayListing {
    // 0 when `displays` holds the listing.
    DisplayResult result = 0;
    std::vector<AttachedDisplay> displays{};
    explicit operator bool() const { return result == 0; }
};

// The start of a switch transaction: a result and, on success, the handle. A start may succeed
// and still yield no handle; callers treat that as a failure with result 0.
struct ConfigurationStart {
    DisplayResult result = 0;
    std::optional<ConfigurationHandle> handle;
};

// A display server Orvane lists and switches displays through: X11 RandR, GNOME's display
// configuration, or a stand-in where no server is usable. Calls come from the main thread
// only; failures are non-zero results, no call throws.
//
// To switch one display the display manager opens a transaction, asks for the display to be
// switched on or off in it, and completes it (or cancels it after a failure). A transaction
// only collects what is asked; the change happens when it completes, and lasts for the
// session. The switch may show later than the call returns; callers verify by listing again.
class DisplayServer {
public:
    virtual ~DisplayServer() = default;

    // What the server is, as the About window names it ("X11 (RandR)"); for the stand-in where
    // no server is usable, the complete sentence that says why.
    virtual std::string description() = 0;
    // No value when the server can switch displays; otherwise the sentence that says why it
    // cannot.
    virtual std::optional<std::string> cannotSwitch() = 0;
    // Whether displays() also holds the displays that are switched off. When not, it holds the
    // displays the desktop shows, and a display switched off is out of reach.
    virtual bool listsSwitchedOff() = 0;

    // Every attached display, read from the server now, lit ones and (see listsSwitchedOff)
    // switched-off ones, in the server's order.
    virtual DisplayListing displays() = 0;
    // The current screen objects, one per lit display, in the desktop's order; read with the
    // last listing when there was one.
    virtual std::vector<Screen> screens() = 0;

    // Opens a switch transaction.
    virtual ConfigurationStart beginSwitch() = 0;
    // Asks, inside the open transaction, for `display` to be switched on or off.
    virtual DisplayResult setEnabled(ConfigurationHandle handle, DisplayNumber display,
                                     bool enabled) = 0;
    // Makes the transaction's changes, for this session, and closes it whatever the result.
    virtual DisplayResult completeForSession(ConfigurationHandle handle) = 0;
    // Discards an open transaction without making its changes.
    virtual void cancelSwitch(ConfigurationHandle handle) = 0;
};

} // namespace orvane
