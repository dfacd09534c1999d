/*
 * Keeps the state that KWin's events describe, turns it into a list of outputs, and works out and
 * checks a switch of one of them. Events fill Outputs piece by piece, and a device enters the list
 * once its done event has come. list() adds identity, number and priority, planSwitch() makes a
 * Request from that list without sending or storing anything, and settle() compares the request
 * with the devices read back. Mode events carry only the mode's id, so modeOwners_ leads from it
 * to the device and must stay in step with devices_.
 */
#include "Platform/Kwin/KwinOutputs.hpp"

#include "OrvaneCore/LayoutJson.hpp"
#include "Platform/Display/ConnectorNumbers.hpp"
#include "Platform/Display/Edid.hpp"
#include "Platform/Display/MonitorIdentity.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace orvane::kwin {
namespace {

// Standard base64 with optional padding; no value for any other character.
std::optional<std::vector<std::uint8_t>> decodeBase64(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    // Only the low `bits` bits are still to be written; older ones are shifted out at the top,
    // which is well defined for an unsigned type. "TW" is 19 and 22: the buffer becomes 19 * 64 +
    // 22 = 1238 with 12 bits, and 1238 >> 4 gives the byte 77, with 4 bits left over.
    std::uint32_t buffer = 0;
    int bits = 0;
    bool padding = false;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=') {
            padding = true;
            continue;
        }
        // Padding may only end the text, so a digit after '=' refuses the whole string. Fewer than
        // 8 bits left over at the end are dropped, and an empty text gives an empty block, not a
        // failure.
        if (value < 0 || padding) {
            return std::nullopt;
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

// Goes by the start of the connector's name: "eDP-1" is a built-in panel, "DP-1" is not.
bool isPanel(const std::string& connector) {
    return connector.starts_with("eDP") || connector.starts_with("LVDS") ||
           connector.starts_with("DSI");
}

// The part of the desktop a device covers in its mode: KWin's logical size is the mode's,
// turned by the transform and divided by the scale.
layout::Rect areaOf(const Device& device) {
    // A device without a current mode keeps a size of 0 by 0, which planSwitch() takes as the sign
    // that it cannot be placed. With a mode of 3840x2160 and a scale of 1.5 the area is 2560x1440,
    // or 1440x2560 when the transform swaps the sides.
    layout::Rect area{device.x, device.y, 0, 0};
    if (const Mode* mode = device.current()) {
        const bool swap = swapsSides(device.transform);
        // Keeps a scale of zero or less out of the division below.
        const double scale = device.scale > 0 ? device.scale : 1;
        area.width =
            static_cast<std::int32_t>(std::lround((swap ? mode->height : mode->width) / scale));
        area.height =
            static_cast<std::int32_t>(std::lround((swap ? mode->width : mode->height) / scale));
    }
    return area;
}

layout::Monitor monitorOf(const Listed& entry) {
    return {entry.connector, entry.area, entry.scale, static_cast<std::uint32_t>(entry.transform),
            entry.priority == 1};
}

// The enabled outputs as the planner's layout; the primary one is KWin's most important.
layout::Layout litLayout(const std::vector<Listed>& listed) {
    layout::Layout lit;
    for (const Listed& entry : listed) {
        if (entry.active) {
            lit.push_back(monitorOf(entry));
        }
    }
    return lit;
}

} // namespace

namespace {

// Each sentence has to end in a full stop: describe() puts its detail right before the last
// character.
std::string sentence(DisplayResult number) {
    switch (number) {
    case failure::noCompositor:
        return "No Wayland compositor could be reached.";
    case failure::noManagement:
        return "The Wayland compositor does not offer KDE's output management.";
    case failure::connectionLost:
        return "The connection to the Wayland compositor broke; it may have ended or restarted.";
    case failure::unknownOutput:
        return "The output is not among those the compositor lists.";
    case failure::lastOutput:
        return "KWin keeps at least one output enabled.";
    case failure::unknownTransaction:
        return "No such open output configuration.";
    case failure::refused:
        return "KWin refused the output configuration.";
    case failure::notApplied:
        return "KWin reported the output configuration applied, but the output reads back "
               "otherwise.";
    case failure::noAnswer:
        return "KWin did not answer in time.";
    case failure::orderNotSaved:
        return "The order of the outputs could not be stored to come back to.";
    default:
        return "KWin's output configuration failed with " + std::to_string(number) + ".";
    }
}

} // namespace

std::string describe(DisplayResult number, const std::string& detail) {
    std::string text = sentence(number);
    if (!detail.empty()) {
        // With the detail "DP-1" a refusal reads "KWin refused the output configuration (DP-1)."
        text.insert(text.size() - 1, " (" + detail + ")");
    }
    return text;
}

// Gives null both when no mode was named and when the named id is not among the device's modes, so
// callers must check before reading a size.
const Mode* Device::current() const {
    if (!currentMode) {
        return nullptr;
    }
    const auto found = modes.find(*currentMode);
    return found == modes.end() ? nullptr : &found->second;
}

Device* Outputs::find(DeviceId device) {
    const auto found = devices_.find(device);
    return found == devices_.end() ? nullptr : &found->second;
}

const Device* Outputs::device(DeviceId device) const {
    const auto found = devices_.find(device);
    return found == devices_.end() ? nullptr : &found->second;
}

// A device announced twice keeps its state and its one place in ids_, which holds the order of
// announcement.
void Outputs::deviceAdded(DeviceId device) {
    if (devices_.emplace(device, Device{}).second) {
        ids_.push_back(device);
    }
}

// All three containers must let go of the device: completeDevices() looks up each id in ids_ with
// at(), which throws for one that is gone.
void Outputs::deviceRemoved(DeviceId device) {
    devices_.erase(device);
    std::erase(ids_, device);
    std::erase_if(modeOwners_, [&](const auto& owner) { return owner.second == device; });
}

// As with the other device events here, one for an unknown device is ignored, so an event that
// comes after the removal does no harm to the state.
void Outputs::geometry(DeviceId device, std::int32_t x, std::int32_t y, std::string make,
                       std::string model, std::int32_t transform) {
    if (Device* found = find(device)) {
        found->x = x;
        found->y = y;
        found->make = std::move(make);
        found->model = std::move(model);
        found->transform = transform;
    }
}

// The mode starts out empty, also when its id was announced before; size, refresh rate and
// preference follow as events that name only the mode, hence the entry for its owner.
void Outputs::mode(DeviceId device, ModeId mode) {
    if (Device* found = find(device)) {
        found->modes[mode] = {};
        modeOwners_[mode] = device;
    }
}

// The subscript would create a missing mode, but mode() and modeRemoved() change a device's modes
// and modeOwners_ together, so a mode with an owner is found there.
Mode* Outputs::findMode(ModeId mode) {
    const auto owner = modeOwners_.find(mode);
    Device* device = owner == modeOwners_.end() ? nullptr : find(owner->second);
    return device == nullptr ? nullptr : &device->modes[mode];
}

void Outputs::modeSize(ModeId mode, std::int32_t width, std::int32_t height) {
    if (Mode* found = findMode(mode)) {
        found->width = width;
        found->height = height;
    }
}

void Outputs::modeRefresh(ModeId mode, std::int32_t refresh) {
    if (Mode* found = findMode(mode)) {
        found->refresh = refresh;
    }
}

void Outputs::modePreferred(ModeId mode) {
    if (Mode* found = findMode(mode)) {
        found->preferred = true;
    }
}

void Outputs::modeRemoved(ModeId mode) {
    const auto owner = modeOwners_.find(mode);
    if (owner == modeOwners_.end()) {
        return;
    }
    if (Device* device = find(owner->second)) {
        device->modes.erase(mode);
        // Without this, the same id announced again later would count as the mode in use before
        // KWin says so.
        if (device->currentMode == mode) {
            device->currentMode.reset();
        }
    }
    modeOwners_.erase(owner);
}

// The id is stored without checking that the mode is known; Device::current() looks it up each
// time.
void Outputs::currentMode(DeviceId device, ModeId mode) {
    if (Device* found = find(device)) {
        found->currentMode = mode;
    }
}

void Outputs::scale(DeviceId device, double factor) {
    if (Device* found = find(device)) {
        found->scale = factor;
    }
}

// Text that does not decode leaves an empty block in place of the former EDID, so list() does not
// identify the monitor by outdated bytes.
void Outputs::edid(DeviceId device, const std::string& base64) {
    if (Device* found = find(device)) {
        found->edid = decodeBase64(base64).value_or(std::vector<std::uint8_t>{});
    }
}

void Outputs::enabled(DeviceId device, bool enabled) {
    if (Device* found = find(device)) {
        found->enabled = enabled;
    }
}

void Outputs::uuid(DeviceId device, std::string uuid) {
    if (Device* found = find(device)) {
        found->uuid = std::move(uuid);
    }
}

void Outputs::serialNumber(DeviceId device, std::string serial) {
    if (Device* found = find(device)) {
        found->serial = std::move(serial);
    }
}

void Outputs::eisaId(DeviceId device, std::string eisaId) {
    if (Device* found = find(device)) {
        found->eisaId = std::move(eisaId);
    }
}

void Outputs::name(DeviceId device, std::string name) {
    if (Device* found = find(device)) {
        found->name = std::move(name);
    }
}

// The mark stays until the device is removed. Events that change a complete device therefore show
// at once, without waiting for its next `done`.
void Outputs::done(DeviceId device) {
    if (Device* found = find(device)) {
        found->complete = true;
    }
}

// Names gather apart from order_, which keeps the last finished order until orderDone() replaces
// it as a whole. The exchange there also empties the gathering list, or the next order would be
// appended to this one.
void Outputs::orderOutput(std::string name) {
    pendingOrder_.push_back(std::move(name));
}

void Outputs::orderDone() {
    order_ = std::exchange(pendingOrder_, {});
    hasOrder_ = true;
}

void Outputs::configurationApplied(ConfigurationId configuration) {
    outcomes_[configuration] = Outcome::applied;
}

void Outputs::configurationFailed(ConfigurationId configuration) {
    outcomes_[configuration] = Outcome::failed;
}

// Follows ids_, so the result is in announcement order. The pointers lead into devices_ and must
// not be used after a device is removed.
std::vector<std::pair<DeviceId, const Device*>> Outputs::completeDevices() const {
    std::vector<std::pair<DeviceId, const Device*>> result;
    for (const DeviceId id : ids_) {
        const Device& found = devices_.at(id);
        if (found.complete) {
            result.emplace_back(id, &found);
        }
    }
    return result;
}

// Also true when there are no devices at all.
bool Outputs::allComplete() const {
    return std::all_of(devices_.begin(), devices_.end(),
                       [](const auto& entry) { return entry.second.complete; });
}

// A configuration without an entry has not been answered yet; settle() turns that into noAnswer.
Outcome Outputs::outcome(ConfigurationId configuration) const {
    const auto found = outcomes_.find(configuration);
    return found == outcomes_.end() ? Outcome::pending : found->second;
}

// Works on vectors that run in parallel: devices, facts, uuids and numbers hold the same output at
// the same index, so an output must not be skipped in one of them alone. Uuids and numbers are
// asked for all outputs at once, not one by one.
std::vector<Listed> list(const Outputs& outputs, const EdidSource& kernelEdid) {
    const auto devices = outputs.completeDevices();
    std::vector<monitor_identity::Facts> facts;
    for (const auto& [id, device] : devices) {
        std::optional<Edid> parsed = Edid::parse(device->edid);
        if (!parsed && kernelEdid) {
            // KWin sends the EDID it read; without one, the kernel's block for the connector, when
            // it is the monitor KWin names (its maker, where KWin tells one).
            for (const auto& bytes : kernelEdid(device->name)) {
                if (auto candidate = Edid::parse(bytes);
                    candidate &&
                    (device->eisaId.empty() || candidate->manufacturer == device->eisaId)) {
                    parsed = std::move(candidate);
                    break;
                }
            }
        }
        facts.push_back({device->name, std::move(parsed)});
    }
    const auto uuids = monitor_identity::uuids(facts);

    std::vector<std::string> names;
    for (const auto& device : devices) {
        names.push_back(device.second->name);
    }
    const std::vector<DisplayNumber> numbers = connector_numbers::numbersFor(names);

    // Enabled outputs the order leaves out (a compositor without kde_output_order_v1) come after
    // those it names, in announcement order.
    std::vector<std::string> order;
    // Names of disabled or unknown outputs are left out, so the priorities have no gaps. With the
    // order HDMI-A-1, DP-1 and only DP-1 and DP-2 enabled, DP-1 gets 1 and DP-2, added by the next
    // loop, gets 2.
    for (const std::string& name : outputs.order()) {
        if (std::any_of(devices.begin(), devices.end(), [&](const auto& d) {
                return d.second->enabled && d.second->name == name;
            })) {
            order.push_back(name);
        }
    }
    for (const auto& [id, device] : devices) {
        if (device->enabled && std::find(order.begin(), order.end(), device->name) == order.end()) {
            order.push_back(device->name);
        }
    }

    std::vector<Listed> listed;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const Device& device = *devices[i].second;
        Listed entry;
        entry.device = devices[i].first;
        entry.number = numbers[i];
        entry.connector = device.name;
        entry.uuid = uuids[i];
        entry.name = monitor_identity::name(facts[i]);
        entry.builtin = isPanel(device.name);
        entry.area = areaOf(device);
        entry.scale = device.scale;
        entry.transform = device.transform;
        // Area, scale and transform are set for a disabled output too, because planSwitch() needs
        // them to place it when it is switched on. What follows describes only an output that is
        // lit.
        if (device.enabled) {
            entry.active = true;
            entry.origin = DesktopPoint{device.x, device.y};
            if (const Mode* mode = device.current()) {
                const bool swap = swapsSides(device.transform);
                // These are the mode's pixels, turned but not divided by the scale, unlike the
                // area.
                entry.pixelsWide = swap ? mode->height : mode->width;
                entry.pixelsHigh = swap ? mode->width : mode->height;
            }
            // Every enabled name was put into `order` above, so the search succeeds and the result
            // runs from 1, the primary output, upwards.
            entry.priority = static_cast<std::uint32_t>(
                std::find(order.begin(), order.end(), device.name) - order.begin() + 1);
        }
        listed.push_back(std::move(entry));
    }
    // Two lit outputs showing the same rectangle show the same picture.
    for (Listed& entry : listed) {
        // Needs the finished list, since an output's twin may come later in it; both of the pair
        // are marked.
        entry.mirrored =
            entry.active && std::any_of(listed.begin(), listed.end(), [&](const auto& o) {
                return &o != &entry && o.active && o.origin == entry.origin &&
                       o.pixelsWide == entry.pixelsWide && o.pixelsHigh == entry.pixelsHigh;
            });
    }
    return listed;
}

