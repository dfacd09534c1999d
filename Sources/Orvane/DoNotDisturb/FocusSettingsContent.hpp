#pragma once

#include "OrvaneCore/Uuid.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the Focus Settings window shows.
struct FocusSettingsContent {
    struct Choice {
        // None: the normal display setup.
        std::optional<Uuid> presetID;
        std::string name;
        friend bool operator==(const Choice&, const Choice&) = default;
    };
    // "Normal display setup" first, then the filter's suggested presets.
    std::vector<Choice> choices;
    // The index of the configured choice in `choices`.
    std::size_t chosen = 0;
    bool restorePrevious = true;
    // The filter's summary of the configuration; empty when it has none to give.
    std::string summary;
    // Which Do Not Disturb is followed, or that none could be found.
    std::string source;
    // The last failure, as a sentence; empty when there is none.
    std::string problem;
    // Whether the choices may be changed (not while the settings file cannot be read).
    bool editable = true;
    friend bool operator==(const FocusSettingsContent&, const FocusSettingsContent&) = default;
};

// The Focus Settings window. The user's changes come back through the callback the window was
// made with.
class FocusSettingsWindow {
public:
    virtual ~FocusSettingsWindow() = default;
    // Shows `content`, creating the window when needed, and brings it to the front.
    virtual void show(const FocusSettingsContent& content) = 0;
    // Whether the window is on screen.
    virtual bool isOpen() const = 0;
    // Replaces what the open window shows, without bringing it to the front.
    virtual void update(const FocusSettingsContent& content) = 0;
};

} // namespace orvane
