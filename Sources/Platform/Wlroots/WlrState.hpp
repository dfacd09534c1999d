#pragma once

#include "OrvaneCore/DisplayServer.hpp"
#include "OrvaneCore/LayoutPlanner.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a wlroots compositor reports through its output manager (zwlr_output_manager_v1), as plain
// values, and everything Orvane decides from it: the displays it lists, the configuration a
// switch sends, and whether the compositor did what was asked. The socket code (WlrConnection)
// turns protocol events into Event values and feeds them to a Model; nothing here touches the
// socket, so recorded event sequences test all of it.
namespace orvane::wlr {

// Error numbers of Orvane's own for a wlroots compositor, apart from the X11 (-1 to -12) and
// GNOME (-21 to -32) ones, so that a number a user reports tells the server.
namespace failure {
inline constexpr std::int32_t noCompositor = -61;       // no compositor, or no output manager
inline constexpr std::int32_t connectionLost = -62;     // the compositor went away mid-call
inline constexpr std::int32_t unknownMonitor = -63;     // the output is gone or not listed
inline constexpr std::int32_t noMode = -64;             // the output offers no mode to light
inline constexpr std::int32_t lastMonitor = -65;        // nothing would be left lit
inline constexpr std::int32_t unknownTransaction = -66; // no such open configuration
inline constexpr std::int32_t refused = -67;            // the compositor answered `failed`
inline constexpr std::int32_t cancelled = -68;  // `cancelled` again after reading the state anew
inline constexpr std::int32_t wrongState = -69; // `succeeded`, but the state is not the one asked
inline constexpr std::int32_t stateNotSaved = -70; // the place to come back to was not stored
inline constexpr std::int32_t noAnswer = -71;      // the compositor did not answer in time
inline constexpr std::int32_t layoutRefused = -72; // the planned layout was refused or unsound
} // namespace failure

// The sentence the error log gets for one of the numbers above.
std::string sentence(std::int32_t failure);

// One protocol event, as the socket code saw it. Heads and modes are named by numbers the socket
// code gives the objects the compositor creates.
struct Event {
    enum class Kind {
        head,          // object: a new head
        name,          // object: head, text
        description,   // object: head, text
        make,          // object: head, text
        model,         // object: head, text
        serialNumber,  // object: head, text
        mode,          // object: head, other: the new mode
        modeSize,      // object: mode, a × b
        modeRefresh,   // object: mode, a in mHz
        modePreferred, // object: mode
        modeFinished,  // object: mode
        enabled,       // object: head, a: 0 or 1
        currentMode,   // object: head, other: mode
        position,      // object: head, a, b
        transform,     // object: head, a
        scale,         // object: head, scale
        headFinished,  // object: head
        done,          // a: serial (as the compositor's uint32)
        finished,      // the manager is gone
        succeeded,     // of the configuration applied or tested last
        failed,
        cancelled,
    };
    Kind kind = Kind::done;
    std::uint32_t object = 0;
    std::uint32_t other = 0;
    std::int64_t a = 0;
    std::int64_t b = 0;
    double scale = 0;
    std::string text{};
};

struct Mode {
    std::uint32_t id = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // In mHz; 0 when not told.
    std::int32_t refresh = 0;
    bool preferred = false;
    friend bool operator==(const Mode&, const Mode&) = default;
};

// One head. While it is off the compositor sends no mode, position, scale or transform: those
// fields then hold whatever it last sent and mean nothing.
struct Head {
    std::uint32_t id = 0;
    std::string name{};
    std::string description{};
    std::string make{};
    std::string model{};
    std::string serialNumber{};
    std::vector<Mode> modes{};
    std::optional<std::uint32_t> currentMode{};
    bool enabled = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t transform = 0;
    double scale = 1;
    friend bool operator==(const Head&, const Head&) = default;

    const Mode* mode(std::uint32_t id) const;
    const Mode* current() const;
};

// The heads as of one `done`, in the order the compositor introduced them.
struct State {
    std::uint32_t serial = 0;
    std::vector<Head> heads;
    friend bool operator==(const State&, const State&) = default;

    const Head* head(const std::string& name) const;
};

// One head in a configuration: every head is named, on or off. On: its mode (a mode object of
// the head, else the custom size), place, transform and scale.
struct HeadConfig {
    std::uint32_t head = 0;
    bool enabled = false;
    std::optional<std::uint32_t> mode{};
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t refresh = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t transform = 0;
    double scale = 1;
    friend bool operator==(const HeadConfig&, const HeadConfig&) = default;
};

struct Request {
    std::uint32_t serial = 0;
    std::vector<HeadConfig> heads;
    friend bool operator==(const Request&, const Request&) = default;
};

// How far the compositor got with a configuration sent to it.
enum class Outcome { pending, succeeded, failed, cancelled };

// Takes the events of one connection in order and keeps the state as of the last `done`, and the
// answer to the configuration sent last. The compositor answers `succeeded` before it sends the
// heads' new state, so an applied configuration is settled only by the `done` after it.
class Model {
public:
    void apply(const Event& event);

