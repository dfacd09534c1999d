#pragma once

#include "OrvaneCore/DisplayServer.hpp"
#include "OrvaneCore/LayoutPlanner.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// KWin's output devices as its Wayland protocols report them (kde_output_device_v2 and its
// modes, kde_output_order_v1, the outcome of a kde_output_configuration_v2), as plain values.
// The socket code (KwinClient) only hands each event on to Outputs; everything that decides
// something (numbers, identity, names, the order of priority, the switch plan, the outcome of a
// switch) works on these values, so it is tested on recorded event sequences without a
// compositor.
namespace orvane::kwin {

// Orvane's numbers for KWin's failures, apart from those of the other servers (RandR -1 to
// -12, GNOME -21 to -32), so that a number the user reports tells which server said it.
namespace failure {
inline constexpr std::int32_t noCompositor = -41;   // no Wayland display could be reached
inline constexpr std::int32_t noManagement = -42;   // the compositor offers no output management
inline constexpr std::int32_t connectionLost = -43; // the connection broke: compositor gone
inline constexpr std::int32_t unknownOutput = -44;  // the output is gone or not listed
inline constexpr std::int32_t lastOutput = -45;     // nothing would be left lit
inline constexpr std::int32_t unknownTransaction = -46; // no such open configuration
inline constexpr std::int32_t refused = -47;            // the compositor answered `failed`
inline constexpr std::int32_t notApplied = -48;    // `applied`, but the output reads back otherwise
inline constexpr std::int32_t noAnswer = -49;      // the compositor did not answer in time
inline constexpr std::int32_t orderNotSaved = -50; // the order to come back to could not be stored
} // namespace failure

// The sentence for one of `failure`'s numbers, for the log; `detail`, when given, in parentheses
// before its full stop.
std::string describe(DisplayResult failure, const std::string& detail = "");

// The objects' ids on the connection (wl_proxy_get_id).
using DeviceId = std::uint32_t;
using ModeId = std::uint32_t;
using ConfigurationId = std::uint32_t;

struct Mode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // In mHz.
    std::int32_t refresh = 0;
    bool preferred = false;
    friend bool operator==(const Mode&, const Mode&) = default;
};

// Transforms as the protocol numbers them: 0 normal, 1–3 rotated by 90°, 180°, 270°, 4–7 the same
// flipped.
inline bool swapsSides(std::int32_t transform) {
    return transform % 2 == 1;
}

// One output device: every output KWin knows, enabled or not. A disabled device keeps its mode,
// position, scale and transform.
struct Device {
    // The connector ("DP-2", "Virtual-0").
    std::string name;
    std::string uuid;
    std::string make;
    std::string model;
    std::string serial;
    std::string eisaId;
    // The EDID bytes (empty when the compositor sends none).
    std::vector<std::uint8_t> edid;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t transform = 0;
    double scale = 1;
    bool enabled = false;
    std::map<ModeId, Mode> modes;
    std::optional<ModeId> currentMode;
    // The first `done` came: the device has told everything.
    bool complete = false;
    friend bool operator==(const Device&, const Device&) = default;

    const Mode* current() const;
};

// The outcome KWin gave a configuration.
enum class Outcome { pending, applied, failed };

// What the compositor has said so far, event by event.
class Outputs {
public:
    void deviceAdded(DeviceId device);
    // The device's global went away (its monitor was unplugged).
    void deviceRemoved(DeviceId device);
    void geometry(DeviceId device, std::int32_t x, std::int32_t y, std::string make,
                  std::string model, std::int32_t transform);
    void mode(DeviceId device, ModeId mode);
    void modeSize(ModeId mode, std::int32_t width, std::int32_t height);
    void modeRefresh(ModeId mode, std::int32_t refresh);
    void modePreferred(ModeId mode);
    void modeRemoved(ModeId mode);
    void currentMode(DeviceId device, ModeId mode);
    void scale(DeviceId device, double factor);
    // `base64` as the event carries it; anything that does not decode counts as no EDID.
    void edid(DeviceId device, const std::string& base64);
    void enabled(DeviceId device, bool enabled);
    void uuid(DeviceId device, std::string uuid);
    void serialNumber(DeviceId device, std::string serial);
    void eisaId(DeviceId device, std::string eisaId);
    void name(DeviceId device, std::string name);
    void done(DeviceId device);
    // kde_output_order_v1: the names of the enabled outputs, most important first.
    void orderOutput(std::string name);
    void orderDone();
    void configurationApplied(ConfigurationId configuration);
    void configurationFailed(ConfigurationId configuration);

    // In the order the compositor announced them.
    const std::vector<DeviceId>& ids() const { return ids_; }
    const Device* device(DeviceId device) const;
    // Every device that has told everything, in announcement order.
    std::vector<std::pair<DeviceId, const Device*>> completeDevices() const;
    // Whether every announced device has told everything.
    bool allComplete() const;
    // The last complete order of priority; empty when the compositor sent none.
    const std::vector<std::string>& order() const { return order_; }
    bool hasOrder() const { return hasOrder_; }
    Outcome outcome(ConfigurationId configuration) const;

private:
    Device* find(DeviceId device);
    Mode* findMode(ModeId mode);

