#pragma once

#include "Orvane/Presets/PresetIntents.hpp"
#include "OrvaneCore/Task.hpp"

#include <functional>
#include <string>
#include <vector>

namespace orvane {

// The presets as a desktop's launcher searches them: each preset whose name holds every term
// typed (case folded) is offered as "Apply preset NAME", and choosing it applies the preset.
// The GNOME overview and KRunner each reach it through an adapter of their own.
class PresetSearch {
public:
    struct Ports {
        // The presets as stored now, in the user's order.
        std::function<std::vector<PresetEntity>()> presets;
        // Applies the preset with this UUID; ends when it is applied and verified.
        std::function<Task<void>(std::string id)> apply;
    };
    // One result: the preset's UUID and the line the launcher shows.
    struct Result {
        std::string id;
        std::string title;

        friend bool operator==(const Result&, const Result&) = default;
    };

    explicit PresetSearch(Ports ports) : ports_(std::move(ports)) {}

    // The presets whose names hold every one of `terms`, in the user's order. No terms, or
    // only empty ones, find nothing: a launcher asks as the user types. A presets file that
    // cannot be read offers nothing.
    std::vector<Result> find(const std::vector<std::string>& terms) const;
    // The results among `ids` (presets still there), in the user's order.
    std::vector<Result> describe(const std::vector<std::string>& ids) const;
    // Applies the preset with `id`; a preset gone since it was found fails with the
    // controller's sentence.
    Task<void> choose(const std::string& id) const;

    // The line shown for a preset.
    static std::string title(const std::string& name);

private:
    // The presets, or none when the file cannot be read.
    std::vector<PresetEntity> presets() const;

    Ports ports_;
};

} // namespace orvane
