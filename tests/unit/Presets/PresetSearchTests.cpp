/*
 * Checks a search over presets that is built from two callbacks, one listing the presets and one
 * applying a chosen id. Finding and describing go through the first callback and turn entities
 * into labelled results; choosing goes through the second. Replacing both with lambdas lets the
 * tests run with no file, controller or clock.
 */
#include "Orvane/Presets/PresetSearch.hpp"
#include "OrvaneCore/Errors.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace orvane::test {
namespace {

using Results = std::vector<PresetSearch::Result>;

// The first two names share "Desk", so one term can match both and a second term can tell them
// apart.
const PresetEntity desk{"11111111-0000-4000-8000-000000000001", "Desk"};
const PresetEntity deskGame{"22222222-0000-4000-8000-000000000002", "Desk Gaming"};
const PresetEntity street{"33333333-0000-4000-8000-000000000003", "Straße TV"};

// The id stays bare while the label gets a prefix: "Desk" is shown as "Apply preset Desk".
PresetSearch::Result result(const PresetEntity& entity) {
    return {entity.id, "Apply preset " + entity.name};
}

TEST(PresetSearch, FindsPresetsHoldingEveryTermInTheUsersOrder) {
    const PresetSearch search({[] {
                                   return std::vector<PresetEntity>{desk, deskGame, street};
                               },
                               [](std::string) -> Task<void> { co_return; }});
    struct Case {
        std::vector<std::string> terms;
        Results found;
    };
    // Terms may be parts of words, in any case and order, but all must match: "DESK" fits two
    // presets, and adding "gam" leaves only Desk Gaming. Blank terms count as nothing typed.
    const std::vector<Case> cases = {
        {{"desk"}, {result(desk), result(deskGame)}},
        {{"DESK", "gam"}, {result(deskGame)}},
        {{"gam", "desk"}, {result(deskGame)}},
        // Full case folding: "ß" is found by "ss".
        {{"strasse"}, {result(street)}},
        {{"desk", "tv"}, {}},
        {{"office"}, {}},
        // A launcher asks while the user types: nothing typed finds nothing.
        {{}, {}},
        {{" ", ""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.terms));
        EXPECT_EQ(search.find(c.terms), c.found);
    }
    // Results follow the list, not the request: street is asked for before desk but comes after
    // it, and the unknown id is dropped without an error.
    EXPECT_EQ(search.describe({street.id, "gone", desk.id}),
              (Results{result(desk), result(street)}));
}

TEST(PresetSearch, AnUnreadableFileOffersNothingAndChoosingAppliesThePreset) {
    // Captured by reference, so one search object first fails and then succeeds. This shows that
    // the list is read again on later calls and that a failure is not remembered.
    bool unreadable = true;
    std::optional<std::string> applied;
    const PresetSearch search({[&] {
                                   if (unreadable) {
                                       throw PresetError("Give your preset a name between 1 and "
                                                         "40 characters.");
                                   }
                                   return std::vector<PresetEntity>{desk};
                               },
                               [&](std::string id) -> Task<void> {
                                   applied = id;
                                   co_return;
                               }});
    EXPECT_EQ(search.find({"desk"}), Results{});
    EXPECT_EQ(search.describe({desk.id}), Results{});
    unreadable = false;
    EXPECT_EQ(search.find({"desk"}), Results{result(desk)});

    Task<void> choice = search.choose(desk.id);
    // The action has no point at which it waits, so the id is recorded by the time start returns.
    start(std::move(choice));
    EXPECT_EQ(applied, desk.id);
}

} // namespace
} // namespace orvane::test
