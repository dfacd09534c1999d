/*
 * Works out from a snapshot the ordered requests that switch one output on or off, and those that
 * take them back. planSwitch checks the output and hands over to planOff or planOn; both let the
 * layout planner arrange the lit CRTCs, turn its answer into CRTC and primary steps, and let
 * withScreen put the screen size steps around them. A refusal is a plan with an error code.
 * executePlan sends the steps through the caller's StepRunner and rolls back when one fails.
 * RememberedOutput carries the mode, place and rotation from switching off to switching on again.
 */
#include "Platform/X11/RandrPlan.hpp"

#include "OrvaneCore/LayoutJson.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace orvane::randr {
namespace {

// 64 bits wide, so that a 32-bit position plus a 32-bit size cannot overflow before it is compared
// with the screen's limits.
struct Rect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool overlaps(const Rect& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }
};

// True for a quarter turn either way: a 1920x1080 mode then covers 1080x1920 on the screen.
// Reflection bits do not matter here.
bool swapsAxes(std::uint16_t rotation) {
    return (rotation & (rotate90 | rotate270)) != 0;
}

// A CRTC's size already has its rotation applied, so nothing is swapped here, unlike for a mode's
// size in planOn.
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
            // Passes over mode IDs the snapshot does not know, and other sizes.
            if (mode == nullptr || mode->width != remembered->width ||
                mode->height != remembered->height) {
                continue;
            }
            // With 59940 remembered, 60000 (60 away) beats 50000 (9940 away). On a tie the earlier
            // mode in the server's order stays.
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
    // Looking at the front is enough, since the preferred modes come first in the list.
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
        // Multiplied in 64 bits, as the product of two 32-bit sizes may not fit in 32.
        const auto area = std::uint64_t{mode->width} * mode->height;
        const auto bestArea = best ? std::uint64_t{best->width} * best->height : 0;
        if (best == nullptr || area > bestArea ||
            (area == bestArea && mode->refreshMilliHz > best->refreshMilliHz)) {
            best = mode;
        }
    }
    // Still null when none of the output's modes is in the snapshot; planOn reports that as
    // noMode.
    return best;
}

