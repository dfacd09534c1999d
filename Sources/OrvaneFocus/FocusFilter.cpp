/*
 * Presents the bridge's catalogue as entities with text identifiers, and turns a configured filter
 * back into a selection. The query side only reads from the bridge; perform parses the identifier
 * back into a UUID and hands the selection to the bridge.
 */
#include "OrvaneFocus/FocusFilter.hpp"

#include "OrvaneCore/Translation.hpp"

#include "OrvaneCore/Errors.hpp"

#include <set>

namespace orvane {

std::vector<FocusPresetEntity> FocusPresetQuery::suggestedEntities() const {
    std::vector<FocusPresetEntity> result;
    for (const auto& entry : bridge_.entries()) {
        result.push_back({entry.id.string(), entry.name});
    }
    return result;
}

std::vector<FocusPresetEntity>
FocusPresetQuery::entities(const std::vector<std::string>& identifiers) const {
    const std::set<std::string> wanted(identifiers.begin(), identifiers.end());
    std::set<std::string> taken;
    std::vector<FocusPresetEntity> result;
    for (auto& entity : suggestedEntities()) {
        // Walking the catalogue rather than the request sets the order: asking for B, A, B from a
        // catalogue of A, B gives A, B. The taken set drops a later catalogue entry that repeats
        // an identifier.
        if (wanted.contains(entity.id) && taken.insert(entity.id).second) {
            result.push_back(std::move(entity));
        }
    }
    return result;
}

std::string OrvaneFocusFilter::displayRepresentation() const {
    return preset ? preset->name : _(normalSetup);
}

void OrvaneFocusFilter::perform(const FocusBridge& bridge,
                                std::chrono::system_clock::time_point now) const {
    std::optional<Uuid> presetID;
    if (preset) {
        presetID = Uuid::parse(preset->id);
        if (!presetID) {
            throw PresetError(_("Select an existing Orvane preset."));
        }
    }
    bridge.select({presetID, restorePrevious, FocusBridge::timestamp(now)});
}

} // namespace orvane
