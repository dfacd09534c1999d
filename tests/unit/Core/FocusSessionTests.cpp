/*
 * Checks the bookkeeping for one stretch of Focus: the current preset, the setup to go back to and
 * whether going back is wanted. entered, override, updateRestore and exited change that state, and
 * restoration() offers a setup only while a snapshot is held and the restore option is on. The
 * fixture gives each test a fresh session.
 */
#include "OrvaneCore/FocusSession.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

const DisplaySetup bothOn = {{"A", true}, {"B", true}};
const DisplaySetup onlyA = {{"A", true}, {"B", false}};

class FocusSessionTest : public ::testing::Test {
protected:
    FocusSession session;
    const Uuid work = Uuid::random();
    const Uuid home = Uuid::random();
};

TEST_F(FocusSessionTest, FreshSessionHasNothingToRestore) {
    EXPECT_EQ(session.currentPreset, std::nullopt);
    EXPECT_EQ(session.snapshot, std::nullopt);
    EXPECT_FALSE(session.suppressed);
    EXPECT_TRUE(session.restoreOnExit);
    EXPECT_EQ(session.restoration(), std::nullopt);
}

TEST_F(FocusSessionTest, KeepsTheSetupFromBeforeTheFirstPreset) {
    session.entered(work, bothOn, true);
    EXPECT_EQ(session.currentPreset, work);
    EXPECT_EQ(session.restoration(), bothOn);

    // onlyA is the setup during the first preset, so it must not replace the snapshot; otherwise
    // leaving Focus would bring back a preset's setup.
    session.entered(home, onlyA, true);
    EXPECT_EQ(session.currentPreset, home);
    EXPECT_EQ(session.snapshot, bothOn);
    EXPECT_EQ(session.restoration(), bothOn);
}

TEST_F(FocusSessionTest, OverrideDropsTheSnapshotUntilTheNextPreset) {
    session.entered(work, bothOn, true);
    session.override();
    EXPECT_TRUE(session.suppressed);
    EXPECT_EQ(session.snapshot, std::nullopt);
    EXPECT_EQ(session.currentPreset, work);
    EXPECT_EQ(session.restoration(), std::nullopt);

    // With the old snapshot dropped, the setup passed here becomes the new one.
    session.entered(home, onlyA, true);
    EXPECT_FALSE(session.suppressed);
    EXPECT_EQ(session.restoration(), onlyA);
}

TEST_F(FocusSessionTest, OverrideBeforeAnySnapshotStillSuppresses) {
    session.override();
    // Turning the option on must not undo the override.
    session.updateRestore(true);
    EXPECT_TRUE(session.suppressed);
    EXPECT_EQ(session.restoration(), std::nullopt);
}

TEST_F(FocusSessionTest, RestoreOptionGatesTheRestoration) {
    session.entered(work, bothOn, false);
    // The snapshot is taken even with the option off, so that turning it on later still has a
    // setup to offer.
    EXPECT_EQ(session.snapshot, bothOn);
    EXPECT_EQ(session.restoration(), std::nullopt);

    session.updateRestore(true);
    EXPECT_EQ(session.restoration(), bothOn);
    EXPECT_EQ(session.currentPreset, work);

    session.updateRestore(false);
    EXPECT_EQ(session.restoration(), std::nullopt);
    EXPECT_EQ(session.snapshot, bothOn);

    // A later preset's option replaces the earlier one.
    session.entered(home, onlyA, true);
    EXPECT_EQ(session.restoration(), bothOn);
}

TEST_F(FocusSessionTest, ExitReturnsToTheInitialState) {
    // The false option and the override move fields away from their defaults, which gives exited
    // something to reset.
    session.entered(work, bothOn, false);
    session.override();
    session.exited();
    EXPECT_EQ(session, FocusSession{});
    EXPECT_TRUE(session.restoreOnExit);

    // The next Focus starts a new snapshot.
    session.entered(home, onlyA, true);
    EXPECT_EQ(session.restoration(), onlyA);
}

} // namespace
} // namespace orvane
