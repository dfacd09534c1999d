#pragma once

#include "Orvane/Shortcuts/ShortcutPorts.hpp"
#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/Presets.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace orvane {

// The keyboard shortcuts of the presets and of Reconnect All: which keys belong to what, kept
// in the user defaults (the presets file stays as other versions of Orvane read it), and what
// the desktop is asked to bind.
//
// Keys are stored as Qt's portable text under "presetShortcuts" (an object: preset UUID →
// keys) and "reconnectAllShortcut" (a string). A shortcut of a preset that no longer exists is
// dropped at the next sync. Main thread only.
class PresetShortcuts {
public:
    static constexpr const char* presetsKey = "presetShortcuts";
    static constexpr const char* reconnectAllKey = "reconnectAllShortcut";
    // The binding id of Reconnect All (preset ids are UUIDs, so they never meet it).
    static constexpr const char* reconnectAllID = "reconnect-all";

    struct Actions {
        std::function<void(const Uuid& presetID)> applyPreset;
        std::function<void()> reconnectAll;
    };

    // `registry` is the desktop's side, or null where the desktop binds nothing for us (a
    // wlroots compositor, or no way known). `program` is the executable a desktop runs for a
    // command shortcut. `defaults` and `registry` must outlive the object.
    PresetShortcuts(DefaultsStore& defaults, ShortcutDesktop desktop, ShortcutRegistry* registry,
                    std::string program, Actions actions);

    ShortcutDesktop desktop() const noexcept { return desktop_; }
    // Binds through `registry` from now on (the desktop's answer came later than the start);
    // the next sync binds everything there.
    void setDesktop(ShortcutDesktop desktop, ShortcutRegistry* registry) noexcept {
        desktop_ = desktop;
        registry_ = registry;
    }

    // The stored keys, empty for none.
    std::string presetShortcut(const Uuid& presetID) const;
    std::string reconnectAllShortcut() const;

    // The sentence that refuses `keys` for `id` (a preset's UUID text or reconnectAllID)
    // because they are not one key chord or already belong to another preset of `collection`
    // or to Reconnect All; none when they may be stored. Empty keys are always allowed.
    std::optional<std::string> refusal(const std::string& id, const std::string& keys,
                                       const PresetCollection& collection) const;

    // Store (empty keys: forget) the shortcut, then sync. Throw orvane::Error with the
    // refusal's sentence, storing nothing, when refusal() refuses.
    void setPresetShortcut(const Uuid& presetID, const std::string& keys,
                           const PresetCollection& collection);
    void setReconnectAllShortcut(const std::string& keys, const PresetCollection& collection);

    // Forgets the shortcuts of presets not in `collection` and asks the desktop to bind
    // exactly the rest. Call after every change of the presets.
    void sync(const PresetCollection& collection);

    // Why the shortcut of `id` does not work now, as a sentence for the editor; none when it
    // is bound (or there is none).
    std::optional<std::string> problem(const std::string& id) const;
    // On a desktop whose own configuration binds keys, the exact line the user adds there;
    // none elsewhere or without a shortcut.
    std::optional<std::string> configurationLine(const std::string& id) const;
    // The same line for `keys`, stored or not yet (an editor shows it while the keys are typed).
    std::optional<std::string> configurationLine(const std::string& id,
                                                 const std::string& keys) const;

    // A desktop that answers later (the portal) reports the shortcuts it did not bind, by id;
    // they count as problems until the next sync.
    void desktopReported(const std::map<std::string, std::string>& problems);

    // The desktop reports that the shortcut `id` was pressed.
    void activated(const std::string& id);

private:
    std::map<std::string, std::string> storedPresetShortcuts() const;
    // The shell command that runs the shortcut's action from outside; empty when none does.
    std::string command(const std::string& id) const;
    std::optional<std::string> keysOf(const std::string& id) const;

    DefaultsStore& defaults_;
    ShortcutDesktop desktop_;
    ShortcutRegistry* registry_;
    std::string program_;
    Actions actions_;
    std::map<std::string, std::string> problems_;
};

} // namespace orvane