// The pointers lead into `listed`, which must outlive the result unchanged. Equal priorities keep
// the order of the list.
std::vector<const Listed*> byPriority(const std::vector<Listed>& listed) {
    std::vector<const Listed*> lit;
    for (const Listed& entry : listed) {
        if (entry.active) {
            lit.push_back(&entry);
        }
    }
    std::stable_sort(lit.begin(), lit.end(),
                     [](const Listed* a, const Listed* b) { return a->priority < b->priority; });
    return lit;
}

// Keeps the lit outputs in their present order and fits the remembered ones that are not lit in
// between. With C, A lit and A, B, C, D remembered, B goes after A and D after C, which gives C,
// D, A, B. A uuid remembered twice is taken once.
std::vector<std::string> mergeOrder(const std::vector<std::string>& lit,
                                    const std::vector<std::string>& remembered) {
    std::vector<std::string> merged = lit;
    const std::set<std::string> litSet(lit.begin(), lit.end());
    for (std::size_t i = 0; i < remembered.size(); ++i) {
        const std::string& uuid = remembered[i];
        if (litSet.contains(uuid) ||
            std::find(merged.begin(), merged.end(), uuid) != merged.end()) {
            continue;
        }
        // Right after the nearest one before it in the remembered order that has a place now.
        auto place = merged.begin();
        // Counts down from i - 1 to 0 without wrapping below zero. Earlier remembered entries are
        // in `merged` by now, lit or inserted in their own turn, so only the very first one can
        // end up at the front.
        for (std::size_t j = i; j-- > 0;) {
            const auto found = std::find(merged.begin(), merged.end(), remembered[j]);
            if (found != merged.end()) {
                place = found + 1;
                break;
            }
        }
        merged.insert(place, uuid);
    }
    return merged;
}

