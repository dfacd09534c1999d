/*
 * Runs the shell on a simulated clock and checks how a recorded selection turns into display
 * switches and messages. A test records a selection, then either announces it with
 * focusSelectionChanged or leaves it to the periodic tick, which falls at 3 s, 6 s, 9 s and so on.
 * A running check, a toggle or an open alert holds the intake back, and a later tick picks up what
 * was missed. Both run and switches hand over what has gathered since their previous call, so an
 * extra call changes what the next expectation sees.
 */
#include "support/ShellRig.hpp"

#include "OrvaneCore/FocusBridge.hpp"
#include "support/Failures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Field = PresetController::Field;

std::filesystem::path selectionFile() {
    return *FocusBridge::standardFolder() / "selection.json";
}

TEST(FocusIntake, ANotificationDuringARunningCheckIsIgnoredAndTheNextTickRepeatsTheCheck) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    const auto talk = disconnecting("Talk", {t.left});
    t.launch({desk, talk});
    // Right takes 1 s to switch, so the check begun at 0 s is still running when the second
    // notification arrives at 0.5 s.
    t.server.switchAfter(t.rightID, 1s);
    t.select(desk.id);
    t.delegate->focusSelectionChanged();
    EXPECT_TRUE(t.delegate->checkingFocus());
    t.run(500ms);
    t.select(talk.id);
    t.delegate->focusSelectionChanged();
    // 0.5 s + 2.4 s stops the clock at 2.9 s, just short of the tick at 3 s, so only the first
    // selection can have been applied.
    t.run(2400ms);
    EXPECT_FALSE(t.delegate->checkingFocus());
    EXPECT_EQ(t.controller->activePreset(), desk.id);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right off"}));
    // The tick at 3 s reads the newer selection.
    t.run(5s);
    EXPECT_EQ(t.controller->activePreset(), talk.id);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right on", "Left off"}));
}

TEST(FocusIntake, ANotificationDuringAToggleIsIgnoredAndTheFirstTickAfterwardsAppliesIt) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    t.disconnect(t.left);
    t.run(0s);
    // The toggle lasts from 0 s to 2 s and so spans the notification sent at 1 s.
    t.server.switchAfter(t.leftID, 2s);
    t.delegate->toggleDisplay(t.left);
    t.run(1s);
    t.select(desk.id);
    t.delegate->focusSelectionChanged();
    EXPECT_FALSE(t.delegate->checkingFocus());
    // This run covers 1 s to 4 s: the toggle ends at 2 s, and the tick at 3 s applies the preset.
    EXPECT_EQ(t.run(3s), (std::vector<std::string>{"2s Left lit", "2s Left released", "2s idle",
                                                   "3s Right dark", "3s Right recorded", "3s busy",
                                                   "3.25s idle"}));
    EXPECT_EQ(t.controller->activePreset(), desk.id);
}

TEST(FocusIntake, WithoutASelectionFileNothingHappens) {
    ShellRig t;
    t.launch();
    // Every change is collected, because a message that was set and then cleared would not show in
    // a look at the end.
    std::vector<std::string> messages;
    const auto watch = t.controller->observe([&](Field field) {
        if (field == Field::message) {
            messages.push_back(at(t.clock));
        }
    });
    EXPECT_THAT(t.run(10s), IsEmpty());
    EXPECT_THAT(t.switches(), IsEmpty());
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_FALSE(t.controller->message());
}

TEST(FocusIntake, ACorruptSelectionFileIsReportedInTheMessageOnEveryTickAndLeftAsItIs) {
    ShellRig t;
    t.launch();
    std::filesystem::create_directories(selectionFile().parent_path());
    // The document breaks off in the middle, so it cannot be parsed at all.
    writeBytes(selectionFile(), "{\"presetID\": 12");
    // The expected text comes from reading the same file directly, which keeps the test
    // independent of the wording.
    const std::string reason = failureOf([] { (void)FocusBridge::standard(nullptr).selection(); });
    // Had the read succeeded, the list below would be compared with a placeholder instead of a
    // real reason.
    ASSERT_NE(reason, "(no failure)");
    std::vector<std::string> messages;
    const auto watch = t.controller->observe([&](Field field) {
        if (field == Field::message) {
            messages.push_back(at(t.clock) + " " + t.controller->message().value_or("(none)"));
        }
    });
    t.run(10s);
    EXPECT_THAT(messages, ElementsAre("3s " + reason, "6s " + reason, "9s " + reason));
    EXPECT_THAT(t.alerts.log, IsEmpty());
    EXPECT_EQ(readBytes(selectionFile()), "{\"presetID\": 12");
    EXPECT_FALSE(t.delegate->checkingFocus());
}

TEST(FocusIntake, TheSameSelectionOnManyTicksSwitchesOnce) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    t.select(desk.id);
    // Six ticks fall within 20 s, from 3 s to 18 s, and only the first may switch anything.
    t.run(20s);
    EXPECT_EQ(t.switches(), (std::vector<std::string>{"Right off"}));
    EXPECT_EQ(t.controller->activePreset(), desk.id);
    EXPECT_TRUE(t.controller->focusActive());
}

