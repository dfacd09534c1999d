/*
 * Replays recorded compositor events and checks both directions of the adapter. The first tests
 * feed events into wlr::Model, whose state changes at each done event, and read that state
 * directly or through wlr::list. The others drive WlrootsDisplays through beginSwitch, setEnabled
 * and completeForSession against a RecordedCompositor, which uses up scripted answers in order and
 * keeps what was sent. A switch sends a test configuration and then the real one, after which a
 * retry or a configuration that puts things back may follow, so the answers must be queued
 * beforehand in just that order.
 */
#include "OrvaneCore/DefaultsStore.hpp"
#include "Platform/Display/ConnectorNumbers.hpp"
#include "Platform/Display/Edid.hpp"
#include "Platform/Display/MonitorIdentity.hpp"
#include "Platform/Wlroots/WlrState.hpp"
#include "Platform/Wlroots/WlrootsDisplays.hpp"

#include "support/EdidFixtures.hpp"
#include "support/RecordedCompositor.hpp"
#include "support/RecordingPorts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

// The wlroots adapter on recorded sequences of the output manager's events
// (tests/fixtures/wlroots): what it lists, what it sends, and how it takes the compositor's
// answers.
namespace orvane {
namespace {

using test::fixtureEvents;
using test::parseEvents;
using test::RecordedCompositor;

// Runs a whole sequence through a new model and returns the state at its end. The expectation does
// not stop the test: a sequence that yields no state is recorded as a failure and gives an empty
// state instead of a read of a missing value.
wlr::State stateOf(const std::vector<wlr::Event>& events) {
    wlr::Model model;
    for (const auto& event : events) {
        model.apply(event);
    }
    EXPECT_TRUE(model.state().has_value());
    return model.state().value_or(wlr::State{});
}

// Throws when the connector is missing, so the test fails with its name. The result refers into
// the list passed in: with a temporary list it is valid only until the end of that expression, so
// callers copy the UUID out at once.
const wlr::Listed& listed(const std::vector<wlr::Listed>& heads, const std::string& name) {
    const auto found = std::find_if(heads.begin(), heads.end(),
                                    [&](const wlr::Listed& h) { return h.connector == name; });
    if (found == heads.end()) {
        throw std::invalid_argument(name + " is not listed");
    }
    return *found;
}

TEST(WlrootsListing, EveryHeadOnOrOffWithItsSizePlaceAndName) {
    const auto heads = wlr::list(stateOf(fixtureEvents("three-heads.events").events), {});
    // The loop below pairs heads with expectations by index, so a wrong count has to end the test
    // here. The listing must also keep the order of the recorded heads.
    ASSERT_EQ(heads.size(), 3u);
    struct Expected {
        std::string connector;
        std::string name;
        bool active;
        std::int64_t wide;
        std::int64_t high;
        std::optional<DesktopPoint> origin;
    };
    const std::vector<Expected> expected{
        {"DP-1", "View 24", true, 1920, 1080, DesktopPoint{0, 0}},
        // Off: no mode, no place, whatever it showed before.
        {"DP-2", "View 27", false, 0, 0, std::nullopt},
        // Turned by 90°: it shows the mode upright; no monitor name, so the connector.
        {"HDMI-A-1", "HDMI-A-1", true, 1050, 1680, DesktopPoint{1920, 0}},
    };
    std::set<std::string> uuids;
    std::set<DisplayNumber> numbers;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].connector);
        const wlr::Listed& head = heads[i];
        EXPECT_EQ(head.connector, expected[i].connector);
        EXPECT_EQ(head.name, expected[i].name);
        EXPECT_EQ(head.active, expected[i].active);
        // These are pixels of the mode, not of the desktop: HDMI-A-1 counts 1050 × 1680 here,
        // although its scale of 1.5 makes it 700 × 1120 on the desktop.
        EXPECT_EQ(head.pixelsWide, expected[i].wide);
        EXPECT_EQ(head.pixelsHigh, expected[i].high);
        EXPECT_EQ(head.origin, expected[i].origin);
        // The switching tests below rely on this: they turn a connector name into the display's
        // number with the same call.
        EXPECT_EQ(head.number, connector_numbers::numberFor(head.connector, {}));
        // A UUID as text has 32 hexadecimal digits and 4 hyphens, 36 characters.
        EXPECT_EQ(head.uuid.size(), 36u);
        uuids.insert(head.uuid);
        numbers.insert(head.number);
    }
    // The sets drop duplicates, so a size of three means that no two heads share a UUID or a
    // number.
    EXPECT_EQ(uuids.size(), 3u);
    EXPECT_EQ(numbers.size(), 3u);
}

