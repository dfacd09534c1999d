#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvane {

// One attached screen as the presets see it.
struct PresetScreen {
    std::string uuid;
    bool active = false;
    bool mirrored = false;
    friend bool operator==(const PresetScreen&, const PresetScreen&) = default;
};

// One step of a plan: switch the display `uuid` on (`enabled`) or off.
struct DisplayChange {
    std::string uuid;
    bool enabled = false;
    friend bool operator==(const DisplayChange&, const DisplayChange&) = default;
};

// A display setup: display UUID text -> wanted `active` value.
using DisplaySetup = std::map<std::string, bool>;

namespace PresetTopology {
// One entry per distinct UUID, in first-occurrence order, flags ORed.
std::vector<PresetScreen> canonicalScreens(const std::vector<PresetScreen>& screens);
// UUID -> folded `active` flag.
DisplaySetup states(const std::vector<PresetScreen>& screens);
} // namespace PresetTopology

} // namespace orvane
