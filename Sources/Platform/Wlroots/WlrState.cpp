/*
 * Turns the event stream of one output manager into snapshots of the heads and plans
 * configurations from them. Model::apply gathers events in a draft and copies it out at each
 * `done`; planSwitch, list, mismatch and restoring work on the State values passed to them and
 * keep nothing between calls. A switch runs from planSwitch through switchOn or switchOff to the
 * layout planner, and requestOf then turns the planned places into a request. For a request that
 * is sent, the order is Model::sent, the answer's events, settled, then result; mismatch can
 * afterwards compare the new state with the request.
 */
#include "Platform/Wlroots/WlrState.hpp"

#include "OrvaneCore/LayoutJson.hpp"
#include "Platform/Display/ConnectorNumbers.hpp"
#include "Platform/Display/Edid.hpp"
#include "Platform/Display/MonitorIdentity.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace orvane::wlr {
namespace {

bool sameScale(double a, double b) {
    return std::abs(a - b) < 0.001;
}

// Wayland numbers transforms 0 to 7. The odd ones turn by 90 or 270 degrees, flipped or not, and
// so exchange width and height; 0, 2, 4 and 6 keep them.
bool swapsSides(std::int32_t transform) {
    return transform % 2 == 1;
}

// "0x" and hexadecimal digits, as wlroots writes a product code or binary serial it has no text
// for.
std::optional<std::uint32_t> hexNumber(const std::string& text) {
    // Two characters of prefix and one to eight digits: eight hexadecimal digits are the most that
    // fit 32 bits, so the parse below cannot overflow.
    if (text.size() < 3 || text.size() > 10 || text.compare(0, 2, "0x") != 0) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const char* last = text.data() + text.size();
    // std::from_chars does not take a "0x" prefix even in base 16, so parsing starts behind it.
    const auto [end, error] = std::from_chars(text.data() + 2, last, value, 16);
    // Parsing stops at the first character that is no digit and still reports success, so the end
    // is checked as well: "0x12G4" would otherwise count as 0x12.
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

// The EDID facts behind the head's strings: wlroots sends the EDID's monitor name as the model
// when it has one, else the product code; the serial text, else the binary serial; the maker as
// a company name where it knows one, else the PNP code.
std::optional<Edid> reportedFacts(const Head& head) {
    if (head.make.empty() && head.model.empty() && head.serialNumber.empty()) {
        return std::nullopt;
    }
    Edid edid;
    edid.manufacturer = head.make;
    // A product code has 16 bits. "0x2700" becomes product 0x2700, while "0x12345" is too large
    // for one and is kept as the monitor name, like any other text.
    if (const auto code = hexNumber(head.model); code && *code <= 0xFFFF) {
        edid.product = static_cast<std::uint16_t>(*code);
    } else {
        edid.monitorName = head.model;
    }
    if (const auto number = hexNumber(head.serialNumber)) {
        edid.serialNumber = *number;
    } else {
        edid.serialText = head.serialNumber;
    }
    return edid;
}

// Whether the kernel's block is this head's monitor: the same model and serial. The maker is
// compared only where wlroots sent the PNP code itself.
bool describes(const Edid& edid, const Head& head) {
    if (head.make.size() == 3 && edid.manufacturer != head.make) {
        return false;
    }
    // A block with a monitor name is matched by that name alone; the product code counts only for
    // a block without one.
    const bool model = edid.monitorName.empty() ? hexNumber(head.model) == edid.product
                                                : head.model == edid.monitorName;
    // Serial text, where the block has it, decides alone. Without it the binary serial must match,
    // and a serial of 0 also fits a head that reports no serial; otherwise a monitor without a
    // serial could not be matched to its own block.
    const bool serial = edid.serialText.empty()
                            ? hexNumber(head.serialNumber) == edid.serialNumber ||
                                  (head.serialNumber.empty() && edid.serialNumber == 0)
                            : head.serialNumber == edid.serialText;
    return model && serial;
}

// A size in desktop units, after turning and scaling, as opposed to a mode's pixels.
struct Extent {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The size a mode takes up on the desktop. The sides are exchanged before the division: 3840x2160
// with transform 1 and scale 1.5 becomes 2160x3840 and then 1440x2560. Fractions are rounded to
// the nearest unit.
Extent extentOf(std::int32_t width, std::int32_t height, std::int32_t transform, double scale) {
    if (swapsSides(transform)) {
        std::swap(width, height);
    }
    // A scale of 0 or less would divide by zero or give a negative size; the size then stays in
    // pixels.
    if (scale > 0) {
        width = static_cast<std::int32_t>(std::lround(width / scale));
        height = static_cast<std::int32_t>(std::lround(height / scale));
    }
    return {width, height};
}

// The lit heads as the planner's layout. wlroots has no primary output; the planner wants one,
// and its choice is not sent.
layout::Layout litLayout(const State& state) {
    layout::Layout lit;
    for (const Head& head : state.heads) {
        const Mode* mode = head.current();
        // Without a current mode there is no size to place, so such a head is left out even when
        // it is enabled. switchOff relies on this when it looks the head up in the result.
        if (!head.enabled || mode == nullptr) {
            continue;
        }
        const Extent extent = extentOf(mode->width, mode->height, head.transform, head.scale);
        lit.push_back({head.name,
                       {head.x, head.y, extent.width, extent.height},
                       head.scale,
                       static_cast<std::uint32_t>(head.transform),
                       false});
    }
    // The topmost head becomes primary, the leftmost among equals: of heads at (1920, 0) and (0,
    // 200) the first is chosen. The check for an empty layout is needed because min_element would
    // return end(), which must not be dereferenced.
    if (!lit.empty()) {
        std::min_element(lit.begin(), lit.end(), [](const auto& a, const auto& b) {
            return std::tie(a.rect.y, a.rect.x) < std::tie(b.rect.y, b.rect.x);
        })->primary = true;
    }
    return lit;
}

// Every head of `state` in a configuration: those in `planned` lit where it puts them, in their
// current mode (or `lighting`'s for the head switched on), the others off.
SwitchPlan requestOf(const State& state, const layout::Layout& planned,
                     const std::optional<HeadConfig>& lighting, const std::string& lightingName) {
    // Each pair is compared once, before anything is built. The comparisons are strict, so
    // rectangles that merely share an edge are accepted, while an overlap of one unit refuses the
    // whole plan.
    for (std::size_t i = 0; i < planned.size(); ++i) {
        for (std::size_t j = i + 1; j < planned.size(); ++j) {
            const auto& a = planned[i].rect;
            const auto& b = planned[j].rect;
            if (a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom()) {
                return {failure::layoutRefused, std::nullopt, std::nullopt};
            }
        }
    }
    Request request;
    // The serial ties the request to the snapshot it was planned from, so that the compositor can
    // tell when its outputs have changed since.
    request.serial = state.serial;
    for (const Head& head : state.heads) {
        // A head without a planned place keeps the defaults of HeadConfig, which mean off. It is
        // still added, as a configuration has to name every head.
        HeadConfig config;
        config.head = head.id;
        const layout::Monitor* place = layout::find(planned, head.name);
        if (place != nullptr) {
            if (lighting && head.name == lightingName) {
                // This replaces the whole entry, including the head id, which switchOn has already
                // set to the same head.
                config = *lighting;
            } else if (const Mode* mode = head.current(); mode != nullptr) {
                config.mode = mode->id;
                config.width = mode->width;
                config.height = mode->height;
                config.refresh = mode->refresh;
            } else {
                // A planned head that is not the one being lit must already show a mode; there is
                // nothing else to take its size from.
                return {failure::noMode, std::nullopt, std::nullopt};
            }
            config.enabled = true;
            // The place comes from the planner for the newly lit head too, and overrides the
            // position in `lighting`, since the planner may have moved it.
            config.x = place->rect.x;
            config.y = place->rect.y;
            config.transform = static_cast<std::int32_t>(place->transform);
            config.scale = place->scale;
        }
        request.heads.push_back(config);
    }
    return {0, std::move(request), std::nullopt};
}

// Plans the layout without `head` and records how the head is lit now. The record is taken from
// `state`, before any change, because the compositor stops reporting these values once the head is
// off.
SwitchPlan switchOff(const State& state, const Head& head,
                     const std::vector<layout::Layout>& homes) {
    const layout::Layout current = litLayout(state);
    const Mode* mode = head.current();
    if (mode == nullptr || layout::find(current, head.name) == nullptr) {
        return {failure::unknownMonitor, std::nullopt, std::nullopt};
    }
    // No plan from the planner is reported as the last lit monitor: nothing would remain to show
    // the desktop on.
    const auto off = layout::planOff(current, head.name, homes, {});
    if (!off) {
        return {failure::lastMonitor, std::nullopt, std::nullopt};
    }
    // No head is being lit here, so each head that stays on keeps its current mode and only its
    // place can change.
    SwitchPlan plan = requestOf(state, off->lit, std::nullopt, {});
    if (plan.error == 0) {
        plan.remember = RememberedHead{mode->width, mode->height,   mode->refresh, head.x,
                                       head.y,      head.transform, head.scale,    off->home};
    }
    return plan;
}

// Builds the entry for the head in three steps: the mode, then a wished-for place, then the
// planner's decision on that place among the lit heads. requestOf combines the result with the
// other heads.
SwitchPlan switchOn(const State& state, const Head& head,
                    const std::optional<RememberedHead>& remembered) {
    HeadConfig config;
    config.head = head.id;
    config.enabled = true;
    const Mode* mode = nullptr;
    if (remembered) {
        for (const Mode& candidate : head.modes) {
            // Only modes of exactly the remembered size qualify, and the nearest refresh wins.
            // With 60000 mHz remembered, 59940 is taken over 50000; at equal distance the earlier
            // mode stays.
            if (candidate.width == remembered->width && candidate.height == remembered->height &&
                (mode == nullptr || std::abs(candidate.refresh - remembered->refresh) <
                                        std::abs(mode->refresh - remembered->refresh))) {
                mode = &candidate;
            }
        }
        config.width = remembered->width;
        config.height = remembered->height;
        // With no mode of that size left, the remembered refresh goes into a custom mode, and
        // config.mode stays empty to mark it as one.
        config.refresh = mode != nullptr ? mode->refresh : remembered->refresh;
        config.transform = remembered->transform;
        config.scale = remembered->scale;
        config.x = remembered->x;
        config.y = remembered->y;
    } else {
        for (const Mode& candidate : head.modes) {
            // A mode without a size (headless sway reports one for each output) lights
            // nothing: sent, it is refused, and the compositor moves the other outputs first.
            if (candidate.width <= 0 || candidate.height <= 0) {
                continue;
            }
            // The first mode with a size is the fallback, and the first preferred one replaces it.
            // Later preferred modes change nothing.
            if (mode == nullptr || (candidate.preferred && !mode->preferred)) {
                mode = &candidate;
            }
        }
        if (mode == nullptr) {
            return {failure::noMode, std::nullopt, std::nullopt};
        }
        config.width = mode->width;
        config.height = mode->height;
        config.refresh = mode->refresh;
    }
    if (mode != nullptr) {
        config.mode = mode->id;
    }
    const layout::Layout current = litLayout(state);
    if (!remembered) {
        // Lit heads ending at 1920 and 4480 put the new one at x = 4480. Starting from 0 means
        // that it goes to 0 when no head is lit or all of them end left of it.
        std::int64_t right = 0;
        for (const layout::Monitor& other : current) {
            right = std::max(right, other.rect.right());
        }
        config.x = static_cast<std::int32_t>(right);
        config.y = 0;
    }
    // Position, transform and scale are settled by now, either remembered or the defaults
    // (transform 0, scale 1), so the rectangle given to the planner matches what will be sent.
    const Extent extent = extentOf(config.width, config.height, config.transform, config.scale);
    const layout::Monitor lit{head.name,
                              {config.x, config.y, extent.width, extent.height},
                              config.scale,
                              static_cast<std::uint32_t>(config.transform),
                              false};
    const layout::Layout planned =
        layout::planOn(current, lit, remembered ? remembered->home : layout::Layout{}, {});
    return requestOf(state, planned, config, head.name);
}

} // namespace

std::string sentence(std::int32_t code) {
    switch (code) {
    case failure::noCompositor:
        return "No Wayland compositor offering wlroots output management could be reached.";
    case failure::connectionLost:
        return "The Wayland compositor closed the connection during the call.";
    case failure::unknownMonitor:
        return "The compositor does not report that output.";
    case failure::noMode:
        return "The output offers no mode to light it in.";
    case failure::lastMonitor:
        return "Switching the output off would leave no output lit.";
    case failure::unknownTransaction:
        return "No such display configuration is open.";
    case failure::refused:
        return "The compositor refused the output configuration (failed).";
    case failure::cancelled:
        return "The compositor cancelled the output configuration twice, as the outputs kept "
               "changing.";
    case failure::wrongState:
        return "The compositor reported success but shows another output state than the one "
               "asked for.";
    case failure::stateNotSaved:
        return "The place to bring the output back to could not be stored.";
    case failure::noAnswer:
        return "The compositor did not answer in time.";
    case failure::layoutRefused:
        return "The compositor refused the planned output layout in a test.";
    default:
        // A number without a sentence of its own still reaches the log.
        return "The output configuration failed (" + std::to_string(code) + ").";
    }
}

// The pointer leads into `modes` and holds only as long as that vector is not changed. Null when
// the head has no mode with this id.
const Mode* Head::mode(std::uint32_t wanted) const {
    const auto found =
        std::find_if(modes.begin(), modes.end(), [&](const Mode& m) { return m.id == wanted; });
    return found == modes.end() ? nullptr : &*found;
}

// Null both when no current mode was reported and when the reported id is not among the modes, so
// callers need one check for either case.
const Mode* Head::current() const {
    return currentMode ? mode(*currentMode) : nullptr;
}

const Head* State::head(const std::string& name) const {
    const auto found =
        std::find_if(heads.begin(), heads.end(), [&](const Head& h) { return h.name == name; });
    return found == heads.end() ? nullptr : &*found;
}

// Searches the draft, not the published state, as events change only the draft. Adding or removing
// heads can invalidate the pointer, so it is used within one event.
Head* Model::head(std::uint32_t id) {
    const auto found = std::find_if(building_.heads.begin(), building_.heads.end(),
                                    [&](const Head& h) { return h.id == id; });
    return found == building_.heads.end() ? nullptr : &*found;
}

// Mode events name only the mode, so modeHead_ leads to the owning head first. Null when either
// the mode or its head is unknown, which makes apply drop the event.
Mode* Model::mode(std::uint32_t id) {
    const auto owner = modeHead_.find(id);
    Head* found = owner == modeHead_.end() ? nullptr : head(owner->second);
    if (found == nullptr) {
        return nullptr;
    }
    const auto mode =
        std::find_if(found->modes.begin(), found->modes.end(), [&](Mode& m) { return m.id == id; });
    return mode == found->modes.end() ? nullptr : &*mode;
}

// Works in two stages: the first switch handles events about modes, the manager and answers, and
// those that add or remove heads, and returns. What is left describes one existing head, which is
// looked up once for the second switch. Events for unknown objects are ignored.
void Model::apply(const Event& event) {
    using Kind = Event::Kind;
    switch (event.kind) {
    case Kind::head:
        // A head announced twice keeps what is already known about it.
        if (head(event.object) == nullptr) {
            building_.heads.push_back({.id = event.object});
        }
        return;
    case Kind::mode:
        // The mode and its modeHead_ entry are added together or not at all; for an unknown head,
        // later events of the mode are then dropped as well.
        if (Head* owner = head(event.object)) {
            owner->modes.push_back({.id = event.other});
            modeHead_[event.other] = event.object;
        }
        return;
    case Kind::modeSize:
        if (Mode* m = mode(event.object)) {
            m->width = static_cast<std::int32_t>(event.a);
            m->height = static_cast<std::int32_t>(event.b);
        }
        return;
    case Kind::modeRefresh:
        if (Mode* m = mode(event.object)) {
            m->refresh = static_cast<std::int32_t>(event.a);
        }
        return;
    case Kind::modePreferred:
        if (Mode* m = mode(event.object)) {
            m->preferred = true;
        }
        return;
    case Kind::modeFinished:
        if (const auto owner = modeHead_.find(event.object); owner != modeHead_.end()) {
            if (Head* h = head(owner->second)) {
                std::erase_if(h->modes, [&](const Mode& m) { return m.id == event.object; });
                // The current mode is cleared with the mode it names, so the head does not go on
                // pointing at an id that is gone.
                if (h->currentMode == event.object) {
                    h->currentMode.reset();
                }
            }
            modeHead_.erase(owner);
        }
        return;
    case Kind::headFinished:
        std::erase_if(building_.heads, [&](const Head& h) { return h.id == event.object; });
        // The head's modes leave the index too, so a late event for one of them finds no owner.
        std::erase_if(modeHead_, [&](const auto& entry) { return entry.second == event.object; });
        return;
    case Kind::done:
        building_.serial = static_cast<std::uint32_t>(event.a);
        // A copy, not a move: later events report only changes, so the draft must keep its heads
        // for the next batch.
        done_ = building_;
        // A `done` that arrives while the answer is still pending does not count, as it may
        // describe the state before the configuration.
        if (outcome_ == Outcome::succeeded) {
            doneSinceSucceeded_ = true;
        }
        return;
    case Kind::finished:
        finished_ = true;
        return;
    case Kind::succeeded:
        outcome_ = Outcome::succeeded;
        doneSinceSucceeded_ = false;
        return;
    case Kind::failed:
        outcome_ = Outcome::failed;
        return;
    case Kind::cancelled:
        outcome_ = Outcome::cancelled;
        return;
    default:
        break;
    }
    Head* h = head(event.object);
    if (h == nullptr) {
        return;
    }
    switch (event.kind) {
    case Kind::name:
        h->name = event.text;
        break;
    case Kind::description:
        h->description = event.text;
        break;
    case Kind::make:
        h->make = event.text;
        break;
    case Kind::model:
        h->model = event.text;
        break;
    case Kind::serialNumber:
        h->serialNumber = event.text;
        break;
    case Kind::enabled:
        h->enabled = event.a != 0;
        break;
    case Kind::currentMode:
        // The id is stored unchecked; Head::current resolves it against the modes whenever it is
        // asked.
        h->currentMode = event.other;
        break;
    case Kind::position:
        h->x = static_cast<std::int32_t>(event.a);
        h->y = static_cast<std::int32_t>(event.b);
        break;
    case Kind::transform:
        h->transform = static_cast<std::int32_t>(event.a);
        break;
    case Kind::scale:
        h->scale = event.scale;
        break;
    default:
        break;
    }
}

// Must run before the answer's events are applied, since it resets the outcome to pending and
// would wipe an answer already taken in.
void Model::sent(bool test) {
    outcome_ = Outcome::pending;
    test_ = test;
    doneSinceSucceeded_ = false;
}

// For an applied configuration the value goes: false after sent(false), still false after
// `succeeded`, true after the next `done`. For a test, `succeeded` is enough, because nothing
// changes that a `done` would report.
bool Model::settled() const {
    switch (outcome_) {
    case Outcome::pending:
        return false;
    case Outcome::succeeded:
        return test_ || doneSinceSucceeded_;
    default:
        return true;
    }
}

// Gives 0 as soon as `succeeded` has come, even before the `done` after it, so settled() has to be
// asked first when the new state matters.
std::int32_t Model::result() const {
    switch (outcome_) {
    case Outcome::succeeded:
        return 0;
    case Outcome::failed:
        return failure::refused;
    case Outcome::cancelled:
        return failure::cancelled;
    case Outcome::pending:
        break;
    }
    return failure::noAnswer;
}

// Reports the first difference found, in the order of the request. Heads are matched by id, not by
// name, and the refresh rate is not compared.
std::optional<std::string> mismatch(const State& state, const Request& request) {
    for (const HeadConfig& asked : request.heads) {
        const auto found = std::find_if(state.heads.begin(), state.heads.end(),
                                        [&](const Head& h) { return h.id == asked.head; });
        if (found == state.heads.end()) {
            return "An output of the configuration is gone.";
        }
        const Head& head = *found;
        std::ostringstream text;
        if (head.enabled != asked.enabled) {
            text << head.name << " is " << (head.enabled ? "on" : "off") << ", not "
                 << (asked.enabled ? "on" : "off") << ".";
            return text.str();
        }
        // For a head that is off as asked, place, mode, transform and scale mean nothing, so they
        // are not compared.
        if (!asked.enabled) {
            continue;
        }
        const Mode* mode = head.current();
        if (mode == nullptr || mode->width != asked.width || mode->height != asked.height) {
            text << head.name << " does not show the mode " << asked.width << "×" << asked.height
                 << ".";
            return text.str();
        }
        if (head.x != asked.x || head.y != asked.y) {
            text << head.name << " is at " << head.x << "," << head.y << ", not " << asked.x << ","
                 << asked.y << ".";
            return text.str();
        }
        if (head.transform != asked.transform || !sameScale(head.scale, asked.scale)) {
            text << head.name << " has transform " << head.transform << " and scale " << head.scale
                 << ", not " << asked.transform << " and " << asked.scale << ".";
            return text.str();
        }
    }
    return std::nullopt;
}

// Goes through the heads that exist now: one that has since vanished is left out, and one that is
// new since `before` is configured off, as it was not lit then.
Request restoring(const State& before, const State& now) {
    Request request;
    // The serial is the current one although the contents are old; the protocol cancels a
    // configuration that carries an outdated serial.
    request.serial = now.serial;
    for (const Head& head : now.heads) {
        HeadConfig config;
        config.head = head.id;
        const auto was = std::find_if(before.heads.begin(), before.heads.end(),
                                      [&](const Head& h) { return h.id == head.id; });
        const Mode* mode = was != before.heads.end() ? was->current() : nullptr;
        if (was != before.heads.end() && was->enabled && mode != nullptr) {
            config.enabled = true;
            // The old mode id is used only if the head still has that mode. Otherwise it is left
            // empty, and the size and refresh below ask for a custom mode.
            config.mode = head.mode(mode->id) != nullptr ? std::optional(mode->id) : std::nullopt;
            config.width = mode->width;
            config.height = mode->height;
            config.refresh = mode->refresh;
            config.x = was->x;
            config.y = was->y;
            config.transform = was->transform;
            config.scale = was->scale;
        }
        request.heads.push_back(config);
    }
    return request;
}

// Builds facts, UUIDs and numbers as lists in the order of state.heads and joins them by index, so
// no head may be skipped in any of the loops.
std::vector<Listed> list(const State& state, const EdidSource& edid) {
    std::vector<monitor_identity::Facts> facts;
    for (const Head& head : state.heads) {
        std::optional<Edid> parsed;
        if (edid) {
            for (const auto& bytes : edid(head.name)) {
                // A connector name can exist on several cards, so the first block that parses and
                // also fits the head's own strings is taken. With none, the head's strings serve
                // as the facts.
                if (auto candidate = Edid::parse(bytes); candidate && describes(*candidate, head)) {
                    parsed = std::move(candidate);
                    break;
                }
            }
        }
        facts.push_back({head.name, parsed ? parsed : reportedFacts(head)});
    }
    const auto uuids = monitor_identity::uuids(facts);

    std::vector<std::string> names;
    for (const Head& head : state.heads) {
        names.push_back(head.name);
    }
    const std::vector<DisplayNumber> numbers = connector_numbers::numbersFor(names);

    std::vector<Listed> listed;
    for (std::size_t i = 0; i < state.heads.size(); ++i) {
        const Head& head = state.heads[i];
        Listed entry;
        entry.number = numbers[i];
        entry.connector = head.name;
        entry.uuid = uuids[i];
        // The EDID's monitor name, else the model wlroots reports, else the connector.
        entry.name = monitor_identity::name(facts[i]);
        if (entry.name.empty()) {
            entry.name = head.name;
        }
        const Mode* mode = head.current();
        if (head.enabled && mode != nullptr) {
            entry.active = true;
            entry.origin = DesktopPoint{head.x, head.y};
            const bool swap = swapsSides(head.transform);
            // These are the mode's pixels, turned but not divided by the scale: 3840x2160 at scale
            // 2 with transform 1 is listed as 2160x3840. A head that is off keeps 0 and no origin.
            entry.pixelsWide = swap ? mode->height : mode->width;
            entry.pixelsHigh = swap ? mode->width : mode->height;
        }
        listed.push_back(std::move(entry));
    }
    return listed;
}

// The keys are the ones fromJson requires; renaming one makes records stored earlier unreadable.
nlohmann::json RememberedHead::toJson() const {
    return {{"width", width},
            {"height", height},
            {"refresh", refresh},
            {"x", x},
            {"y", y},
            {"transform", transform},
            {"scale", scale},
            {"home", layout::toJson(home)}};
}

std::optional<RememberedHead> RememberedHead::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    // at() throws on a missing key and get() on a wrong type. Both exceptions derive from
    // json::exception, so an incomplete record ends as no value instead of an error for the
    // caller.
    try {
        RememberedHead place;
        place.width = json.at("width").get<std::int32_t>();
        place.height = json.at("height").get<std::int32_t>();
        place.refresh = json.at("refresh").get<std::int32_t>();
        place.x = json.at("x").get<std::int32_t>();
        place.y = json.at("y").get<std::int32_t>();
        place.transform = json.at("transform").get<std::int32_t>();
        place.scale = json.at("scale").get<double>();
        const auto home = layout::layoutFromJson(json.at("home"));
        // Refuses what could not be lit or planned: an empty size, a transform outside 0 to 7, or
        // a scale that is not positive. Written as !(scale > 0), the test also catches NaN, which
        // `scale <= 0` would let through.
        if (!home || place.width <= 0 || place.height <= 0 || !(place.scale > 0) ||
            place.transform < 0 || place.transform > 7) {
            return std::nullopt;
        }
        place.home = *home;
        return place;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

SwitchPlan planSwitch(const State& state, const std::string& connector, bool enabled,
                      const std::optional<RememberedHead>& remembered,
                      const std::vector<layout::Layout>& homes) {
    const Head* head = state.head(connector);
    if (head == nullptr) {
        return {failure::unknownMonitor, std::nullopt, std::nullopt};
    }
    // Lit means the same here as in litLayout: enabled and with a known current mode.
    const bool lit = head->enabled && head->current() != nullptr;
    if (enabled) {
        // An empty plan has error 0 and no request, which tells the caller that nothing needs to
        // be sent. `remembered` matters only for switching on, `homes` only for switching off.
        return lit ? SwitchPlan{} : switchOn(state, *head, remembered);
    }
    return lit ? switchOff(state, *head, homes) : SwitchPlan{};
}

} // namespace orvane::wlr
