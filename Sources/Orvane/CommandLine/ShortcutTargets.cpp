#include "Orvane/CommandLine/ShortcutTargets.hpp"

#include "Orvane/CommandLine/CommandLine.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"
#include "OrvaneCore/Uuid.hpp"

#include <algorithm>
#include <optional>

namespace orvane {

namespace {

// "a", "a and b", "a, b and c", as the language joins a list.
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (at == 0) {
            text = items[at];
        } else {
            // TRANSLATORS: joins the last item to a list ("a, b and c").
            const char* pattern = at + 1 == items.size() ? _("{list} and {item}")
                                                         // TRANSLATORS: joins an inner item.
                                                         : _("{list}, {item}");
            text = formatText(pattern, {{"list", text}, {"item", items[at]}});
        }
    }
    return text;
}

// A twin as earlier versions named it, "NAME (NUMBER, CONNECTOR)", as keyboard bindings and
// scripts written then still give it: the number was its place in the list, which changed
// while it was dark, so only the name and the connector count.
const Display* namedAsBefore(const std::vector<Display>& displays, const std::string& text) {
    if (!text.ends_with(')')) {
        return nullptr;
    }
    const auto open = text.rfind(" (");
    const auto comma = text.find(", ", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || comma == std::string::npos) {
        return nullptr;
    }
    const std::string number = text.substr(open + 2, comma - open - 2);
    if (number.empty() ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return nullptr;
    }
    const std::string name = text.substr(0, open);
    const std::string connector = text.substr(comma + 2, text.size() - comma - 3);
    const auto found = std::find_if(displays.begin(), displays.end(), [&](const Display& d) {
        return !connector.empty() && d.connector == connector &&
               (d.sharedName.empty() ? d.name : d.sharedName) == name;
    });
    return found == displays.end() ? nullptr : &*found;
}

} // namespace

const DisplayPreset& presetCalled(const PresetCollection& collection, const std::string& text) {
    const auto& presets = collection.presets;
    const auto exact =
        std::find_if(presets.begin(), presets.end(),
                     [&](const DisplayPreset& preset) { return preset.name == text; });
    if (exact != presets.end()) {
        return *exact;
    }
    std::vector<const DisplayPreset*> folded;
    for (const auto& preset : presets) {
        if (TextRules::sameName(preset.name, text)) {
            folded.push_back(&preset);
        }
    }
    if (folded.size() == 1) {
        return *folded.front();
    }
    if (folded.size() > 1) {
        // A file written by hand can hold names that differ only in case.
        std::vector<std::string> names;
        for (const auto* preset : folded) {
            names.push_back(formatText(_("\u201C{name}\u201D ({id})"),
                                       {{"name", preset->name}, {"id", preset->id.string()}}));
        }
        throw PresetError(formatText(
            _("More than one preset is named \u201C{name}\u201D: {candidates}; give the exact "
              "name or the UUID."),
            {{"name", text}, {"candidates", listed(names)}}));
    }
    if (const auto id = Uuid::parse(text)) {
        const auto found =
            std::find_if(presets.begin(), presets.end(),
                         [&](const DisplayPreset& preset) { return preset.id == *id; });
        if (found != presets.end()) {
            return *found;
        }
    }
    throw PresetError(
        formatText(_("Orvane has no preset named \u201C{name}\u201D."), {{"name", text}}));
}

const Display& displayCalled(const std::vector<Display>& displays, const std::string& text) {
    if (const auto id = Uuid::parse(text)) {
        const auto wanted = id->string();
        const auto found =
            std::find_if(displays.begin(), displays.end(),
                         [&](const Display& display) { return display.uuid == wanted; });
        if (found != displays.end()) {
            return *found;
        }
    }
    if (const auto number = parseDisplayNumber(text)) {
        const auto found =
            std::find_if(displays.begin(), displays.end(),
                         [&](const Display& display) { return display.id == *number; });
        if (found != displays.end()) {
            return *found;
        }
    }
    // A name two monitors share is asked for as often as the name that tells them apart.
    std::vector<const Display*> named;
    for (const auto& display : displays) {
        if (display.name == text || display.sharedName == text) {
            named.push_back(&display);
        }
    }
    if (named.empty()) {
        if (const Display* earlier = namedAsBefore(displays, text)) {
            return *earlier;
        }
    }
    if (named.size() == 1) {
        return *named.front();
    }
    if (named.size() > 1) {
        // Two monitors of one model carry one name: only the number or the UUID tells them
        // apart, so both are shown for each.
        // By number, which stays as it is while the list's order follows the layout.
        std::sort(named.begin(), named.end(),
                  [](const Display* a, const Display* b) { return a->id < b->id; });
        std::vector<std::string> candidates;
        for (const auto* display : named) {
            candidates.push_back(
                formatText(_("{number} ({uuid})"),
                           {{"number", std::to_string(display->id)}, {"uuid", display->uuid}}));
        }
        throw DisplayError(formatText(_("More than one display is named \u201C{name}\u201D: "
                                        "{candidates}; give its ID or UUID instead."),
                                      {{"name", text}, {"candidates", listed(candidates)}}));
    }
    throw DisplayError(formatText(_("Orvane lists no display named \u201C{name}\u201D; Orvane "
                                    "--list shows the names, IDs and UUIDs it knows."),
                                  {{"name", text}}));
}

} // namespace orvane
