#include "Orvane/Displays/DisplayLookup.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Translation.hpp"
#include "OrvaneCore/Uuid.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

namespace orvane {

std::optional<DisplayNumber> parseDisplayNumber(const std::string& text) {
    std::string_view digits(text);
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    DisplayNumber number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return number;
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
                                        "{candidates}; give its number or UUID instead."),
                                      {{"name", text}, {"candidates", formatList(candidates)}}));
    }
    throw DisplayError(formatText(_("Orvane has no display named \u201C{name}\u201D; Orvane "
                                    "--list --uuids shows the names, numbers and UUIDs it knows."),
                                  {{"name", text}}));
}

} // namespace orvane