// Has three kinds of result: an error number, an empty plan when the output already is as asked,
// or a request with the order and, for a switch-off, the layout to store. The caller must check
// the error first and then whether there is a request.
SwitchPlan planSwitch(const std::vector<Listed>& listed, DisplayNumber display, bool enable,
                      const std::vector<std::string>& rememberedOrder,
                      const std::vector<layout::Layout>& homes,
                      const std::optional<RememberedOutput>& remembered) {
    const auto target = std::find_if(listed.begin(), listed.end(),
                                     [&](const Listed& entry) { return entry.number == display; });
    if (target == listed.end()) {
        return {failure::unknownOutput};
    }
    if (target->active == enable) {
        return {};
    }
    const auto lit = byPriority(listed);
    // The target differs from what is asked, so on a switch-off it is lit; a single lit output is
    // therefore the target itself.
    if (!enable && lit.size() == 1) {
        return {failure::lastOutput};
    }
    // Where every output lit afterwards goes.
    const layout::Layout current = litLayout(listed);
    // Stays empty when the target has no size, and then the request carries no positions.
    layout::Layout planned;
    SwitchPlan plan;
    if (enable) {
        // A device that tells no mode has no size to place: KWin places it itself.
        if (target->area.width > 0 && target->area.height > 0) {
            planned = layout::planOn(current, monitorOf(*target),
                                     remembered ? remembered->home : layout::Layout{}, {});
        }
    } else {
        const auto off = layout::planOff(current, target->connector, homes, {});
        if (!off) {
            return {failure::lastOutput};
        }
        planned = off->lit;
        plan.remember = RememberedOutput{off->home};
    }
    // On a switch-off the target is still among the lit ones, so plan.order keeps its place for
    // its return. On a switch-on it gets its place from the remembered order, or the last one when
    // it was not remembered.
    std::vector<std::string> litOrder;
    for (const Listed* entry : lit) {
        litOrder.push_back(entry->uuid);
    }
    plan.order = mergeOrder(litOrder, rememberedOrder);
    if (enable &&
        std::find(plan.order.begin(), plan.order.end(), target->uuid) == plan.order.end()) {
        plan.order.push_back(target->uuid);
    }
    Request request{target->device, enable, {}};
    // Numbers only what is lit afterwards, from 1 without gaps; uuids of monitors that are not
    // connected stay in plan.order but are skipped here. With the order A, B, C and B going dark,
    // A gets 1 and C gets 2, and the loop after this one gives B 0.
    std::uint32_t priority = 0;
    for (const std::string& uuid : plan.order) {
        const auto entry = std::find_if(listed.begin(), listed.end(),
                                        [&](const Listed& e) { return e.uuid == uuid; });
        if (entry == listed.end()) {
            continue;
        }
        const bool litAfter = entry->device == target->device ? enable : entry->active;
        if (litAfter) {
            request.priorities.emplace_back(entry->device, ++priority);
        }
    }
    for (const Listed& entry : listed) {
        const bool litAfter = entry.device == target->device ? enable : entry.active;
        if (!litAfter) {
            request.priorities.emplace_back(entry.device, 0);
        }
    }
    for (const Listed& entry : listed) {
        // The layout knows outputs by connector, the request by device. Outputs that keep their
        // place are sent as well, and settle() checks every position sent.
        if (const layout::Monitor* place = layout::find(planned, entry.connector)) {
            request.positions.push_back({entry.device, place->rect.x, place->rect.y});
        }
    }
    plan.request = std::move(request);
    return plan;
}