// wlroots sends no EDID: the kernel's block for the connector, when it is this monitor's, gives
// the same UUID as on X11 (the head's strings lack the product code and binary serial).
TEST(WlrootsListing, TheKernelsEdidOfTheSameMonitorGivesTheUuid) {
    auto events = fixtureEvents("three-heads.events").events;
    // Object 1 is the head on DP-1. Its model and serial are set to those of the acmeView24 block,
    // because a block from the kernel counts only when it belongs to the head's own monitor.
    for (auto& event : events) {
        if (event.object == 1 && event.kind == wlr::Event::Kind::model) {
            event.text = "Acme View 24";
        }
        if (event.object == 1 && event.kind == wlr::Event::Kind::serialNumber) {
            event.text = "AV24-000117";
        }
    }
    const wlr::State state = stateOf(events);
    const auto own = test::edid::bytes(test::edid::acmeView24);
    const auto other = test::edid::bytes(test::edid::acmeView24Twin);
    const std::string fromKernel = monitor_identity::uuids({{"DP-1", Edid::parse(own)}}).front();
    const std::string fromHead = listed(wlr::list(state, {}), "DP-1").uuid;
    // One UUID comes from the EDID, the other from the head's strings alone. If they were equal,
    // the checks below could not tell which source was used.
    EXPECT_NE(fromKernel, fromHead);

    // Builds an EDID source that knows only DP-1. It returns a list because several cards can each
    // have a connector of that name. The blocks are captured by copy, so the source stays valid
    // after the argument is gone.
    const auto withKernel = [&](std::vector<std::vector<std::uint8_t>> blocks) {
        return [blocks](const std::string& connector) {
            return connector == "DP-1" ? blocks : std::vector<std::vector<std::uint8_t>>{};
        };
    };
    EXPECT_EQ(listed(wlr::list(state, withKernel({own})), "DP-1").uuid, fromKernel);
    // Another card's connector of that name with another monitor: only the own block counts.
    EXPECT_EQ(listed(wlr::list(state, withKernel({other, own})), "DP-1").uuid, fromKernel);
    // With only the twin's block there is none for this monitor, and the UUID comes from the
    // head's strings again.
    EXPECT_EQ(listed(wlr::list(state, withKernel({other})), "DP-1").uuid, fromHead);
}

TEST(WlrootsListing, IdenticalMonitorsAreToldApartByConnectorAndASerialFollowsItsMonitor) {
    const wlr::State state = stateOf(fixtureEvents("twins.events").events);
    const auto heads = wlr::list(state, {});
    EXPECT_NE(listed(heads, "DP-1").uuid, listed(heads, "DP-2").uuid);
    EXPECT_EQ(listed(heads, "DP-1").name, "View 24");

    // The monitors swapped over: the twins take each other's UUIDs with the connectors; the one
    // with a serial keeps its own on another connector.
    wlr::State moved = state;
    // Head 0 is a twin and goes from DP-1 to DP-3; head 2 is the monitor with a serial and goes
    // from DP-3 to DP-1. The twin on DP-2 stays where it is.
    moved.heads[0].name = "DP-3";
    moved.heads[2].name = "DP-1";
    const auto after = wlr::list(moved, {});
    EXPECT_EQ(listed(after, "DP-1").uuid, listed(heads, "DP-3").uuid);
    EXPECT_EQ(listed(after, "DP-2").uuid, listed(heads, "DP-2").uuid);
    // A twin's UUID is bound to its connector, so the one that moved to DP-3 does not bring along
    // the UUID it had on DP-1.
    EXPECT_NE(listed(after, "DP-3").uuid, listed(heads, "DP-1").uuid);
}

