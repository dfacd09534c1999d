#pragma once

#include "OrvaneCore/LayoutPlanner.hpp"
#include "Platform/X11/RandrModel.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

// One output switched on or off, computed as a plain value from a snapshot and then executed
// step by step, in order, under one server grab.
namespace orvane::randr {

// Error numbers of Orvane's own for switches that fail before the server is asked. X errors
// are reported under their protocol error codes, which are all positive.
namespace failure {
inline constexpr std::int32_t noServer = -1;              // no X display could be opened
inline constexpr std::int32_t noRandr = -2;               // the server lacks RandR 1.3
inline constexpr std::int32_t connectionLost = -3;        // the X connection broke
inline constexpr std::int32_t unknownOutput = -4;         // the output is gone or not listed
inline constexpr std::int32_t noFreeCrtc = -5;            // no CRTC is free to drive the output
inline constexpr std::int32_t noMode = -6;                // the output offers no mode
inline constexpr std::int32_t screenTooLarge = -7;        // the layout exceeds the screen's maximum
inline constexpr std::int32_t lastOutput = -8;            // nothing would be left lit
inline constexpr std::int32_t unknownTransaction = -9;    // no such open configuration
inline constexpr std::int32_t unavailable = -10;          // the X libraries could not be bound
inline constexpr std::int32_t configurationRefused = -11; // SetCrtcConfig answered with a failure
inline constexpr std::int32_t stateNotSaved = -12; // the place to come back to could not be stored
inline constexpr std::int32_t otherChange = -13;   // another Orvane process kept switching outputs
} // namespace failure

// Where and how an output was lit when Orvane switched it off. Modes are matched again by
// size and refresh: mode IDs are not stable.
struct RememberedOutput {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int64_t refreshMilliHz = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t rotation = rotate0;
    bool primary = false;
    // The layout it comes back into (layout::planOn), its CRTCs named by their first output.
    layout::Layout home;

    nlohmann::json toJson() const;
    // No value when `json` is not an object of this shape.
    static std::optional<RememberedOutput> fromJson(const nlohmann::json& json);
    friend bool operator==(const RememberedOutput&, const RememberedOutput&) = default;
};

struct SetScreenSize {
    ScreenSize size;
    friend bool operator==(const SetScreenSize&, const SetScreenSize&) = default;
};
struct SetCrtcConfig {
    Xid crtc = 0;
    // 0 switches the CRTC off.
    Xid mode = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t rotation = rotate0;
    std::vector<Xid> outputs;
    friend bool operator==(const SetCrtcConfig&, const SetCrtcConfig&) = default;
};
struct SetOutputPrimary {
    Xid output = 0;
    friend bool operator==(const SetOutputPrimary&, const SetOutputPrimary&) = default;
};
using Step = std::variant<SetScreenSize, SetCrtcConfig, SetOutputPrimary>;

struct SwitchPlan {
    // 0 when the plan can be executed; otherwise one of `failure` and no steps.
    std::int32_t error = 0;
    // Empty when the output already is as asked.
    std::vector<Step> steps;
    // Switching off: the state to persist before the first step, so that it survives a crash.
    std::optional<RememberedOutput> remember;
    friend bool operator==(const SwitchPlan&, const SwitchPlan&) = default;
};

// Switches `output` on or off, the places of the lit CRTCs decided by the layout planner
// (layout::planOff, layout::planOn), each CRTC named by its first output. `homes` are those
// remembered with the outputs dark now.
//
// Off: its CRTC is switched off (or keeps driving the other outputs it drives), the others close
// the gap, the primary flag moves as the planner says (to the lit output nearest the origin when
// it was this one's), and the screen shrinks to the lit CRTCs after that, so that no window is
// left in a region no monitor shows. On: the remembered mode (by size, then nearest refresh),
// rotation, place and primary flag are restored, the others back where they were when nothing
// was moved meanwhile; without a remembered state, or when the remembered size is no longer
// offered, the preferred mode is used and the output goes beside the lit outputs. A free CRTC of
// the output drives it. The screen grows before the CRTC is lit.
//
// The screen's millimetres follow its pixels at `dpiReference`'s ratio (the DPI the screen
// had before Orvane changed it), so that repeated switches do not make the DPI drift.
SwitchPlan planSwitch(const Snapshot& snapshot, Xid output, bool enabled,
                      const std::optional<RememberedOutput>& remembered,
                      const ScreenSize& dpiReference,
                      const std::vector<layout::Layout>& homes = {});

// The steps that put back what the first `done` of `steps` changed, given the state
// `before` them: each restores the screen size, the CRTC or the primary output as it was just
// before its step, the last step's first.
std::vector<Step> undoSteps(const Snapshot& before, const std::vector<Step>& steps,
                            std::size_t done);

// Gives 0 when `step` took effect, or its error; a step that fails is taken to have changed
// nothing.
using StepRunner = std::function<std::int32_t(const Step&)>;

// Runs `steps` in order through `run`. When one fails, the rest are not run and the steps done
// before it are undone (undoSteps), every one of them tried even when another undo fails, so
// that a refused step leaves the screen as it was and not half switched. Gives 0 or the failed
// step's error. A lost connection ends everything at once: nothing can be undone over it.
std::int32_t executePlan(const Snapshot& before, const std::vector<Step>& steps,
                         const StepRunner& run);

// The millimetres of a screen of `width` × `height` pixels at `reference`'s DPI (96 DPI when
// the reference has no physical size).
ScreenSize screenSizeAt(std::uint32_t width, std::uint32_t height, const ScreenSize& reference);

} // namespace orvane::randr
