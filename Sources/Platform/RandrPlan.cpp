/*
 * Plans how to light or darken one output as an ordered list of steps, and carries such a list out
 * through a caller's function. planSwitch() checks the request and passes it to planOn() or
 * planOff(), which settle the CRTC and primary output; withScreen() then adds the screen resizes
 * around those steps or rejects the layout. executePlan() runs the steps and, if one fails, goes
 * back by way of undoSteps(). Planning and undoing both rest on the snapshot, so it must describe
 * the state just before the first step.
 */
#include "Platform/RandrPlan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace orvane::randr {
namespace {

// The fields are 64 bits wide so that adding a size to a 32-bit position can't overflow.
struct Rect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Edges that only touch don't overlap: a rectangle ending at x 1920 and another starting there
    // are neighbours.
    bool overlaps(const Rect& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }
};

// Rotations are bit masks. Just the quarter turns exchange width and height.
bool swapsAxes(std::uint16_t rotation) {
    return (rotation & (rotate90 | rotate270)) != 0;
}

Rect rectOf(const Crtc& crtc) {
    return {crtc.x, crtc.y, crtc.width, crtc.height};
}

SwitchPlan failed(std::int32_t error) {
    SwitchPlan plan;
    plan.error = error;
    return plan;
}

// The mode the output should light with: the remembered size at the nearest refresh, else the
// first preferred mode, else the largest mode (then the highest refresh).
const Mode* chooseMode(const Snapshot& snapshot, const Output& output,
                       const std::optional<RememberedOutput>& remembered) {
    const Mode* best = nullptr;
    if (remembered) {
        for (const Xid id : output.modes) {
            const Mode* mode = snapshot.mode(id);
            if (mode == nullptr || mode->width != remembered->width ||
                mode->height != remembered->height) {
                continue;
            }
            // With 60000 remembered, 59940 (off by 60) beats 75000 (off by 15000). On a tie the
            // mode listed first stays.
            if (best == nullptr ||
                std::llabs(mode->refreshMilliHz - remembered->refreshMilliHz) <
                    std::llabs(best->refreshMilliHz - remembered->refreshMilliHz)) {
                best = mode;
            }
        }
        if (best != nullptr) {
            return best;
        }
    }
    // RandR lists an output's preferred modes first, so the front one is the first preferred. If
    // the snapshot doesn't know it, the search for the largest mode takes over.
    if (output.preferredCount > 0 && !output.modes.empty()) {
        if (const Mode* preferred = snapshot.mode(output.modes.front())) {
            return preferred;
        }
    }
    for (const Xid id : output.modes) {
        const Mode* mode = snapshot.mode(id);
        if (mode == nullptr) {
            continue;
        }
        // Widened before multiplying, so that the area can't overflow 32 bits.
        const auto area = std::uint64_t{mode->width} * mode->height;
        const auto bestArea = best ? std::uint64_t{best->width} * best->height : 0;
        if (best == nullptr || area > bestArea ||
            (area == bestArea && mode->refreshMilliHz > best->refreshMilliHz)) {
            best = mode;
        }
    }
    return best;
}

// The screen steps around the CRTC steps: grow to cover both layouts before, shrink to the
// final layout after.
SwitchPlan withScreen(const Snapshot& snapshot, std::vector<Rect> lit, std::vector<Step> middle,
                      const ScreenSize& dpiReference) {
    if (lit.empty()) {
        return failed(failure::lastOutput);
    }
    // The screen always starts at the origin, so only the far edges count: 1920x1080 at 0,0 beside
    // 2560x1440 at 1920,0 needs 4480x1440.
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    for (const Rect& rect : lit) {
        right = std::max(right, rect.x + rect.width);
        bottom = std::max(bottom, rect.y + rect.height);
    }
    right = std::max<std::int64_t>(right, snapshot.minWidth);
    bottom = std::max<std::int64_t>(bottom, snapshot.minHeight);
    if (right > snapshot.maxWidth || bottom > snapshot.maxHeight) {
        return failed(failure::screenTooLarge);
    }
    const auto finalWidth = static_cast<std::uint32_t>(right);
    const auto finalHeight = static_cast<std::uint32_t>(bottom);
    // The X server wants lit CRTCs to lie inside the screen at every moment. Going from 1920x1080
    // to 4480x1440 resizes before the CRTC steps, and the way back resizes after them. If one side
    // grows while the other shrinks, both resizes are made.
    const std::uint32_t grownWidth = std::max(finalWidth, snapshot.screen.width);
    const std::uint32_t grownHeight = std::max(finalHeight, snapshot.screen.height);

    SwitchPlan plan;
    if (grownWidth != snapshot.screen.width || grownHeight != snapshot.screen.height) {
        plan.steps.emplace_back(SetScreenSize{screenSizeAt(grownWidth, grownHeight, dpiReference)});
    }
    plan.steps.insert(plan.steps.end(), middle.begin(), middle.end());
    if (finalWidth != grownWidth || finalHeight != grownHeight) {
        plan.steps.emplace_back(SetScreenSize{screenSizeAt(finalWidth, finalHeight, dpiReference)});
    }
    return plan;
}

