/*
 * Adds three displays to the fake server and builds a preset controller on it, with the rig's
 * clock, defaults store and error log. Presets travel through the standard repository in both
 * directions: make writes them before the controller exists, and the disk accessors read the same
 * repository afterwards.
 */
#include "support/ControllerRig.hpp"

#include "OrvaneCore/FocusBridge.hpp"
#include "OrvaneCore/PresetRepository.hpp"

#include <utility>

namespace orvane::test {

ControllerRig::ControllerRig() {
    server.add({.id = leftID, .uuid = left, .screenName = "Left"});
    server.add({.id = middleID, .uuid = middle, .screenName = "Middle"});
    server.add({.id = rightID, .uuid = right, .screenName = "Right"});
}

ControllerRig::~ControllerRig() {
    // Before the clock and the server it uses.
    controller.reset();
}

PresetController& ControllerRig::make(const std::vector<DisplayPreset>& presets) {
    // An empty list writes nothing, so a presets file that already exists stays as it is.
    if (!presets.empty()) {
        PresetCollection collection;
        for (const auto& preset : presets) {
            collection.save(preset);
        }
        PresetRepository::standard().write(collection);
    }
    auto manager = std::make_unique<DisplayManager>(server, defaults, errors);
    // A second call destroys the previous controller, which leaves references returned earlier
    // dangling.
    controller = std::make_unique<PresetController>(
        std::move(manager), clock, PresetRepository::standard(), FocusBridge::standard(nullptr));
    return *controller;
}

PresetCollection ControllerRig::presetsOnDisk() {
    return PresetRepository::standard().load();
}

std::filesystem::path ControllerRig::presetsFile() {
    return PresetRepository::standard().url();
}

DisplayPreset presetNamed(std::string name, std::map<std::string, std::string> disconnected) {
    DisplayPreset preset;
    preset.name = std::move(name);
    preset.disconnectedDisplays = std::move(disconnected);
    return preset;
}

DisplayPreset disconnecting(std::string name, const std::vector<std::string>& uuids) {
    std::map<std::string, std::string> disconnected;
    // A UUID given twice ends up as one entry, since the map is keyed by it.
    for (const auto& uuid : uuids) {
        disconnected[uuid] = "Screen";
    }
    return presetNamed(std::move(name), std::move(disconnected));
}

} // namespace orvane::test