    // The state as of the last `done`; none before the first.
    const std::optional<State>& state() const { return done_; }
    // The manager was finished: the compositor no longer reports or configures outputs.
    bool finished() const { return finished_; }

    // A configuration was sent: `test` when only tested. Its answer replaces the one before.
    void sent(bool test);
    Outcome outcome() const { return outcome_; }
    // Whether the answer is complete: failed or cancelled; a test that succeeded; an applied
    // configuration that succeeded and whose `done` has come.
    bool settled() const;
    // The answer as a result: 0 when it succeeded, else refused, cancelled or (none yet)
    // noAnswer.
    std::int32_t result() const;

private:
    Head* head(std::uint32_t id);
    Mode* mode(std::uint32_t id);

    State building_;
    std::map<std::uint32_t, std::uint32_t> modeHead_;
    std::optional<State> done_;
    bool finished_ = false;
    Outcome outcome_ = Outcome::pending;
    bool test_ = false;
    bool doneSinceSucceeded_ = false;
};

// One connection to a compositor's output manager, as the adapter uses it (WlrConnection on the
// socket; a recorded sequence of events in tests). Results are 0 or one of `failure`.
class Link {
public:
    virtual ~Link() = default;
    // Connects and reads the heads up to the first `done`.
    virtual std::int32_t open() = 0;
    // Still usable: not broken, the manager not finished.
    virtual bool connected() const = 0;
    // Takes in every event the compositor sent until now.
    virtual std::int32_t refresh() = 0;
    virtual const Model& model() const = 0;
    // Sends `request` as one configuration, tested only or applied, and waits until its answer is
    // settled; after an applied one, model().state() is what the compositor reports since.
    virtual std::int32_t send(const Request& request, bool test) = 0;
    // The program at the other end ("sway"); empty when it cannot be told.
    virtual std::string compositorName() const = 0;
};

// What differs between `state` and what `request` asked for, as a sentence; none when the
// compositor shows it all (a scale within 0.001, as it is sent as a fixed-point number).
std::optional<std::string> mismatch(const State& state, const Request& request);

// The configuration that puts every head of `now` back as it was in `before`: on in its mode,
// place, transform and scale then, or off. A compositor that failed a configuration should undo
// what it had done of it; not every one does.
Request restoring(const State& before, const State& now);

// The EDID base blocks the kernel exposes for a connector, one per card (see kernelEdids).
using EdidSource =
    std::function<std::vector<std::vector<std::uint8_t>>(const std::string& connector)>;

// How Orvane lists one head.
struct Listed {
    DisplayNumber number = 0;
    std::string connector;
    std::string uuid;
    std::string name;
    bool active = false;
    std::int64_t pixelsWide = 0;
    std::int64_t pixelsHigh = 0;
    std::optional<DesktopPoint> origin{};
    friend bool operator==(const Listed&, const Listed&) = default;
};

// Every head of `state` in the compositor's order, with its number, its UUID by the shared
// monitor-identity rule (from the kernel's EDID for the connector when it shows the same model
// and serial as the head, else from the head's make, model and serial number) and its name.
std::vector<Listed> list(const State& state, const EdidSource& edid);

// Where and how a head was lit when Orvane switched it off.
struct RememberedHead {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t refresh = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t transform = 0;
    double scale = 1;
    // The layout it comes back into (layout::planOn).
    layout::Layout home;

    nlohmann::json toJson() const;
    // No value when `json` is not an object of this shape.
    static std::optional<RememberedHead> fromJson(const nlohmann::json& json);
    friend bool operator==(const RememberedHead&, const RememberedHead&) = default;
};

struct SwitchPlan {
    // 0 when the plan can be sent; otherwise one of `failure` and no request.
    std::int32_t error = 0;
    // None when the head already is as asked.
    std::optional<Request> request;
    // Switching off: the place to store before the request, so that it survives a crash.
    std::optional<RememberedHead> remember;
    friend bool operator==(const SwitchPlan&, const SwitchPlan&) = default;
};

// The configuration of `state` with head `connector` switched on or off, the places decided by
// the layout planner on the lit heads (their size on the desktop being the mode's, turned by the
// transform, divided by the scale). Off: the head's mode, place, transform and scale are to be
// remembered. On: the remembered mode (a mode object of that size, nearest in refresh; else that
// size as a custom mode), transform, scale and place come back; a place that overlaps a lit head
// now goes beside the others. Without a remembered place: the preferred mode (of those with a size)
// at scale 1, to the right of the lit heads.
SwitchPlan planSwitch(const State& state, const std::string& connector, bool enabled,
                      const std::optional<RememberedHead>& remembered,
                      const std::vector<layout::Layout>& homes = {});

} // namespace orvane::wlr