SwitchPlan planOff(const Snapshot& snapshot, const Output& output, const ScreenSize& dpiReference) {
    // Needs an output that a CRTC of the snapshot drives; planSwitch() comes here only if
    // isActive() says so.
    const Crtc* crtc = snapshot.crtc(output.crtc);
    const Mode* mode = snapshot.mode(crtc->mode);
    RememberedOutput remembered;
    // The mode's size is the unrotated one, which chooseMode() compares with later. A 1920x1080
    // mode turned by 90 degrees has a CRTC of 1080x1920, which would not match it.
    remembered.width = mode ? mode->width : crtc->width;
    remembered.height = mode ? mode->height : crtc->height;
    remembered.refreshMilliHz = mode ? mode->refreshMilliHz : 0;
    remembered.x = crtc->x;
    remembered.y = crtc->y;
    remembered.rotation = crtc->rotation;
    remembered.primary = snapshot.primary == output.id;

    std::vector<Step> middle;
    std::vector<Xid> others;
    // Outputs that mirror each other share a CRTC. It then stays lit for the others with the same
    // mode and place, and is turned off only when none are left.
    for (const Xid id : crtc->outputs) {
        if (id != output.id) {
            others.push_back(id);
        }
    }
    if (others.empty()) {
        middle.emplace_back(SetCrtcConfig{crtc->id, 0, 0, 0, rotate0, {}});
    } else {
        middle.emplace_back(
            SetCrtcConfig{crtc->id, crtc->mode, crtc->x, crtc->y, crtc->rotation, others});
    }

    std::vector<Rect> lit;
    // The layout after the switch: this CRTC still counts if other outputs keep it lit.
    for (const Crtc& other : snapshot.crtcs) {
        if (other.lit() && (other.id != crtc->id || !others.empty())) {
            lit.push_back(rectOf(other));
        }
    }
    if (remembered.primary) {
        // The lit output nearest the origin (top first, then left) takes over.
        const Output* next = nullptr;
        const Crtc* nextCrtc = nullptr;
        for (const Output& candidate : snapshot.outputs) {
            if (candidate.id == output.id || !isActive(snapshot, candidate.id)) {
                continue;
            }
            const Crtc* candidateCrtc = snapshot.crtc(candidate.crtc);
            // Pairs compare y first: an output at y 0, x 1920 comes before one at y 1080, x 0. On
            // equal places the first in the snapshot stays.
            if (next == nullptr || std::pair(candidateCrtc->y, candidateCrtc->x) <
                                       std::pair(nextCrtc->y, nextCrtc->x)) {
                next = &candidate;
                nextCrtc = candidateCrtc;
            }
        }
        if (next != nullptr) {
            middle.emplace_back(SetOutputPrimary{next->id});
        }
    }
    SwitchPlan plan = withScreen(snapshot, std::move(lit), std::move(middle), dpiReference);
    // A failed plan carries nothing to remember, as the output stays lit.
    if (plan.error == 0) {
        plan.remember = remembered;
    }
    return plan;
}