// The compositor answers `succeeded` before it sends the heads' new state: an applied
// configuration is settled by the `done` after the answer, never by one before it.
TEST(WlrootsModel, AnAppliedConfigurationSettlesAtTheDoneAfterItsAnswer) {
    // The result is compared only in rows that settle; in the others its value is not looked at.
    // The last field is the state of DP-2 as of the last done, whatever was sent after it.
    struct Case {
        std::string name;
        bool test;
        std::string events;
        bool settled;
        std::int32_t result;
        bool dp2On;
    };
    const std::vector<Case> cases{
        {"succeeded, state to come", false, "succeeded", false, 0, false},
        {"succeeded, state sent, no done yet", false, "succeeded\nenabled 2 1\ncurrent 2 21", false,
         0, false},
        {"a done of an earlier change, then succeeded", false, "done 8\nsucceeded", false, 0,
         false},
        {"succeeded, state, done", false,
         "succeeded\nenabled 2 1\ncurrent 2 21\nposition 2 3000 0\ndone 8", true, 0, true},
        {"a test that succeeded", true, "succeeded", true, 0, false},
        {"failed", false, "failed", true, wlr::failure::refused, false},
        {"cancelled", false, "cancelled\ndone 8", true, wlr::failure::cancelled, false},
        {"no answer yet", false, "enabled 2 1\ncurrent 2 21\ndone 8", false, wlr::failure::noAnswer,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wlr::Model model;
        for (const auto& event : fixtureEvents("three-heads.events").events) {
            model.apply(event);
        }
        // This belongs between the recorded start and the answer: it tells the model that a
        // configuration is waiting, and of which kind. A test changes nothing on the desktop, so
        // it settles at the answer itself, while a real one that succeeded still waits for a done.
        model.sent(c.test);
        for (const auto& event : parseEvents(c.events).events) {
            model.apply(event);
        }
        EXPECT_EQ(model.settled(), c.settled);
        if (c.settled) {
            EXPECT_EQ(model.result(), c.result);
        }
        // In the second row "enabled 2 1" has arrived but no done after it, so DP-2 still reads
        // off here. In the last row the done has come, and DP-2 reads on although no answer has.
        ASSERT_TRUE(model.state());
        EXPECT_EQ(model.state()->head("DP-2")->enabled, c.dp2On)
            << "the state is the one of the last done";
    }
}

TEST(WlrootsModel, HeadsAndModesThatFinishAreGone) {
    wlr::Model model;
    for (const auto& event : fixtureEvents("three-heads.events").events) {
        model.apply(event);
    }
    // Mode 11 is the one DP-1 is showing, and head 3 is HDMI-A-1. The done at the end is needed,
    // since the removals do not show in the state before it.
    for (const auto& event : parseEvents("mode-finished 11\nhead-finished 3\ndone 8").events) {
        model.apply(event);
    }
    ASSERT_TRUE(model.state());
    EXPECT_EQ(model.state()->head("HDMI-A-1"), nullptr);
    const wlr::Head* head = model.state()->head("DP-1");
    ASSERT_NE(head, nullptr);
    // When the mode in use is withdrawn, the head has no current mode; the one mode left in its
    // list does not step in.
    EXPECT_EQ(head->current(), nullptr);
    EXPECT_EQ(head->modes.size(), 1u);
}

// WlrootsDisplays on a compositor replayed from recorded events.
class WlrootsSwitch : public ::testing::Test {
protected:
    explicit WlrootsSwitch(const std::string& fixture = "three-heads.events")
        : compositor_(fixtureEvents(fixture).events) {}

    // Made at the first call and then kept, so that several switches in one test go through the
    // same object and the same connection.
    WlrootsDisplays& displays() {
        if (!displays_) {
            displays_ = std::make_unique<WlrootsDisplays>(defaults_, log_, wlr::EdidSource{},
                                                          compositor_.connect());
        }
        return *displays_;
    }

    // One whole switch of a single head; the compositor's answers have to be queued before it.
    // Taking the change down returns 0 even for a number that no head has: the refusal comes only
    // from completeForSession, whose result is returned.
    DisplayResult change(const std::string& connector, bool enabled) {
        const ConfigurationStart start = displays().beginSwitch();
        EXPECT_TRUE(start.handle);
        EXPECT_EQ(displays().setEnabled(*start.handle, connector_numbers::numberFor(connector, {}),
                                        enabled),
                  0);
        return displays().completeForSession(*start.handle);
    }

    bool logged(const std::string& text) const {
        return std::any_of(log_.entries.begin(), log_.entries.end(),
                           [&](const std::string& e) { return e.find(text) != std::string::npos; });
    }

    // Nothing stored and a stored empty object are different answers here. A check that no place
    // is remembered has to accept both.
    std::optional<nlohmann::json> stored() const { return defaults_.value("wlrootsOutputStates"); }

    // Looks the head up by its id, so tests do not depend on the order of heads in a request. The
    // result refers into the request, which has to outlive it.
    static const wlr::HeadConfig& configOf(const wlr::Request& request, std::uint32_t head) {
        const auto found = std::find_if(request.heads.begin(), request.heads.end(),
                                        [&](const auto& c) { return c.head == head; });
        if (found == request.heads.end()) {
            throw std::invalid_argument("head not configured");
        }
        return *found;
    }

    RecordedCompositor compositor_;
    MemoryDefaultsStore defaults_;
    test::RecordingErrorLog log_;
    // Declared last and so destroyed first, while the compositor, the store and the log it was
    // given still exist.
    std::unique_ptr<WlrootsDisplays> displays_;
};

// Switching DP-1 off: what the compositor answers, and what Orvane makes of it.
TEST_F(WlrootsSwitch, TheAnswersOfTheCompositorDecideTheResult) {
    // The first answer is for the test configuration, the second for the real one. In the second
    // DP-1 goes off and HDMI-A-1, head 3, moves from 1920 to 0 to close the gap.
    const std::string tested = "succeeded";
    const std::string applied = "succeeded\nenabled 1 0\nposition 3 0 0\ndone 8";
    // The answers stand in the order of the configurations they reply to, and the number of sends
    // is that of all configurations that went out. An empty log text means that nothing may be
    // logged at all.
    struct Case {
        std::string name;
        std::vector<std::string> answers;
        DisplayResult result;
        std::size_t sends;
        std::string logged;
    };
    // A cancelled configuration is tried once more, starting with a new test, which makes four
    // sends; a second cancellation ends the switch. In both rows that end in the wrong state no
    // output had changed, so nothing is put back and two sends are all.
    const std::vector<Case> cases{
        {"tested, applied, read back after done", {tested, applied}, 0, 2, ""},
        {"refused in the test", {"failed"}, wlr::failure::refused, 1, "refused"},
        {"refused when applied", {tested, "failed"}, wlr::failure::refused, 2, "refused"},
        {"cancelled, read again, sent again",
         {tested, "cancelled\ndone 9", tested, applied},
         0,
         4,
         ""},
        {"cancelled twice",
         {tested, "cancelled", tested, "cancelled"},
         wlr::failure::cancelled,
         4,
         "cancelled"},
        {"succeeded but still on",
         {tested, "succeeded\ndone 8"},
         wlr::failure::wrongState,
         2,
         "DP-1 is on, not off."},
        {"succeeded with nothing after it",
         {tested, "succeeded"},
         wlr::failure::wrongState,
         2,
         "reported success"},
        {"the compositor went away",
         {tested, "lost"},
         wlr::failure::connectionLost,
         2,
         "closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own compositor, store and log instead of the fixture's, so no
        // remembered place or log entry carries over into the next.
        RecordedCompositor compositor(fixtureEvents("three-heads.events").events);
        MemoryDefaultsStore defaults;
        test::RecordingErrorLog log;
        WlrootsDisplays displays(defaults, log, {}, compositor.connect());
        for (const auto& answer : c.answers) {
            compositor.answer(answer);
        }
        const auto start = displays.beginSwitch();
        ASSERT_TRUE(start.handle);
        ASSERT_EQ(
            displays.setEnabled(*start.handle, connector_numbers::numberFor("DP-1", {}), false), 0);
        EXPECT_EQ(displays.completeForSession(*start.handle), c.result);
        EXPECT_EQ(compositor.sent().size(), c.sends);
        // An answer left over would mean that a configuration expected by the script was not sent.
        EXPECT_EQ(compositor.answersLeft(), 0u);
        if (!c.logged.empty()) {
            EXPECT_TRUE(std::any_of(log.entries.begin(), log.entries.end(), [&](const auto& e) {
                return e.find(c.logged) != e.npos;
            })) << testing::PrintToString(log.entries);
        } else {
            EXPECT_TRUE(log.entries.empty()) << log.entries.front();
        }
        // Every configuration names every head; a test comes before each apply.
        for (std::size_t i = 0; i < compositor.sent().size(); ++i) {
            EXPECT_EQ(compositor.sent()[i].first.heads.size(), 3u);
            // The second member tells whether it was a test: sends 0 and 2 are tests, 1 and 3 are
            // real. This holds because no case here puts outputs back, which is done without a
            // test.
            EXPECT_EQ(compositor.sent()[i].second, i % 2 == 0);
        }
        // A refused switch leaves no place behind; one that reached the compositor keeps it.
        const auto places = defaults.value("wlrootsOutputStates");
        const bool remembered = places && !places->empty();
        EXPECT_EQ(remembered, c.result == 0 || c.result == wlr::failure::wrongState ||
                                  c.result == wlr::failure::connectionLost);
        // The next call after the compositor went away connects again.
        if (c.result == wlr::failure::connectionLost) {
            // The lost connection was the first one; listing the displays opens the second without
            // a new WlrootsDisplays.
            EXPECT_TRUE(displays.displays());
            EXPECT_EQ(compositor.connections(), 2);
        }
    }
}

TEST_F(WlrootsSwitch, ARetryAfterCancelledIsBuiltOnTheNewState) {
    compositor_.answer("succeeded");
    // While the real configuration is under way HDMI-A-1 moves from 1920 to 2000. The state that
    // configuration was built on is out of date, and the done brings the new serial 9.
    compositor_.answer("cancelled\nposition 3 2000 0\ndone 9");
    compositor_.answer("succeeded");
    compositor_.answer("succeeded\nenabled 1 0\nposition 3 0 0\ndone 10");
    EXPECT_EQ(change("DP-1", false), 0);
    ASSERT_EQ(compositor_.sent().size(), 4u);
    // Send 1 is the first real configuration, on the recorded serial 7. Send 3 is the real one of
    // the retry and must carry the serial of the done after the cancellation, or it would again
    // refer to an old state.
    EXPECT_EQ(compositor_.sent()[1].first.serial, 7u);
    EXPECT_EQ(compositor_.sent()[3].first.serial, 9u);
    const wlr::HeadConfig& rotated = configOf(compositor_.sent()[3].first, 3);
    EXPECT_TRUE(rotated.enabled);
    // With DP-1 off, HDMI-A-1 belongs at the origin, whether it stood at 1920 or at 2000 before.
    EXPECT_EQ(std::pair(rotated.x, rotated.y), std::pair(0, 0));
    EXPECT_FALSE(configOf(compositor_.sent()[3].first, 1).enabled);
}

// Off, the head carries nothing of where it was: Orvane sends it all back when it lights it.
TEST_F(WlrootsSwitch, SwitchingOffRemembersModePlaceTransformAndScaleAndOnSendsThemBack) {
    compositor_.answer("succeeded");
    compositor_.answer("succeeded\nenabled 3 0\ndone 8");
    ASSERT_EQ(change("HDMI-A-1", false), 0);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->size(), 1u);

    compositor_.answer("succeeded");
    compositor_.answer("succeeded\nenabled 3 1\ncurrent 3 31\nposition 3 1920 0\ntransform 3 1\n"
                       "scale 3 1.5\ndone 9");
    ASSERT_EQ(change("HDMI-A-1", true), 0) << testing::PrintToString(log_.entries);
    // The size is that of the mode before it is turned, 1680 × 1050, where the listing shows 1050
    // × 1680; the transform carries the turn. Mode 31 has to be found again among the modes the
    // head offers.
    const wlr::HeadConfig& lit = configOf(compositor_.sent().back().first, 3);
    EXPECT_EQ(lit, (wlr::HeadConfig{.head = 3,
                                    .enabled = true,
                                    .mode = 31,
                                    .width = 1680,
                                    .height = 1050,
                                    .refresh = 59954,
                                    .x = 1920,
                                    .y = 0,
                                    .transform = 1,
                                    .scale = 1.5}));
    EXPECT_TRUE(stored()->empty()) << "what is back is forgotten";
}

// A head switched off at 144 Hz comes back at 144 Hz, not in the preferred 60 Hz mode of the same
// size.
class WlrootsRefreshRates : public WlrootsSwitch {
protected:
    WlrootsRefreshRates() : WlrootsSwitch("two-refresh-rates.events") {}
};

TEST_F(WlrootsRefreshRates, AHeadSwitchedOffAt144HzComesBackAt144Hz) {
    compositor_.answer("succeeded");
    compositor_.answer("succeeded\nenabled 1 0\nposition 2 0 0\ndone 8");
    ASSERT_EQ(change("DP-1", false), 0);
    compositor_.answer("succeeded");
    compositor_.answer("succeeded\nenabled 1 1\ncurrent 1 12\nposition 1 0 0\nposition 2 1920 0\n"
                       "done 9");
    ASSERT_EQ(change("DP-1", true), 0) << testing::PrintToString(log_.entries);
    const wlr::HeadConfig& lit = configOf(compositor_.sent().back().first, 1);
    EXPECT_TRUE(lit.enabled);
    EXPECT_EQ(lit.mode, 12u);
    // The refresh rate is in millihertz, so 144 Hz is 144000. By size alone the head's other mode
    // would fit as well, so the rate must be remembered and compared too.
    EXPECT_EQ(std::tuple(lit.width, lit.height, lit.refresh), std::tuple(1920, 1080, 144000));
    EXPECT_EQ(std::pair(lit.x, lit.y), std::pair(0, 0));
}

TEST_F(WlrootsSwitch, AnOffHeadWithoutARememberedPlaceComesInItsPreferredModeBesideTheOthers) {
    // Nothing is stored for DP-2, which is off in the recording. It is lit unturned, at scale 1
    // and with its top edge at 0.
    compositor_.answer("succeeded");
    compositor_.answer("succeeded\nenabled 2 1\ncurrent 2 21\nposition 2 2620 0\ntransform 2 0\n"
                       "scale 2 1\ndone 8");
    ASSERT_EQ(change("DP-2", true), 0) << testing::PrintToString(log_.entries);
    // Right of HDMI-A-1, which covers 1050 / 1.5 = 700 desktop pixels from 1920.
    EXPECT_EQ(configOf(compositor_.sent().back().first, 2), (wlr::HeadConfig{.head = 2,
                                                                             .enabled = true,
                                                                             .mode = 21,
                                                                             .width = 2560,
                                                                             .height = 1440,
                                                                             .refresh = 59951,
                                                                             .x = 2620,
                                                                             .y = 0,
                                                                             .transform = 0,
                                                                             .scale = 1}));
}

TEST_F(WlrootsSwitch, ARememberedPlaceTakenMeanwhileGivesAFreePlaceBesideTheOthers) {
    compositor_.answer("succeeded");
    compositor_.answer("succeeded\nenabled 3 0\ndone 8");
    ASSERT_EQ(change("HDMI-A-1", false), 0);
    // Another program lights DP-2 where HDMI-A-1 was.
    compositor_.change("enabled 2 1\ncurrent 2 21\nposition 2 1920 0\ntransform 2 0\nscale 2 1\n"
                       "done 9");
    compositor_.answer("succeeded");
    compositor_.answer("succeeded\ndone 10");
    // The result is left aside: the scripted answer says succeeded but brings no new state, so
    // HDMI-A-1 still reads off at the done. Only the last configuration sent matters here.
    change("HDMI-A-1", true);
    const wlr::Request& sent = compositor_.sent().back().first;
    ASSERT_TRUE(configOf(sent, 3).enabled);
    // On the desktop: DP-1 1920 × 1080, DP-2 2560 × 1440, HDMI-A-1 turned and scaled 700 × 1120.
    const std::vector<layout::Rect> rects{{configOf(sent, 1).x, configOf(sent, 1).y, 1920, 1080},
                                          {configOf(sent, 2).x, configOf(sent, 2).y, 2560, 1440},
                                          {configOf(sent, 3).x, configOf(sent, 3).y, 700, 1120}};
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            const auto& a = rects[i];
            const auto& b = rects[j];
            // Two heads overlap only if they do so both across and down. The comparisons are
            // strict, so a head that ends at 1920 and one that begins there may share that edge.
            EXPECT_FALSE(a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom())
                << "heads " << i + 1 << " and " << j + 1 << " overlap";
        }
    }
    // The others keep their places relative to one another.
    EXPECT_EQ(rects[1].x - rects[0].x, 1920);
    EXPECT_EQ(rects[1].y, rects[0].y);
}

