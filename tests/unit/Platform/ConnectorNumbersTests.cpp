#include "Platform/Display/ConnectorNumbers.hpp"

#include <gtest/gtest.h>

namespace orvane::connector_numbers {
namespace {

TEST(ConnectorNumbers, ACollisionMovesOnAndNeverGivesZero) {
    const DisplayNumber first = numberFor("DP-1", {});
    EXPECT_NE(first, 0u);
    // "BR42qf" hashes to 0, which is no display number: it moves on like a collision.
    EXPECT_EQ(numberFor("BR42qf", {}), 1u);
    EXPECT_EQ(numberFor("BR42qf", {1u}), 2u);
    EXPECT_EQ(numberFor("DP-1", {first}), first + 1);
    EXPECT_EQ(numberFor("DP-1", {first, first + 1}), first + 2);
    EXPECT_NE(numberFor("DP-1", {}), numberFor("DP-2", {}));
}

TEST(ConnectorNumbers, TwoConnectorsWithOneHashAreNumberedTheSameInWhateverOrderTheyCome) {
    // These two names have the same hash: the one first in name order keeps it.
    const DisplayNumber hash = numberFor("DP-25589", {});
    ASSERT_EQ(numberFor("DP-363656", {}), hash);
    const std::vector<DisplayNumber> expected{hash, hash + 1};
    EXPECT_EQ(numbersFor({"DP-25589", "DP-363656"}), expected);
    EXPECT_EQ(numbersFor({"DP-363656", "DP-25589"}), (std::vector<DisplayNumber>{hash + 1, hash}));
    EXPECT_EQ(numbersFor({"DP-363656", "HDMI-1", "DP-25589"}),
              (std::vector<DisplayNumber>{hash + 1, numberFor("HDMI-1", {}), hash}));
    EXPECT_TRUE(numbersFor({}).empty());
}

} // namespace
} // namespace orvane::connector_numbers