// The screen steps around the CRTC steps: grow to cover both layouts before, shrink to the
// final layout after.
SwitchPlan withScreen(const Snapshot& snapshot, std::vector<Rect> lit, std::vector<Step> middle,
                      const ScreenSize& dpiReference) {
    if (lit.empty()) {
        return failed(failure::lastOutput);
    }
    // Measured from the origin, not from the leftmost rectangle, because CRTC positions count from
    // the screen's top left corner.
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    for (const Rect& rect : lit) {
        right = std::max(right, rect.x + rect.width);
        bottom = std::max(bottom, rect.y + rect.height);
    }
    right = std::max<std::int64_t>(right, snapshot.minWidth);
    bottom = std::max<std::int64_t>(bottom, snapshot.minHeight);
    // The final size is what counts. The grown size below takes each side either from it or from
    // the screen as it is now.
    if (right > snapshot.maxWidth || bottom > snapshot.maxHeight) {
        return failed(failure::screenTooLarge);
    }
    const auto finalWidth = static_cast<std::uint32_t>(right);
    const auto finalHeight = static_cast<std::uint32_t>(bottom);
    // RandR refuses a CRTC that reaches outside the screen, and a screen too small for a lit CRTC,
    // so the larger size has to hold while the CRTCs change. With two 1920x1080 monitors side by
    // side and the right one going dark, the screen stays at 3840x1080 during the CRTC steps and
    // shrinks to 1920x1080 after them. Switching it back on grows the screen first and needs no
    // shrinking.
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

// Needs a CRTC with at least one output, which lit() ensures. The name is the key between planner
// and snapshot: plannerLayout, moveCrtcs and planOff have to derive it the same way, or a planned
// place would not be found again.
std::string nameOf(const Snapshot& snapshot, const Crtc& crtc) {
    const Output* output = snapshot.output(crtc.outputs.front());
    return output != nullptr ? output->name : std::to_string(crtc.id);
}

// The lit CRTCs for the planner, each named by its first output.
layout::Layout plannerLayout(const Snapshot& snapshot) {
    layout::Layout result;
    for (const Crtc& crtc : snapshot.crtcs) {
        if (crtc.lit()) {
            // Looks at each output on the CRTC, so a clone counts as primary even when its primary
            // output is not the one that names it.
            const bool primary = std::find(crtc.outputs.begin(), crtc.outputs.end(),
                                           snapshot.primary) != crtc.outputs.end();
            result.push_back({nameOf(snapshot, crtc),
                              {crtc.x, crtc.y, static_cast<std::int32_t>(crtc.width),
                               static_cast<std::int32_t>(crtc.height)},
                              1,
                              0,
                              primary});
        }
    }
    return result;
}

// The steps that move the lit CRTCs of `snapshot` (all but `except`) where `planned` puts them,
// the rectangles they end up covering added to `lit`.
void moveCrtcs(const Snapshot& snapshot, const layout::Layout& planned, Xid except,
               std::vector<Step>& steps, std::vector<Rect>& lit) {
    for (const Crtc& crtc : snapshot.crtcs) {
        // `except` is a CRTC the caller handles itself; 0 is no CRTC's ID and leaves none out.
        if (!crtc.lit() || crtc.id == except) {
            continue;
        }
        Rect rect = rectOf(crtc);
        if (const layout::Monitor* place = layout::find(planned, nameOf(snapshot, crtc))) {
            // A CRTC that stays put gets no step, which spares it a needless reconfiguration, but
            // its rectangle still counts towards the screen size. One that moves has mode,
            // rotation and outputs repeated, as the request sets the whole configuration.
            if (place->rect.x != crtc.x || place->rect.y != crtc.y) {
                steps.emplace_back(SetCrtcConfig{crtc.id, crtc.mode, place->rect.x, place->rect.y,
                                                 crtc.rotation, crtc.outputs});
                rect.x = place->rect.x;
                rect.y = place->rect.y;
            }
        }
        lit.push_back(rect);
    }
}

// The output the planner made primary, when that is a change: a server with no primary output
// gets one only when the returning output was it.
std::optional<Xid> primaryStep(const Snapshot& snapshot, const layout::Layout& planned,
                               const std::map<std::string, Xid>& outputs, bool wanted) {
    for (const layout::Monitor& monitor : planned) {
        if (!monitor.primary) {
            continue;
        }
        const auto found = outputs.find(monitor.id);
        // No step when the planner's primary already is the server's, or when the server has none
        // and `wanted` does not ask for one.
        if (found != outputs.end() && found->second != snapshot.primary &&
            (snapshot.primary != 0 || wanted)) {
            return found->second;
        }
    }
    return std::nullopt;
}

// Leads from the planner's monitor names back to the IDs the server wants.
std::map<std::string, Xid> outputsByName(const Snapshot& snapshot) {
    std::map<std::string, Xid> outputs;
    for (const Output& output : snapshot.outputs) {
        outputs[output.name] = output.id;
    }
    return outputs;
}

// Whether the server's layout obeys the rules the planner keeps: then the planned one must too.
// (The server itself takes any layout, and one set up elsewhere may not.)
bool plannedBreaksRules(const Snapshot& snapshot, const layout::Layout& planned) {
    layout::Layout now = plannerLayout(snapshot);
    if (snapshot.primary == 0 && !now.empty()) {
        // No output is primary: the planner picks one, which is sent only where it was asked.
        now.front().primary = true;
    }
    return !layout::brokenRule(now, {}) && layout::brokenRule(planned, {}).has_value();
}

// Needs a lit output, which planSwitch has checked: its CRTC is then in the snapshot and has a
// mode.
SwitchPlan planOff(const Snapshot& snapshot, const Output& output, const ScreenSize& dpiReference,
                   const std::vector<layout::Layout>& homes) {
    const Crtc* crtc = snapshot.crtc(output.crtc);
    const Mode* mode = snapshot.mode(crtc->mode);
    RememberedOutput remembered;
    // The mode's own size, before rotation, because chooseMode compares it with mode sizes. A
    // 1920x1080 monitor turned by 90 degrees covers 1080x1920, and that size would match none of
    // its modes.
    remembered.width = mode ? mode->width : crtc->width;
    remembered.height = mode ? mode->height : crtc->height;
    remembered.refreshMilliHz = mode ? mode->refreshMilliHz : 0;
    remembered.x = crtc->x;
    remembered.y = crtc->y;
    remembered.rotation = crtc->rotation;
    remembered.primary = snapshot.primary == output.id;

    std::vector<Step> middle;
    std::vector<Xid> others;
    // Other outputs on the same CRTC show the same picture and have to stay lit.
    for (const Xid id : crtc->outputs) {
        if (id != output.id) {
            others.push_back(id);
        }
    }
    std::vector<Rect> lit;
    layout::Layout planned = plannerLayout(snapshot);
    if (others.empty()) {
        // Mode 0 with no outputs switches the CRTC off.
        middle.emplace_back(SetCrtcConfig{crtc->id, 0, 0, 0, rotate0, {}});
        const auto off = layout::planOff(planned, nameOf(snapshot, *crtc), homes, {});
        if (!off) {
            return failed(failure::lastOutput);
        }
        planned = off->lit;
        // The home comes from the planner and goes back to it in planOn when the output returns.
        remembered.home = off->home;
        if (plannedBreaksRules(snapshot, planned)) {
            return failed(failure::configurationRefused);
        }
        // The snapshot still shows this CRTC as lit, so it is left out by ID; otherwise it would
        // get a rectangle and the screen would not shrink.
        moveCrtcs(snapshot, planned, crtc->id, middle, lit);
    } else {
        // In a clone the CRTC keeps its mode and place and just loses one output. Nothing moves,
        // so the layout is not planned anew and `home` stays empty.
        middle.emplace_back(
            SetCrtcConfig{crtc->id, crtc->mode, crtc->x, crtc->y, crtc->rotation, others});
        for (const Crtc& other : snapshot.crtcs) {
            if (other.lit()) {
                lit.push_back(rectOf(other));
            }
        }
    }
    // The primary is the planner's, whichever output goes dark: the lit layout, its primary
    // included, is then the same in whatever order the outputs went dark, and a primary that
    // differs from the planner's later means the user chose it. In a clone, the output left on
    // the CRTC takes over.
    std::map<std::string, Xid> outputs = outputsByName(snapshot);
    // The planner knows the CRTC by its first output, which may be the one going dark. With
    // outputs {A, B} and A switched off, the entry named A has to lead to B, or the primary would
    // be set on a dark output.
    if (!others.empty()) {
        outputs[nameOf(snapshot, *crtc)] = others.front();
    }
    if (const auto next = primaryStep(snapshot, planned, outputs, remembered.primary)) {
        middle.emplace_back(SetOutputPrimary{*next});
    }
    SwitchPlan plan = withScreen(snapshot, std::move(lit), std::move(middle), dpiReference);
    // A refused plan carries nothing to remember, as the output stays lit.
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
        // A CRTC in use is passed over, since taking it would darken or change another output.
        if (crtc == nullptr || crtc->mode != 0 || !crtc->outputs.empty()) {
            continue;
        }
        // The first free CRTC is kept unless a later one supports every wanted rotation bit and
        // the kept one does not.
        if (chosen == nullptr ||
            ((crtc->rotations & wanted) == wanted && (chosen->rotations & wanted) != wanted)) {
            chosen = crtc;
        }
    }
    if (chosen == nullptr) {
        return failed(failure::noFreeCrtc);
    }
    // If the chosen CRTC cannot rotate as remembered, the output comes back upright instead of not
    // at all.
    const std::uint16_t rotation = (chosen->rotations & wanted) == wanted ? wanted : rotate0;
    const std::int64_t width = swapsAxes(rotation) ? mode->height : mode->width;
    const std::int64_t height = swapsAxes(rotation) ? mode->width : mode->height;

    // Without a remembered place the output is offered to the planner right of the others: beside
    // two 1920 wide monitors in a row, at x 3840, y 0.
    std::int64_t rightEdge = 0;
    for (const Crtc& crtc : snapshot.crtcs) {
        if (crtc.lit()) {
            rightEdge = std::max<std::int64_t>(rightEdge, crtc.x + crtc.width);
        }
    }
    layout::Monitor returning{output.name,
                              {static_cast<std::int32_t>(rightEdge), 0,
                               static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)},
                              1,
                              0,
                              remembered && remembered->primary};
    // The remembered place is a proposal as well; the steps below use the position found in the
    // planner's layout.
    if (remembered) {
        returning.rect.x = remembered->x;
        returning.rect.y = remembered->y;
    }
    const layout::Layout planned = layout::planOn(
        plannerLayout(snapshot), returning, remembered ? remembered->home : layout::Layout{}, {});
    if (plannedBreaksRules(snapshot, planned)) {
        return failed(failure::configurationRefused);
    }
    const layout::Monitor* place = layout::find(planned, output.name);

    std::vector<Step> middle;
    std::vector<Rect> lit;
    // The moves go before the step that lights the output, so the others have made room by then.
    // The 0 leaves no lit CRTC out.
    moveCrtcs(snapshot, planned, 0, middle, lit);
    lit.push_back({place->rect.x, place->rect.y, width, height});
    middle.emplace_back(SetCrtcConfig{chosen->id, mode->id, place->rect.x, place->rect.y, rotation,
                                      std::vector<Xid>{output.id}});
    if (const auto primary = primaryStep(snapshot, planned, outputsByName(snapshot),
                                         remembered && remembered->primary)) {
        middle.emplace_back(SetOutputPrimary{*primary});
    }
    return withScreen(snapshot, std::move(lit), std::move(middle), dpiReference);
}

} // namespace