SwitchPlan planOn(const Snapshot& snapshot, const Output& output,
                  const std::optional<RememberedOutput>& remembered,
                  const ScreenSize& dpiReference) {
    const Mode* mode = chooseMode(snapshot, output, remembered);
    if (mode == nullptr) {
        return failed(failure::noMode);
    }
    const std::uint16_t wanted = remembered ? remembered->rotation : rotate0;

    // A free CRTC of the output, one that can rotate as remembered if there is one.
    const Crtc* chosen = nullptr;
    for (const Xid id : output.crtcs) {
        const Crtc* crtc = snapshot.crtc(id);
        // Free means neither a mode nor an output is set on it; taking any other would disturb a
        // lit output.
        if (crtc == nullptr || crtc->mode != 0 || !crtc->outputs.empty()) {
            continue;
        }
        // The first free CRTC is kept unless it lacks the wanted rotation and a later one has it.
        // If none has it, the output lights unrotated.
        if (chosen == nullptr ||
            ((crtc->rotations & wanted) == wanted && (chosen->rotations & wanted) != wanted)) {
            chosen = crtc;
        }
    }
    if (chosen == nullptr) {
        return failed(failure::noFreeCrtc);
    }
    const std::uint16_t rotation = (chosen->rotations & wanted) == wanted ? wanted : rotate0;
    // The area covered on the screen, after rotation: a 1920x1080 mode turned by 90 degrees takes
    // 1080x1920.
    const std::int64_t width = swapsAxes(rotation) ? mode->height : mode->width;
    const std::int64_t height = swapsAxes(rotation) ? mode->width : mode->height;

    std::vector<Rect> lit;
    std::int64_t rightEdge = 0;
    for (const Crtc& crtc : snapshot.crtcs) {
        if (crtc.lit()) {
            lit.push_back(rectOf(crtc));
            rightEdge = std::max<std::int64_t>(rightEdge, crtc.x + crtc.width);
        }
    }
    // Unless the remembered place can be used, the output goes to the right of all lit ones, at
    // the top.
    Rect place{rightEdge, 0, width, height};
    if (remembered) {
        // The remembered corner with the size chosen now, which differs if the remembered mode is
        // no longer offered.
        const Rect old{remembered->x, remembered->y, width, height};
        // Measured against the largest possible screen, not the current one, since withScreen()
        // can still grow it.
        const bool inside = old.x >= 0 && old.y >= 0 && old.x + old.width <= snapshot.maxWidth &&
                            old.y + old.height <= snapshot.maxHeight;
        const bool free = std::none_of(lit.begin(), lit.end(),
                                       [&](const Rect& rect) { return rect.overlaps(old); });
        if (inside && free) {
            place = old;
        }
    }
    // Added after the overlap test, so that withScreen() makes room for the new output too.
    lit.push_back(place);

    std::vector<Step> middle;
    middle.emplace_back(SetCrtcConfig{chosen->id, mode->id, static_cast<std::int32_t>(place.x),
                                      static_cast<std::int32_t>(place.y), rotation,
                                      std::vector<Xid>{output.id}});
    if (remembered && remembered->primary && snapshot.primary != output.id) {
        middle.emplace_back(SetOutputPrimary{output.id});
    }
    return withScreen(snapshot, std::move(lit), std::move(middle), dpiReference);
}

} // namespace

nlohmann::json RememberedOutput::toJson() const {
    return {{"width", width},
            {"height", height},
            {"refreshMilliHz", refreshMilliHz},
            {"x", x},
            {"y", y},
            {"rotation", rotation},
            {"primary", primary}};
}