// Headless sway reports its outputs switched off, each with a mode that has no size. Sent, that
// mode is refused after sway has switched the other heads off and moved them: no configuration
// may go out for it, and switching off an output that reads off is nothing to do.
class WlrootsSwayHeadless : public WlrootsSwitch {
protected:
    WlrootsSwayHeadless() : WlrootsSwitch("sway-headless.events") {}
};

TEST_F(WlrootsSwayHeadless, AModeWithoutASizeIsNoModeToLightAndNothingIsSent) {
    // No answer is queued for any of these calls. Switching on ends before even a test is sent,
    // and switching off finds the head already off and counts as done.
    for (const char* connector : {"HEADLESS-1", "HEADLESS-2", "HEADLESS-3"}) {
        SCOPED_TRACE(connector);
        EXPECT_EQ(change(connector, true), wlr::failure::noMode);
        EXPECT_EQ(change(connector, false), 0);
    }
    EXPECT_TRUE(compositor_.sent().empty());
    EXPECT_TRUE(logged(wlr::sentence(wlr::failure::noMode)));
    EXPECT_FALSE(stored().has_value() && !stored()->empty());
}

// A compositor that fails a configuration but keeps what it had done of it (phoc moves the other
// outputs before it finds it cannot switch one off): Orvane puts them back.
TEST_F(WlrootsSwitch, AFailedConfigurationThatMovedOutputsIsPutBack) {
    // The three answers are for the test, the real configuration and the one that puts the outputs
    // back. That last one goes out without a test of its own and so takes a single answer.
    compositor_.answer("succeeded");
    compositor_.answer("failed\nposition 3 0 0\ndone 8");
    compositor_.answer("succeeded\nposition 3 1920 0\ndone 9");
    EXPECT_EQ(change("DP-1", false), wlr::failure::refused);
    ASSERT_EQ(compositor_.sent().size(), 3u);
    const wlr::Request& back = compositor_.sent()[2].first;
    EXPECT_FALSE(compositor_.sent()[2].second);
    // The done that came with the failure carried serial 8. The configuration that puts things
    // back must be built on that state, since the serial of the failed one is out of date.
    EXPECT_EQ(back.serial, 8u);
    EXPECT_TRUE(configOf(back, 1).enabled);
    // HDMI-A-1 stood at 1920 before the switch and at 0 after the failure; it is the place before
    // the switch that is sent.
    EXPECT_EQ(std::pair(configOf(back, 3).x, configOf(back, 3).y), std::pair(1920, 0));
    EXPECT_FALSE(configOf(back, 2).enabled);
    EXPECT_TRUE(logged("refused"));
}

