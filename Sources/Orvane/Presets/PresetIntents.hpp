#pragma once

#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/Task.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One preset as scripts and keyboard shortcuts choose it: its UUID in upper case and its name.
struct PresetEntity {
    std::string id;
    std::string name;

    friend bool operator==(const PresetEntity&, const PresetEntity&) = default;
};

// Lists the presets for scripts and resolves the identifiers they keep. It reads the presets
// file afresh on every call, never the controller's collection, so it sees what was last
// written; it only reads and shares nothing with the controller.
class PresetQuery {
public:
    // The standard presets file, located at each call (so a missing HOME is said then).
    PresetQuery() = default;
    explicit PresetQuery(PresetRepository repository) : repository_(std::move(repository)) {}

    // One entity per stored preset, in collection order; no file gives none. A file that
    // cannot be read or breaks the collection rules raises the repository's error unchanged.
    std::vector<PresetEntity> suggestedEntities() const;
    // The entities whose id equals one of `ids` (exact text), in collection order, each once;
    // identifiers that match nothing are dropped.
    std::vector<PresetEntity> entities(const std::vector<std::string>& ids) const;

private:
    std::optional<PresetRepository> repository_;
};

// Applies the preset named by `id` on the application's preset controller, exactly as the menu
// does (manual, not for a Focus), and ends when it is applied and verified. An id that is not a
// UUID fails with "Select an existing preset." before anything is touched; failures of the
// controller are passed on unchanged.
Task<void> applyPresetIntent(std::string id);

// Switches `display` on or off on the application's preset controller, as a change made by
// hand, and ends when the change is verified. The display is named as on the command line: its
// UUID, its number or its listed name (displayCalled), and refused with its sentence otherwise.
// Refused while another change is under way. A switch-off that never shows is put back; the
// failure is passed on.
Task<void> switchDisplayIntent(bool enabled, std::string display);

// Reconnect All on the application's preset controller, as the menu does it, ending when every
// display is lit again (or failing with the sentence the menu would show). Refused while
// another change is under way.
Task<void> reconnectAllIntent();

} // namespace orvane
