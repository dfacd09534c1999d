#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane {

// The window server's display number: on X11 the RandR output's XID.
using DisplayNumber = std::uint32_t;
// The result of a display-services call: 0 is success, anything else a signed error number
// that the caller shows to the user in decimal.
using DisplayResult = std::int32_t;
// An open configuration transaction, as handed out by beginConfiguration. Its value means
// something only to the services that issued it.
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

// Where a display is: the connector it is plugged into ("DP-2") and, while it is lit, the
// desktop point its picture's top-left corner shows. People tell two monitors of one model
// apart by these.
struct DisplayPlace {
    std::string connector{};
    std::optional<DesktopPoint> origin{};
};

// How long a completed configuration lasts.
enum class ConfigureOption : std::int32_t {
    forApp = 0,      // until the process ends
    forSession = 1,  // for the current login session only
    permanently = 2, // also across logins
};

// Result of beginConfiguration: a result code and, on success, the handle. A call may succeed
// and still yield no handle; callers treat that as a failure with result 0.
struct ConfigurationStart {
    DisplayResult result = 0;
    std::optional<ConfigurationHandle> handle;
};

// The private function that enables or disables one display inside an open configuration
// transaction: (handle, display number, enabled) -> result. It only records the change; the
// change takes effect when the transaction is completed.
using ConfigureDisplayEnabledFunction =
    std::function<DisplayResult(ConfigurationHandle, DisplayNumber, bool)>;

// A display-list function, public or private: (capacity, list or nullptr, count) -> result.
// With a null list (or capacity 0) it only sets `count` to the number of displays. Otherwise
// it writes at most `capacity` display numbers to `list` and sets `count` to the number it
// wrote. The private list also holds displays that are attached but switched off; the public
// (online) list holds attached displays as the desktop sees them.
using DisplayListFunction =
    std::function<DisplayResult(std::uint32_t capacity, DisplayNumber* list, std::uint32_t& count)>;

// The public display services the display manager uses. Calls come from the main thread only.
//
// What each call must return (adapters and fakes alike):
// - onlineDisplayList: as DisplayListFunction above, over the attached (online) displays.
// - uuid: the display's hardware UUID as 36 upper-case hexadecimal characters in groups of
//   8-4-4-4-12 joined by hyphens, or no value when the display does not report one. The same
//   monitor must give the same text every time; it is compared exactly.
// - isBuiltin / isActive / isInMirrorSet: the display is the computer's built-in panel / is
//   lit and part of the desktop now / belongs to a mirror set. An unknown number gives false.
// - pixelsWide / pixelsHigh: the size in pixels of the display's current mode; 0 when it has
//   none (switched off or unknown).
// - screens: the current screen objects, one per lit display, in the desktop's order.
// - place: the display's connector and, while it is lit, its position; no value when the
//   server does not tell (the default).
// - beginConfiguration: opens one configuration transaction.
// - cancelConfiguration: discards an open transaction without applying it.
// - completeConfiguration: applies the transaction's changes (for the session when asked
//   with ConfigureOption::forSession) and closes it, whatever the result. The switch may
//   show later than the call returns; callers verify by listing again.
// Failures are reported as non-zero results; no call throws.
class DisplayServices {
public:
    virtual ~DisplayServices() = default;

    virtual DisplayResult onlineDisplayList(std::uint32_t capacity, DisplayNumber* list,
                                            std::uint32_t& count) = 0;
    virtual std::optional<std::string> uuid(DisplayNumber display) = 0;
    virtual bool isBuiltin(DisplayNumber display) = 0;
    virtual bool isActive(DisplayNumber display) = 0;
    virtual bool isInMirrorSet(DisplayNumber display) = 0;
    virtual std::int64_t pixelsWide(DisplayNumber display) = 0;
    virtual std::int64_t pixelsHigh(DisplayNumber display) = 0;
    virtual std::vector<Screen> screens() = 0;
    virtual std::optional<DisplayPlace> place(DisplayNumber /*display*/) { return std::nullopt; }

    virtual ConfigurationStart beginConfiguration() = 0;
    virtual void cancelConfiguration(ConfigurationHandle handle) = 0;
    virtual DisplayResult completeConfiguration(ConfigurationHandle handle,
                                                ConfigureOption option) = 0;
};

// The library of private display functions and the names under which the display manager
// looks them up, in its order of preference.
namespace display_library {
inline constexpr std::string_view path = "libXrandr.so.2";
inline constexpr std::string_view configureDisplayEnabled = "SLSConfigureDisplayEnabled";
inline constexpr std::string_view configureDisplayEnabledFallback = "CGSConfigureDisplayEnabled";
inline constexpr std::string_view getDisplayList = "SLSGetDisplayList";
inline constexpr std::string_view getDisplayListFallback = "CGSGetDisplayList";
} // namespace display_library

// An opened library. Its value means something only to the loader that issued it.
using LibraryHandle = std::uint64_t;
// A function found in a library: one of the two private shapes above.
using LibrarySymbol = std::variant<ConfigureDisplayEnabledFunction, DisplayListFunction>;

// Run-time binding of the private display functions, in the manner of dlopen/dlsym.
//
// - open: opens the library at `path` with lazy binding; no value when it cannot be opened.
//   A library once opened is never closed.
// - symbol: the function called `name` in an opened library, or no value when the library has
//   none. "SLSConfigureDisplayEnabled" and "CGSConfigureDisplayEnabled" must give a
//   ConfigureDisplayEnabledFunction, "SLSGetDisplayList" and "CGSGetDisplayList" a
//   DisplayListFunction that lists attached displays including switched-off ones. A symbol
//   of the other shape is treated as missing.
// The functions may be called for as long as the loader and its display services live.
class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;

    virtual std::optional<LibraryHandle> open(std::string_view path) = 0;
    virtual std::optional<LibrarySymbol> symbol(LibraryHandle library, std::string_view name) = 0;
};

} // namespace orvane