// sway's partial apply: switching a dark head on is refused once some heads are applied, which
// leaves every lit head at the origin. What it moved goes back where it was; the head asked for
// stays off.
TEST_F(WlrootsSwitch, ARefusedSwitchOnThatMovedEveryHeadToTheOriginIsPutBack) {
    compositor_.answer("succeeded");
    compositor_.answer("failed\nposition 3 0 0\nenabled 2 1\ncurrent 2 21\nposition 2 0 0\n"
                       "done 8");
    compositor_.answer("succeeded\nposition 3 1920 0\nenabled 2 0\ndone 9");
    EXPECT_EQ(change("DP-2", true), wlr::failure::refused);
    ASSERT_EQ(compositor_.sent().size(), 3u);
    const wlr::Request& back = compositor_.sent()[2].first;
    EXPECT_FALSE(compositor_.sent()[2].second);
    EXPECT_EQ(back.serial, 8u);
    EXPECT_EQ(std::pair(configOf(back, 1).x, configOf(back, 1).y), std::pair(0, 0));
    EXPECT_EQ(std::pair(configOf(back, 3).x, configOf(back, 3).y), std::pair(1920, 0));
    // The aim is the state before the switch, not the one asked for, so DP-2 is switched off again
    // although the failed configuration had lit it.
    EXPECT_FALSE(configOf(back, 2).enabled);
    EXPECT_TRUE(logged("refused"));
}

