#include "OrvaneCore/Presets.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"

#include <algorithm>
#include <set>

namespace orvane {
namespace {

constexpr std::size_t maximumNameLength = 40;

const char* const nameRuleMessage = N_("Give your preset a name between 1 and 40 characters.");
const char* const duplicateNameMessage = N_("A preset already has that name. Choose another name.");
const char* const limitMessage =
    N_("You can keep up to three presets. Edit or delete one of them to make room for a new one.");
const char* const noScreensToApplyMessage =
    N_("Tick the displays whose attaching should apply this preset, or turn off “Apply "
       "automatically when these displays are attached”.");
const char* const sameScreensMessage =
    // TRANSLATORS: {name} is the other preset's name.
    N_("{name} already applies automatically when these displays are attached. Tick other "
       "displays, or turn that off in one of the two presets.");
const char* const invalidCollectionMessage =
    N_("The saved presets are invalid. Your file has been preserved.");

} // namespace

void PresetCollection::save(DisplayPreset preset) {
    preset.name = TextRules::trimmed(preset.name);
    const std::size_t length = TextRules::characterCount(preset.name);
    if (length == 0 || length > maximumNameLength) {
        throw PresetError(_(nameRuleMessage));
    }
    // Stored names are compared as stored; the preset itself is skipped so that it can be
    // renamed to another capitalisation of its own name.
    for (const auto& existing : presets) {
        if (existing.id != preset.id && TextRules::sameName(existing.name, preset.name)) {
            throw PresetError(_(duplicateNameMessage));
        }
    }
    if (preset.applyWhenAttached) {
        if (preset.applyWhenAttached->empty()) {
            throw PresetError(_(noScreensToApplyMessage));
        }
        // Two presets for one set of screens would leave it to chance which one applies.
        for (const auto& existing : presets) {
            if (existing.id != preset.id &&
                existing.applyWhenAttached == preset.applyWhenAttached) {
                throw PresetError(formatText(_(sameScreensMessage), {{"name", existing.name}}));
            }
        }
    }
    const auto same = std::find_if(presets.begin(), presets.end(),
                                   [&](const DisplayPreset& p) { return p.id == preset.id; });
    if (same != presets.end()) {
        *same = std::move(preset);
        return;
    }
    if (presets.size() >= limit) {
        throw PresetError(_(limitMessage));
    }
    presets.push_back(std::move(preset));
}

const DisplayPreset*
PresetCollection::appliesWhenAttached(const std::set<std::string>& attached) const {
    const auto found = std::find_if(presets.begin(), presets.end(), [&](const DisplayPreset& p) {
        return p.applyWhenAttached && *p.applyWhenAttached == attached;
    });
    return found == presets.end() ? nullptr : &*found;
}

void PresetCollection::remove(const Uuid& id) {
    // A copy: `id` may refer to a preset of this very list, which erasing moves over.
    const Uuid target = id;
    std::erase_if(presets, [&](const DisplayPreset& p) { return p.id == target; });
}

void PresetCollection::validate() const {
    if (presets.size() > limit) {
        throw PresetError(_(invalidCollectionMessage));
    }
    std::set<Uuid> ids;
    for (const auto& preset : presets) {
        if (!ids.insert(preset.id).second) {
            throw PresetError(_(invalidCollectionMessage));
        }
    }
    // The name rules are exactly those of save; the scratch copy is thrown away, so a stored
    // name with surrounding spaces stays untrimmed until that preset is saved again.
    PresetCollection scratch;
    for (const auto& preset : presets) {
        scratch.save(preset);
    }
}

} // namespace orvane