TEST(FocusIntake, ADeletedPresetIsReportedOnceInTheMessageWithoutAnAlert) {
    ShellRig t;
    t.launch();
    std::vector<std::string> messages;
    const auto watch = t.controller->observe([&](Field field) {
        if (field == Field::message) {
            messages.push_back(at(t.clock) + " " + t.controller->message().value_or("(none)"));
        }
    });
    // A well-formed id that belongs to no preset. The notification reports it at 0 s, and the
    // ticks at 3 s, 6 s and 9 s find the same selection and stay silent.
    t.select(Uuid::parse("DDDDDDDD-0000-4000-8000-000000000001"));
    t.delegate->focusSelectionChanged();
    t.run(10s);
    EXPECT_THAT(
        messages,
        ElementsAre("0s This preset was deleted. Choose another in Do Not Disturb Settings."));
    EXPECT_THAT(t.alerts.log, IsEmpty());
    EXPECT_FALSE(t.delegate->checkingFocus());
}

TEST(FocusIntake, ASelectionThatFailedIsReportedOnceAndTriedAgainOnlyWhenTheSelectionChanges) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    const auto talk = disconnecting("Talk", {t.left});
    t.launch({desk, talk});
    std::vector<std::string> messages;
    const auto watch = t.controller->observe([&](Field field) {
        if (field == Field::message) {
            messages.push_back(at(t.clock) + " " + t.controller->message().value_or("(none)"));
        }
    });
    // Sets changedAt by hand, so that a test can record the same preset either as the same
    // selection or as a new one.
    const auto record = [](std::optional<Uuid> preset, double changedAt) {
        FocusBridge::standard(nullptr).select({preset, true, changedAt});
    };
    // The failure is used up by one call: the retry further down succeeds without its being
    // cleared.
    t.server.failOn(FakeCall::setEnabled, 2);
    record(desk.id, 1);
    t.run(20s);
    EXPECT_THAT(t.switches(), ElementsAre("Right off -> 2"));
    EXPECT_THAT(messages, ElementsAre("3s The display server rejected the display change (2)."));
    EXPECT_THAT(t.alerts.log, IsEmpty());
    EXPECT_FALSE(t.controller->focusActive());

    // Do Not Disturb turned on again records the same preset anew: it is tried again.
    messages.clear();
    // The clock stands at 20 s, so a run of 3 s takes in the tick at 21 s. Only changedAt differs
    // from the selection that failed.
    record(desk.id, 2);
    t.run(3s);
    EXPECT_THAT(t.switches(), ElementsAre("Right off"));
    EXPECT_EQ(t.controller->activePreset(), desk.id);

    // Another preset is a change as well, and a success is not remembered as a failure.
    t.server.failOn(FakeCall::setEnabled, 2);
    record(talk.id, 2);
    t.run(3s);
    const auto tried = t.switches();
    ASSERT_FALSE(tried.empty());
    // Only the last attempt is checked, which leaves open what was switched before it.
    EXPECT_THAT(tried.back(), ::testing::EndsWith("-> 2"));
    t.run(20s);
    EXPECT_THAT(t.switches(), IsEmpty()) << "the failed selection was applied again";
    // Talk failed, so Desk is still the active preset, and this is the very selection that
    // succeeded before.
    record(desk.id, 2);
    t.run(20s);
    EXPECT_THAT(t.switches(), IsEmpty()) << "the preset the Focus already has is not applied again";
}

TEST(FocusIntake, WithNoActiveDisplayTheTickBringsBackTheRecordedOnesOnly) {
    ShellRig t;
    t.launch();
    // This goes through the application, which records Left. The flags set below bypass it, so
    // Middle and Right have no record to be brought back from.
    t.disconnect(t.left);
    // The other two went dark without the application.
    t.server.display(t.middleID).active = false;
    t.server.display(t.rightID).active = false;
    // Takes the events so far out of the way, leaving only those of the tick in the next list.
    t.run(0s);
    EXPECT_EQ(t.run(4s), (std::vector<std::string>{"3s Left lit", "3s Left released"}));
    EXPECT_FALSE(t.server.lit(t.middleID));
    EXPECT_FALSE(t.server.lit(t.rightID));
}

TEST(FocusIntake, WhileAModalAlertIsOpenThePollDoesNothing) {
    ShellRig t;
    const auto desk = disconnecting("Desk", {t.right});
    t.launch({desk});
    // With no automatic dismissal, the error stays open until dismissError is called.
    t.alerts.dismissErrorsAfter.reset();
    t.server.failOn(FakeCall::setEnabled, 2);
    t.delegate->toggleDisplay(t.left);
    t.select(desk.id);
    // Without a screen lit, the safety net would act too; it waits as well.
    t.disconnect(t.middle);
    t.server.display(t.leftID).active = false;
    t.server.display(t.rightID).active = false;
    // The ticks at 3 s and 6 s pass within this run, yet each event is from 0 s.
    EXPECT_EQ(t.run(8s),
              (std::vector<std::string>{
                  "0s error: The display server rejected the display change (2).", "0s Left dark",
                  "0s Middle dark", "0s Right dark", "0s Middle recorded"}));
    EXPECT_TRUE(t.delegate->modalAlertOpen());
    EXPECT_THAT(t.switches(), ElementsAre("Left off -> 2", "Middle off"));
    t.alerts.dismissError();
    t.run(0s);
    EXPECT_FALSE(t.delegate->modalAlertOpen());
    // The preset lights every display it does not name, Left too, which is dark but listed.
    const auto events = t.run(2s);
    EXPECT_THAT(events, ::testing::Contains("9s Left lit"));
    EXPECT_THAT(events, ::testing::Contains("9.25s Middle lit"));
    EXPECT_THAT(t.switches(), ElementsAre("Left on", "Middle on"));
}

} // namespace
} // namespace orvane::test
