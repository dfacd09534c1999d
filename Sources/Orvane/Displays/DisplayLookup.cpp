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

namespace {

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
                                      {{"name", text}, {"candidates", formatList(candidates)}}));
    }
    throw DisplayError(formatText(_("Orvane has no display named \u201C{name}\u201D; Orvane "
                                    "--list --uuids shows the names, IDs and UUIDs it knows."),
                                  {{"name", text}}));
}

} // namespace orvane