// Gives nothing for a missing key, a wrong type or a value that is no object, so callers never get
// a half-filled record.
std::optional<RememberedOutput> RememberedOutput::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    try {
        RememberedOutput result;
        result.width = json.at("width").get<std::uint32_t>();
        result.height = json.at("height").get<std::uint32_t>();
        result.refreshMilliHz = json.at("refreshMilliHz").get<std::int64_t>();
        result.x = json.at("x").get<std::int32_t>();
        result.y = json.at("y").get<std::int32_t>();
        result.rotation = json.at("rotation").get<std::uint16_t>();
        result.primary = json.at("primary").get<bool>();
        // get() converts between number types without complaint: an x of 10.5 would be read as 10,
        // and a width of -1 would wrap to a huge one. Hence the check of the stored types.
        if (!json.at("primary").is_boolean() || !json.at("x").is_number_integer() ||
            !json.at("y").is_number_integer() || !json.at("width").is_number_unsigned() ||
            !json.at("height").is_number_unsigned()) {
            return std::nullopt;
        }
        return result;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Keeps the reference's pixel density on each axis: 1920 pixels on 508 mm make 3840 pixels 1016
// mm. An axis with no pixels or millimetres to go by counts as 96 dpi, where 1920 pixels are also
// 508 mm.
ScreenSize screenSizeAt(std::uint32_t width, std::uint32_t height, const ScreenSize& reference) {
    const auto millimetres = [](std::uint32_t pixels, std::uint32_t refPixels,
                                std::uint32_t refMm) {
        if (refPixels == 0 || refMm == 0) {
            return static_cast<std::uint32_t>(std::lround(pixels * 25.4 / 96.0));
        }
        return static_cast<std::uint32_t>(
            std::lround(static_cast<double>(pixels) * refMm / refPixels));
    };
    return {width, height, millimetres(width, reference.width, reference.mmWidth),
            millimetres(height, reference.height, reference.mmHeight)};
}

// Replays the first `done` steps on a model of the state and notes, for each, the value it
// replaced. Screen sizes A to B to C note A, then B; reversed, the undo goes to B and then A. The
// reversal also restores the CRTCs before a screen that was grown for them shrinks again.
std::vector<Step> undoSteps(const Snapshot& before, const std::vector<Step>& steps,
                            std::size_t done) {
    ScreenSize screen = before.screen;
    Xid primary = before.primary;
    std::map<Xid, SetCrtcConfig> crtcs;
    for (const Crtc& crtc : before.crtcs) {
        crtcs[crtc.id] = crtc.lit() ? SetCrtcConfig{crtc.id, crtc.mode,     crtc.x,
                                                    crtc.y,  crtc.rotation, crtc.outputs}
                                    : SetCrtcConfig{crtc.id, 0, 0, 0, rotate0, {}};
    }
    std::vector<Step> undo;
    for (std::size_t i = 0; i < std::min(done, steps.size()); ++i) {
        const Step& step = steps[i];
        if (const auto* size = std::get_if<SetScreenSize>(&step)) {
            undo.emplace_back(SetScreenSize{screen});
            screen = size->size;
        } else if (const auto* next = std::get_if<SetOutputPrimary>(&step)) {
            undo.emplace_back(SetOutputPrimary{primary});
            primary = next->output;
        } else {
            const auto& set = std::get<SetCrtcConfig>(step);
            const auto found = crtcs.find(set.crtc);
            // A CRTC that the snapshot doesn't list counts as having been off.
            undo.emplace_back(found != crtcs.end() ? found->second
                                                   : SetCrtcConfig{set.crtc, 0, 0, 0, rotate0, {}});
            crtcs[set.crtc] = set;
        }
    }
    std::reverse(undo.begin(), undo.end());
    return undo;
}

std::int32_t executePlan(const Snapshot& before, const std::vector<Step>& steps,
                         const StepRunner& run) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::int32_t error = run(steps[i]);
        if (error == 0) {
            continue;
        }
        if (error != failure::connectionLost) {
            // Passing `i` leaves out the step that failed, as it changed nothing to take back. An
            // undo step that fails doesn't stop the rest, unless the connection is lost, and the
            // caller gets the first error either way.
            for (const Step& undo : undoSteps(before, steps, i)) {
                if (run(undo) == failure::connectionLost) {
                    break;
                }
            }
        }
        return error;
    }
    return 0;
}

SwitchPlan planSwitch(const Snapshot& snapshot, Xid id, bool enabled,
                      const std::optional<RememberedOutput>& remembered,
                      const ScreenSize& dpiReference) {
    const Output* output = snapshot.output(id);
    if (output == nullptr || !isListed(snapshot, *output)) {
        return failed(failure::unknownOutput);
    }
    const bool lit = isActive(snapshot, id);
    // Already as asked: the plan has no steps, so running it does nothing.
    if (lit == enabled) {
        return {};
    }
    return enabled ? planOn(snapshot, *output, remembered, dpiReference)
                   : planOff(snapshot, *output, dpiReference);
}

} // namespace orvane::randr