    std::map<DeviceId, Device> devices_;
    std::vector<DeviceId> ids_;
    std::map<ModeId, DeviceId> modeOwners_;
    std::vector<std::string> order_;
    std::vector<std::string> pendingOrder_;
    bool hasOrder_ = false;
    std::map<ConfigurationId, Outcome> outcomes_;
};

// The kernel's EDID blocks for a connector (see kernelEdids in the GNOME adapter).
using EdidSource =
    std::function<std::vector<std::vector<std::uint8_t>>(const std::string& connector)>;

// How Orvane lists one device.
struct Listed {
    DeviceId device = 0;
    DisplayNumber number = 0;
    std::string connector;
    std::string uuid;
    std::string name;
    bool active = false;
    bool builtin = false;
    bool mirrored = false;
    // The current mode's size as the output shows it (rotation applied); 0 when dark.
    std::int64_t pixelsWide = 0;
    std::int64_t pixelsHigh = 0;
    std::optional<DesktopPoint> origin{};
    // As the device reports them, also while it is disabled: KWin keeps a disabled output's
    // place and mode. The area is the place and the mode's size as it covers the desktop
    // (rotation applied, divided by the scale).
    layout::Rect area{};
    double scale = 1;
    std::int32_t transform = 0;
    // 1 for the most important enabled output, 0 for a disabled one.
    std::uint32_t priority = 0;
    friend bool operator==(const Listed&, const Listed&) = default;
};

// Every complete device in announcement order, with its number (a stable hash of the connector,
// as on GNOME), its UUID by the shared monitor-identity rule (the EDID the device sends, else the
// kernel's for its connector, else the connector alone), its name and its priority.
std::vector<Listed> list(const Outputs& outputs, const EdidSource& kernelEdid);

// The enabled outputs of `listed` by priority, most important first.
std::vector<const Listed*> byPriority(const std::vector<Listed>& listed);

// The order of priority to remember: the UUIDs of the enabled outputs in `lit` (most important
// first), with each UUID of `remembered` that is not lit now kept right after the one it followed
// there, so that outputs that are dark keep their places among the others.
std::vector<std::string> mergeOrder(const std::vector<std::string>& lit,
                                    const std::vector<std::string>& remembered);

// Where one enabled device goes on the desktop.
struct Position {
    DeviceId device = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// One configuration: the device to enable or disable, the priority of every device (1 for the
// most important enabled one, 0 for disabled ones) and the place of every device lit after it.
struct Request {
    DeviceId device = 0;
    bool enable = false;
    std::vector<std::pair<DeviceId, std::uint32_t>> priorities{};
    std::vector<Position> positions{};
    friend bool operator==(const Request&, const Request&) = default;
};

// What Orvane keeps for an output it switched off: the layout it comes back into
// (layout::planOn), by connector.
struct RememberedOutput {
    layout::Layout home;

    nlohmann::json toJson() const;
    // No value when `json` is not an object of this shape.
    static std::optional<RememberedOutput> fromJson(const nlohmann::json& json);
    friend bool operator==(const RememberedOutput&, const RememberedOutput&) = default;
};

struct SwitchPlan {
    // 0 when the plan can be sent; otherwise one of `failure` and no request.
    DisplayResult error = 0;
    // None when the output already is as asked.
    std::optional<Request> request{};
    // The order of priority to store before sending (see mergeOrder); an output enabled again
    // takes its place in it rather than the last one, where KWin would put it.
    std::vector<std::string> order{};
    // Switching off: what to store with the output before sending, so that it survives a crash.
    std::optional<RememberedOutput> remember{};
    friend bool operator==(const SwitchPlan&, const SwitchPlan&) = default;
};

// The configuration that switches `display` on or off in `listed`, keeping the others' order of
// priority, the places decided by the layout planner: switching off moves the others together
// as layout::planOff does (`homes` are those remembered with the outputs dark now); switching on
// puts the output and the others where layout::planOn puts them, with `remembered`, the home
// stored with this output (none after a switch-off Orvane did not make: then KWin's kept place
// is the one to come back to). KWin refuses to disable its last enabled output: that plan is
// refused before sending.
SwitchPlan planSwitch(const std::vector<Listed>& listed, DisplayNumber display, bool enable,
                      const std::vector<std::string>& rememberedOrder,
                      const std::vector<layout::Layout>& homes = {},
                      const std::optional<RememberedOutput>& remembered = std::nullopt);

// The result of a configuration sent for `request`, from what the compositor said until now:
// 0 when it applied it and the devices read back as asked (enabled or not, and where it placed
// them); refused when it answered `failed`; notApplied when it said `applied` but a device reads
// otherwise; noAnswer while pending.
DisplayResult settle(const Outputs& outputs, ConfigurationId configuration, const Request& request);

} // namespace orvane::kwin