// The keys have to match those fromJson reads; `home` is the one it can do without.
nlohmann::json RememberedOutput::toJson() const {
    return {{"width", width},
            {"height", height},
            {"refreshMilliHz", refreshMilliHz},
            {"x", x},
            {"y", y},
            {"rotation", rotation},
            {"primary", primary},
            {"home", layout::toJson(home)}};
}

std::optional<RememberedOutput> RememberedOutput::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    // at() throws on a missing key and get() on an unfitting type; both end in the catch below, so
    // a damaged record reads as none.
    try {
        RememberedOutput result;
        result.width = json.at("width").get<std::uint32_t>();
        result.height = json.at("height").get<std::uint32_t>();
        result.refreshMilliHz = json.at("refreshMilliHz").get<std::int64_t>();
        result.x = json.at("x").get<std::int32_t>();
        result.y = json.at("y").get<std::int32_t>();
        result.rotation = json.at("rotation").get<std::uint16_t>();
        result.primary = json.at("primary").get<bool>();
        // A place stored before homes were kept comes back beside the others.
        if (const auto home = json.find("home"); home != json.end()) {
            // A home that is there but unreadable rejects the whole record, unlike one that is
            // absent.
            const auto layout = layout::layoutFromJson(*home);
            if (!layout) {
                return std::nullopt;
            }
            result.home = *layout;
        }
        // get() converts between kinds of number: an x of 1.5 would read as 1, and a width of -1
        // would wrap to a huge one. Hence the look at the stored types themselves.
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

// Gives a pixel size its millimetres so that the density clients compute from the two stays that
// of `reference`, width and height each on its own.
ScreenSize screenSizeAt(std::uint32_t width, std::uint32_t height, const ScreenSize& reference) {
    const auto millimetres = [](std::uint32_t pixels, std::uint32_t refPixels,
                                std::uint32_t refMm) {
        // Without a usable reference, 96 dpi is assumed, which also avoids dividing by zero: 1920
        // pixels become 508 mm.
        if (refPixels == 0 || refMm == 0) {
            return static_cast<std::uint32_t>(std::lround(pixels * 25.4 / 96.0));
        }
        // With a reference of 3840 pixels on 1016 mm, 1920 pixels become 508 mm. The product is
        // taken in double, so it cannot overflow.
        return static_cast<std::uint32_t>(
            std::lround(static_cast<double>(pixels) * refMm / refPixels));
    };
    return {width, height, millimetres(width, reference.width, reference.mmWidth),
            millimetres(height, reference.height, reference.mmHeight)};
}

// Plays the first `done` steps forward from `before`, noting for each what it replaced. A CRTC set
// twice is therefore taken back first to its state in between, then to the original one.
std::vector<Step> undoSteps(const Snapshot& before, const std::vector<Step>& steps,
                            std::size_t done) {
    ScreenSize screen = before.screen;
    Xid primary = before.primary;
    std::map<Xid, SetCrtcConfig> crtcs;
    // A dark CRTC is noted as an explicit switch-off, so undoing a step that lit it darkens it
    // again.
    for (const Crtc& crtc : before.crtcs) {
        crtcs[crtc.id] = crtc.lit() ? SetCrtcConfig{crtc.id, crtc.mode,     crtc.x,
                                                    crtc.y,  crtc.rotation, crtc.outputs}
                                    : SetCrtcConfig{crtc.id, 0, 0, 0, rotate0, {}};
    }
    std::vector<Step> undo;
    for (std::size_t i = 0; i < std::min(done, steps.size()); ++i) {
        const Step& step = steps[i];
        if (const auto* size = std::get_if<SetScreenSize>(&step)) {
            // The old value is noted before the new one replaces it; the other two branches keep
            // the same order.
            undo.emplace_back(SetScreenSize{screen});
            screen = size->size;
        } else if (const auto* next = std::get_if<SetOutputPrimary>(&step)) {
            undo.emplace_back(SetOutputPrimary{primary});
            primary = next->output;
        } else {
            const auto& set = std::get<SetCrtcConfig>(step);
            const auto found = crtcs.find(set.crtc);
            // A CRTC that `before` does not hold is taken back to off.
            undo.emplace_back(found != crtcs.end() ? found->second
                                                   : SetCrtcConfig{set.crtc, 0, 0, 0, rotate0, {}});
            crtcs[set.crtc] = set;
        }
    }
    // The last change is undone first: after growing the screen and lighting a CRTC, the CRTC goes
    // dark before the screen shrinks, as the server would refuse the other order.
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
        // On a lost connection there is nobody left to send the undo steps to.
        if (error != failure::connectionLost) {
            // The failed step counts as not done, so the undo covers the `i` steps before it. An
            // undo step that fails does not stop the rest, unless the connection is lost.
            for (const Step& undo : undoSteps(before, steps, i)) {
                if (run(undo) == failure::connectionLost) {
                    break;
                }
            }
        }
        // Reports the error that stopped the plan, not one met while undoing.
        return error;
    }
    return 0;
}

SwitchPlan planSwitch(const Snapshot& snapshot, Xid id, bool enabled,
                      const std::optional<RememberedOutput>& remembered,
                      const ScreenSize& dpiReference, const std::vector<layout::Layout>& homes) {
    const Output* output = snapshot.output(id);
    if (output == nullptr || !isListed(snapshot, *output)) {
        return failed(failure::unknownOutput);
    }
    const bool lit = isActive(snapshot, id);
    // An output already in the wanted state gives an empty plan without an error, so asking twice
    // does no harm.
    if (lit == enabled) {
        return {};
    }
    return enabled ? planOn(snapshot, *output, remembered, dpiReference)
                   : planOff(snapshot, *output, dpiReference, homes);
}

} // namespace orvane::randr