// sway headless answers `succeeded` and shows another state: that is a failed switch, and what
// it did change goes back.
TEST_F(WlrootsSwitch, ASucceededConfigurationShowingAnotherStateFailsAndIsPutBack) {
    compositor_.answer("succeeded");
    // DP-1 goes off as asked, but HDMI-A-1 does not move to the origin as the configuration said.
    // One head out of place is enough for the whole switch to count as failed.
    compositor_.answer("succeeded\nenabled 1 0\ndone 8");
    compositor_.answer("succeeded\nenabled 1 1\ncurrent 1 11\ndone 9");
    EXPECT_EQ(change("DP-1", false), wlr::failure::wrongState);
    EXPECT_TRUE(logged("HDMI-A-1 is at 1920,0, not 0,0.")) << testing::PrintToString(log_.entries);
    ASSERT_EQ(compositor_.sent().size(), 3u);
    const wlr::Request& back = compositor_.sent()[2].first;
    EXPECT_TRUE(configOf(back, 1).enabled);
    EXPECT_EQ(std::pair(configOf(back, 1).x, configOf(back, 1).y), std::pair(0, 0));
    // Mode 11 is the one DP-1 showed before the switch; a head that is lit again needs its mode
    // named along with its place.
    EXPECT_EQ(configOf(back, 1).mode, 11u);
}

