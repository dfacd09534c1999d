/*
 * Turns a layout into a JSON array and back, one object per monitor in layout order. Reading is
 * all or nothing: one entry with a missing member, a wrong type or an impossible size leaves the
 * caller without a layout. Both directions spell the member names out as literals, so a name
 * changed in one must change in the other.
 */
#include "OrvaneCore/LayoutJson.hpp"

namespace orvane::layout {

nlohmann::json toJson(const Layout& layout) {
    nlohmann::json array = nlohmann::json::array();
    for (const Monitor& monitor : layout) {
        array.push_back({{"id", monitor.id},
                         {"x", monitor.rect.x},
                         {"y", monitor.rect.y},
                         {"width", monitor.rect.width},
                         {"height", monitor.rect.height},
                         {"scale", monitor.scale},
                         {"transform", monitor.transform},
                         {"primary", monitor.primary}});
    }
    return array;
}

// An empty array is accepted and gives an empty layout, which is not the same as no value.
// Overlaps, gaps and repeated ids pass unnoticed here; brokenRule in the planner tests for those.
std::optional<Layout> layoutFromJson(const nlohmann::json& json) {
    if (!json.is_array()) {
        return std::nullopt;
    }
    Layout layout;
    try {
        for (const nlohmann::json& entry : json) {
            // The library converts any number to any other (-1 to 4294967295, 1920.5 to 1920):
            // a place of another kind of number is not one Orvane wrote.
            for (const char* key : {"x", "y", "width", "height"}) {
                if (!entry.at(key).is_number_integer()) {
                    return std::nullopt;
                }
            }
            const nlohmann::json& transform = entry.at("transform");
            if (!transform.is_number_integer() || transform.get<std::int64_t>() < 0 ||
                !entry.at("scale").is_number()) {
                return std::nullopt;
            }
            Monitor monitor;
            monitor.id = entry.at("id").get<std::string>();
            monitor.rect.x = entry.at("x").get<std::int32_t>();
            monitor.rect.y = entry.at("y").get<std::int32_t>();
            monitor.rect.width = entry.at("width").get<std::int32_t>();
            monitor.rect.height = entry.at("height").get<std::int32_t>();
            monitor.scale = entry.at("scale").get<double>();
            monitor.transform = entry.at("transform").get<std::uint32_t>();
            // The scale test is a negation so that NaN, for which `> 0` is false, is refused along
            // with zero and negative scales.
            if (!entry.at("primary").is_boolean() || monitor.rect.width <= 0 ||
                monitor.rect.height <= 0 || !(monitor.scale > 0)) {
                return std::nullopt;
            }
            monitor.primary = entry.at("primary").get<bool>();
            layout.push_back(std::move(monitor));
        }
    } catch (const nlohmann::json::exception&) {
        // at() throws for a missing member and get() for an id that is not a string; both end
        // here.
        return std::nullopt;
    }
    return layout;
}

} // namespace orvane::layout
