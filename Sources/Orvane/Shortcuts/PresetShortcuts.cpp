/*
 * Keeps the chosen key combinations in the user defaults and turns them into the set of bindings
 * the desktop is asked for. Both setters take the same path: refusal() checks the keys, the parsed
 * chord is written in its portable spelling, and sync() rebuilds the bindings from what is stored.
 * sync() also refills problems_, which desktopReported() adds to and problem() reads. When a
 * shortcut is pressed, activated() turns its binding id back into one of the two callbacks.
 */
#include "Orvane/Shortcuts/PresetShortcuts.hpp"

#include "Orvane/Presets/PresetSearch.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/KeyChord.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"

#include <algorithm>
#include <utility>

namespace orvane {
namespace {

// The result points into `collection.presets`, so it lasts only while that vector is unchanged.
// Ids are compared as text: a stored id must be spelled exactly as Uuid::string() writes it.
const DisplayPreset* findPreset(const PresetCollection& collection, const std::string& id) {
    const auto found = std::find_if(collection.presets.begin(), collection.presets.end(),
                                    [&](const auto& preset) { return preset.id.string() == id; });
    return found == collection.presets.end() ? nullptr : &*found;
}

} // namespace

PresetShortcuts::PresetShortcuts(DefaultsStore& defaults, ShortcutDesktop desktop,
                                 ShortcutRegistry* registry, std::string program, Actions actions)
    : defaults_(defaults), desktop_(desktop), registry_(registry), program_(std::move(program)),
      actions_(std::move(actions)) {}

std::map<std::string, std::string> PresetShortcuts::storedPresetShortcuts() const {
    std::map<std::string, std::string> result;
    const auto stored = defaults_.value(presetsKey);
    if (!stored || !stored->is_object()) {
        return result;
    }
    // Entries that are empty or not strings are skipped one by one, so a malformed entry costs no
    // other preset its keys, and presence in the result means there are keys.
    for (const auto& [id, keys] : stored->items()) {
        if (keys.is_string() && !keys.get<std::string>().empty()) {
            result[id] = keys.get<std::string>();
        }
    }
    return result;
}

std::string PresetShortcuts::presetShortcut(const Uuid& presetID) const {
    return keysOf(presetID.string()).value_or("");
}

std::string PresetShortcuts::reconnectAllShortcut() const {
    return keysOf(reconnectAllID).value_or("");
}

std::optional<std::string> PresetShortcuts::keysOf(const std::string& id) const {
    if (id == reconnectAllID) {
        const auto stored = defaults_.value(reconnectAllKey);
        if (stored && stored->is_string() && !stored->get<std::string>().empty()) {
            return stored->get<std::string>();
        }
        return std::nullopt;
    }
    const auto all = storedPresetShortcuts();
    const auto found = all.find(id);
    return found == all.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> PresetShortcuts::refusal(const std::string& id, const std::string& keys,
                                                    const PresetCollection& collection) const {
    if (keys.empty()) {
        return std::nullopt;
    }
    const auto chord = KeyChord::parse(keys);
    if (!chord) {
        return formatText(
            _("“{keys}” is not one key with its modifiers; choose a single key combination."),
            {{"keys", keys}});
    }
    for (const auto& [otherID, otherKeys] : storedPresetShortcuts()) {
        const DisplayPreset* other = findPreset(collection, otherID);
        // Skipping the preset's own id lets the same keys be saved again, and an entry whose
        // preset is gone blocks nobody. Chords are compared instead of text, so two spellings of
        // one combination clash; stored text that does not parse equals no chord.
        if (otherID != id && other != nullptr && KeyChord::parse(otherKeys) == chord) {
            return formatText(_("{keys} is already the shortcut of the preset “{name}”."),
                              {{"keys", chord->portableText()}, {"name", other->name}});
        }
    }
    const auto reconnect = keysOf(reconnectAllID);
    if (id != reconnectAllID && reconnect && KeyChord::parse(*reconnect) == chord) {
        return formatText(_("{keys} is already the shortcut of Reconnect All Displays."),
                          {{"keys", chord->portableText()}});
    }
    return std::nullopt;
}

void PresetShortcuts::setPresetShortcut(const Uuid& presetID, const std::string& keys,
                                        const PresetCollection& collection) {
    const std::string id = presetID.string();
    if (const auto refused = refusal(id, keys, collection)) {
        throw Error(*refused);
    }
    // Past the refusal, keys that are not empty are known to parse, so a missing chord comes only
    // from empty keys and means forget.
    const auto chord = KeyChord::parse(keys);
    // Only this preset's entry changes in the value handed to the callback; the other presets keep
    // theirs. A stored value that is not an object gives way to a new one.
    defaults_.update(presetsKey, [&](const std::optional<nlohmann::json>& stored) {
        nlohmann::json next = stored && stored->is_object() ? *stored : nlohmann::json::object();
        if (chord) {
            next[id] = chord->portableText();
        } else {
            next.erase(id);
        }
        return next;
    });
    sync(collection);
}

void PresetShortcuts::setReconnectAllShortcut(const std::string& keys,
                                              const PresetCollection& collection) {
    if (const auto refused = refusal(reconnectAllID, keys, collection)) {
        throw Error(*refused);
    }
    const auto chord = KeyChord::parse(keys);
    // Forgetting stores an empty string here, where a preset's entry is erased; keysOf() reads it
    // as no shortcut.
    defaults_.setValue(reconnectAllKey, chord ? chord->portableText() : std::string());
    sync(collection);
}

// Only the program is made a shell word. The id is appended as it stands, so it has to be plain
// UUID text.
std::string PresetShortcuts::command(const std::string& id) const {
    if (id == reconnectAllID) {
        return TextRules::shellWord(program_) + " --reconnect-all";
    }
    return TextRules::shellWord(program_) + " --apply-preset " + id;
}

void PresetShortcuts::sync(const PresetCollection& collection) {
    auto stored = storedPresetShortcuts();
    const bool orphans = std::any_of(stored.begin(), stored.end(), [&](const auto& entry) {
        return findPreset(collection, entry.first) == nullptr;
    });
    // The defaults are written only when an entry has lost its preset, so an ordinary sync leaves
    // them alone.
    if (orphans) {
        defaults_.update(presetsKey, [&](const std::optional<nlohmann::json>& now) {
            nlohmann::json next = now && now->is_object() ? *now : nlohmann::json::object();
            for (auto entry = next.begin(); entry != next.end();) {
                // Erasing invalidates the iterator, so the loop goes on from the one erase()
                // returns. With A, B and C stored and B's preset gone, erasing B lands on C, which
                // is then checked without being skipped.
                entry = findPreset(collection, entry.key()) == nullptr ? next.erase(entry)
                                                                       : std::next(entry);
            }
            return next;
        });
        stored = storedPresetShortcuts();
    }

    std::vector<ShortcutBinding> bindings;
    // Walking the collection instead of the stored map gives the bindings the order of the
    // presets, with Reconnect All last.
    for (const auto& preset : collection.presets) {
        const auto keys = stored.find(preset.id.string());
        if (keys != stored.end()) {
            bindings.push_back({preset.id.string(), PresetSearch::title(preset.name), keys->second,
                                command(preset.id.string())});
        }
    }
    if (const auto keys = keysOf(reconnectAllID)) {
        bindings.push_back(
            {reconnectAllID, _("Reconnect All Displays"), *keys, command(reconnectAllID)});
    }

    problems_.clear();
    std::vector<ShortcutBinding> bindable;
    for (const auto& binding : bindings) {
        if (desktop_ == ShortcutDesktop::none) {
            problems_[binding.id] =
                _("This desktop offers Orvane no way to register keyboard shortcuts.");
        } else {
            bindable.push_back(binding);
        }
    }
    // The registry is called even with an empty list: bind() takes the list as the whole set, so
    // this is how the last shortcut is removed.
    if (registry_ != nullptr) {
        for (auto& [id, sentence] : registry_->bind(bindable)) {
            problems_[id] = std::move(sentence);
        }
    }
}

std::optional<std::string> PresetShortcuts::problem(const std::string& id) const {
    const auto found = problems_.find(id);
    return found == problems_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> PresetShortcuts::configurationLine(const std::string& id) const {
    const auto keys = keysOf(id);
    return keys ? configurationLine(id, *keys) : std::nullopt;
}

std::optional<std::string> PresetShortcuts::configurationLine(const std::string& id,
                                                              const std::string& keys) const {
    if (desktop_ != ShortcutDesktop::wlroots) {
        return std::nullopt;
    }
    // Keys still being typed may not parse yet; they give no line instead of a broken one.
    const auto chord = KeyChord::parse(keys);
    const auto run = command(id);
    if (!chord || run.empty()) {
        return std::nullopt;
    }
    return "bindsym " + chord->swayCombination() + " exec " + run;
}

void PresetShortcuts::desktopReported(const std::map<std::string, std::string>& problems) {
    for (const auto& [id, sentence] : problems) {
        // Reports are merged by id: a newer sentence replaces the older one, and problems found by
        // sync() for other ids stay.
        problems_[id] = sentence;
    }
}

void PresetShortcuts::activated(const std::string& id) {
    if (id == reconnectAllID) {
        if (actions_.reconnectAll) {
            actions_.reconnectAll();
        }
        return;
    }
    // An id that is neither Reconnect All nor a UUID is ignored, as is a press without a callback.
    // Whether the preset still exists is not checked here.
    if (const auto presetID = Uuid::parse(id); presetID && actions_.applyPreset) {
        actions_.applyPreset(*presetID);
    }
}

} // namespace orvane
