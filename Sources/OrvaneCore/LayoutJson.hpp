#pragma once

#include "OrvaneCore/LayoutPlanner.hpp"

#include <nlohmann/json.hpp>

#include <optional>

// A layout as it is kept in the user defaults with a monitor switched off: an array of objects
// with "id", "x", "y", "width", "height", "scale", "transform" and "primary".
namespace orvane::layout {

nlohmann::json toJson(const Layout& layout);
// No value when `json` is not an array of that shape.
std::optional<Layout> layoutFromJson(const nlohmann::json& json);

} // namespace orvane::layout
