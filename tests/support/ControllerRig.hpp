#pragma once

#include "Orvane/Presets/PresetController.hpp"
#include "support/FakeDisplayServer.hpp"
#include "support/RecordingPorts.hpp"
#include "support/TemporaryFiles.hpp"
#include "support/VirtualClock.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::test {

// A preset controller on a fake display server with three lit external displays (Left,
// Middle, Right) and the virtual clock, in a temporary HOME: for the views built on the
// controller. One per test or per table row.
class ControllerRig {
public:
    static constexpr DisplayNumber leftID = 11;
    static constexpr DisplayNumber middleID = 12;
    static constexpr DisplayNumber rightID = 13;
    static inline const std::string left = "AAAAAAAA-0000-4000-8000-000000000011";
    static inline const std::string middle = "BBBBBBBB-0000-4000-8000-000000000012";
    static inline const std::string right = "CCCCCCCC-0000-4000-8000-000000000013";

    ControllerRig();
    ~ControllerRig();
    ControllerRig(const ControllerRig&) = delete;
    ControllerRig& operator=(const ControllerRig&) = delete;

    // Builds the controller with these presets in the presets file.
    PresetController& make(const std::vector<DisplayPreset>& presets = {});
    // The presets as stored in the file.
    static PresetCollection presetsOnDisk();
    static std::filesystem::path presetsFile();

    TemporaryHome home;
    VirtualClock clock;
    FakeDisplayServer server{[this] { return clock.elapsed(); }};
    MemoryDefaultsStore defaults;
    RecordingErrorLog errors;
    std::unique_ptr<PresetController> controller;
};

// A preset named `name` that disconnects the screens given as UUID → remembered name.
DisplayPreset presetNamed(std::string name, std::map<std::string, std::string> disconnected = {});
// A preset that disconnects the displays with these UUIDs (each remembered as "Screen").
DisplayPreset disconnecting(std::string name, const std::vector<std::string>& uuids);

} // namespace orvane::test