// Needs the devices read again after KWin's answer, or it would compare the request with the state
// before the switch. The enabled state of the target and all positions must match exactly;
// priorities are not compared. A device that has vanished meanwhile counts as not applied.
DisplayResult settle(const Outputs& outputs, ConfigurationId configuration,
                     const Request& request) {
    switch (outputs.outcome(configuration)) {
    case Outcome::pending:
        return failure::noAnswer;
    case Outcome::failed:
        return failure::refused;
    case Outcome::applied:
        break;
    }
    const Device* device = outputs.device(request.device);
    if (device == nullptr || device->enabled != request.enable) {
        return failure::notApplied;
    }
    for (const Position& position : request.positions) {
        const Device* placed = outputs.device(position.device);
        if (placed == nullptr || placed->x != position.x || placed->y != position.y) {
            return failure::notApplied;
        }
    }
    return 0;
}

nlohmann::json RememberedOutput::toJson() const {
    return {{"home", layout::toJson(home)}};
}

// Reads what toJson() writes, an object with the layout under "home". Anything else, or a layout
// that cannot be read, gives no value instead of an empty home.
std::optional<RememberedOutput> RememberedOutput::fromJson(const nlohmann::json& json) {
    if (!json.is_object() || !json.contains("home")) {
        return std::nullopt;
    }
    auto home = layout::layoutFromJson(json.at("home"));
    if (!home) {
        return std::nullopt;
    }
    return RememberedOutput{std::move(*home)};
}

} // namespace orvane::kwin
