#pragma once

#include "OrvaneCore/Translation.hpp"

#include "OrvaneCore/FocusBridge.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One preset the Focus filter offers as a choice, shown by its name alone.
struct FocusPresetEntity {
    // The preset's UUID as upper-case text: the identifier stored with a Focus configuration.
    std::string id;
    std::string name;
    friend bool operator==(const FocusPresetEntity&, const FocusPresetEntity&) = default;
};

// Lists and resolves the choosable presets. It knows only the catalogue the application last
// published, and reads it afresh on every call.
class FocusPresetQuery {
public:
    explicit FocusPresetQuery(const FocusBridge& bridge) : bridge_(bridge) {}

    // One entity per catalogue entry, in catalogue order. No catalogue: none. The bridge's
    // errors pass through unchanged.
    std::vector<FocusPresetEntity> suggestedEntities() const;
    // The suggested entities whose identifier is one of `identifiers` (exact text), in
    // catalogue order, each at most once. Identifiers that match nothing are dropped.
    std::vector<FocusPresetEntity> entities(const std::vector<std::string>& identifiers) const;

private:
    const FocusBridge& bridge_;
};

// The Focus filter: which preset a Focus asks for, and whether the screens from before come
// back when it ends. Running it records that choice for the application; it never switches
// displays itself.
struct OrvaneFocusFilter {
    static constexpr const char* presetTitle = N_("Preset");
    static constexpr const char* restorePreviousTitle =
        N_("Restore the previous display setup when Do Not Disturb ends");
    // The summary of a filter without a preset.
    static constexpr const char* normalSetup = N_("Normal display setup");

    // None: the normal display setup.
    std::optional<FocusPresetEntity> preset;
    bool restorePrevious = true;

    // The summary shown for the configured filter: the preset's name, or the normal setup.
    std::string displayRepresentation() const;
    // Records the selection at `now` through `bridge`, which replaces the selection file and
    // then announces it. A preset whose identifier is not a UUID is refused before anything is
    // written or posted. The preset need not be in the catalogue: the application deals with
    // a preset deleted meanwhile.
    void perform(const FocusBridge& bridge, std::chrono::system_clock::time_point now) const;
};

} // namespace orvane