TEST_F(WlrootsSwitch, TheLastLitHeadAndUnknownNumbersAreRefusedWithoutAConfiguration) {
    compositor_.answer("succeeded");
    compositor_.answer("succeeded\nenabled 3 0\ndone 8");
    ASSERT_EQ(change("HDMI-A-1", false), 0);
    // DP-2 is off in the recording, so once HDMI-A-1 is off as well, DP-1 is the last head lit.
    // The count is taken here to show that neither refusal below sends anything, not even a test.
    const std::size_t sent = compositor_.sent().size();
    EXPECT_EQ(change("DP-1", false), wlr::failure::lastMonitor);
    EXPECT_EQ(change("DP-9", false), wlr::failure::unknownMonitor);
    EXPECT_EQ(compositor_.sent().size(), sent);
    // A handle that beginSwitch did not give out gets a result of its own and does not throw.
    EXPECT_EQ(displays().completeForSession(12345), wlr::failure::unknownTransaction);
}

TEST(WlrootsDisplaysWithoutCompositor, ListingFailsWithASentenceAndTheNextCallTriesAgain) {
    RecordedCompositor compositor(fixtureEvents("three-heads.events").events);
    // The compositor is gone before the adapter is constructed. The constructor must not throw:
    // the failure shows in available(), in the result of displays() and as a sentence in the log,
    // while screens() just comes back empty.
    compositor.vanish();
    MemoryDefaultsStore defaults;
    test::RecordingErrorLog log;
    WlrootsDisplays displays(defaults, log, {}, compositor.connect());
    EXPECT_FALSE(displays.available());
    EXPECT_EQ(displays.displays().result, wlr::failure::noCompositor);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.back(), wlr::sentence(wlr::failure::noCompositor));
    EXPECT_TRUE(displays.screens().empty());
}

} // namespace
} // namespace orvane
