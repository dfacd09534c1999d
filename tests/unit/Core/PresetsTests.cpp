/*
 * Exercises the rules PresetCollection keeps in memory: how names are trimmed, counted and
 * compared, how many presets fit, and which set of attached displays selects one. Tests build
 * presets with a small helper, run an operation through failure, which turns a thrown PresetError
 * into its message, and compare that with the exact sentence expected. save must enforce the rules
 * before it changes the list, so several refusals are followed by a comparison with a copy taken
 * earlier. validate applies them to a list that was filled directly, without save.
 */
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/Presets.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

// These texts are compared with the thrown message for equality, so rewording one in the library
// fails tests here even though the rule is unchanged.
const std::string nameRule = "Give your preset a name between 1 and 40 characters.";
const std::string duplicate = "A preset already has that name. Choose another name.";
const std::string limitReached =
    "You can keep up to three presets. Edit or delete one of them to make room for a new one.";
// validate uses this one for faults of the list as a whole, too many presets or a shared identity.
// Faults of a single name keep the name messages above.
const std::string invalid = "The saved presets are invalid. Your file has been preserved.";

// Four people joined by three zero-width joiners: seven code points and 25 bytes in UTF-8, yet one
// character to the user.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";

// times counts pieces, not bytes: 40 pieces of e plus a combining accent are 120 bytes and 80 code
// points, but 40 characters.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The id keeps its default, a fresh random one, so two calls with the same name give two different
// presets. A test that wants to edit a preset must save the same object, or a copy of it, again.
DisplayPreset preset(const std::string& name, std::map<std::string, std::string> displays = {}) {
    DisplayPreset p;
    p.name = name;
    p.disconnectedDisplays = std::move(displays);
    return p;
}

// Runs `action` and returns the PresetError message it threw, or no value.
template <typename Action> std::optional<std::string> failure(Action&& action) {
    // Another exception type is not caught and fails the test, so it can't pass for a refusal.
    try {
        action();
    } catch (const PresetError& error) {
        return error.message();
    }
    return std::nullopt;
}

// Keeps list order, so comparing the result also checks where each preset stands.
std::vector<std::string> names(const PresetCollection& collection) {
    std::vector<std::string> result;
    for (const auto& p : collection.presets) {
        result.push_back(p.name);
    }
    return result;
}

TEST(PresetCollection, SaveTrimsAndCountsNamesInUserPerceivedCharacters) {
    struct Case {
        std::string name;
        std::optional<std::string> stored; // no value: refused with the name message
    };
    // Trimming comes before counting: two spaces, 40 letters and a line separator make 43
    // characters, but 40 are left and the name is accepted. Whitespace inside a name stays, as the
    // ideographic space in the Home Office case shows. The limit counts grapheme clusters, so 40
    // families pass at 1000 bytes and 41 fail.
    const std::vector<Case> cases = {
        {"  Work  ", "Work"},
        {"\tWork\r\n", "Work"},
        {"\u2028Work", "Work"},
        {"Work\u2028", "Work"},
        {"Home\u3000Office", "Home\u3000Office"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {" \t\n\u2029 ", std::nullopt},
        {"\u3000\u3000\u3000", std::nullopt},
        {"\u00A0\u00A0", std::nullopt},
        {repeated("a", 40), repeated("a", 40)},
        {"  " + repeated("a", 40) + "\u2028", repeated("a", 40)},
        {repeated("a", 41), std::nullopt},
        {repeated("e\u0301", 40), repeated("e\u0301", 40)},
        {repeated("e\u0301", 41), std::nullopt},
        {repeated(family, 40), repeated(family, 40)},
        {repeated(family, 41), std::nullopt},
        {repeated("\U0001F1EB\U0001F1F7", 40), repeated("\U0001F1EB\U0001F1F7", 40)},
        {repeated("\U0001F44D\U0001F3FD", 39) + "!", repeated("\U0001F44D\U0001F3FD", 39) + "!"},
    };
    for (const auto& c : cases) {
        // A new collection for each case keeps the duplicate rule and the limit of three from
        // deciding the outcome.
        PresetCollection collection;
        DisplayPreset p = preset(c.name, {{"A", "Left"}});
        const auto error = failure([&] { collection.save(p); });
        if (c.stored) {
            ASSERT_EQ(error, std::nullopt) << '"' << c.name << '"';
            // Must be an ASSERT, since the next lines read presets[0], which does not exist in an
            // empty list.
            ASSERT_EQ(collection.presets.size(), 1u);
            EXPECT_EQ(collection.presets[0].name, *c.stored);
            // The stored preset keeps the identity it came with; later saves find it by that.
            EXPECT_EQ(collection.presets[0].id, p.id);
            EXPECT_EQ(collection.presets[0].disconnectedDisplays, p.disconnectedDisplays);
        } else {
            // An empty optional is unequal to any string, so a save that wrongly succeeds fails
            // here too.
            EXPECT_EQ(error, nameRule) << '"' << c.name << '"';
            EXPECT_TRUE(collection.presets.empty());
        }
    }
}

TEST(PresetCollection, SaveRefusesTheSameNameForAnotherPreset) {
    struct Case {
        std::string stored;
        std::string name;
        bool same;
    };
    // Names are the same if they differ only in case, surrounding whitespace or canonical form:
    // U+00E9 equals e followed by U+0301. A full-width W is merely a compatibility variant, and a
    // diacritic or an inner space makes another name.
    const std::vector<Case> cases = {
        {"Work", "work", true},
        {"Work", "WORK", true},
        {"Work", "  wOrK\t", true},
        {"Caf\u00E9", "CAFE\u0301", true},
        {"CAFE\u0301", "caf\u00E9", true},
        {"Work", "\uFF37ork", false},
        {"Work", "W\u00F6rk", false},
        {"Home Office", "HomeOffice", false},
        {"Home Office", "Home  Office", false},
        {"Work", "Work 2", false},
    };
    for (const auto& c : cases) {
        PresetCollection collection;
        // This preset and the one saved below have different identities, so the second save adds a
        // preset and does not edit the first.
        collection.save(preset(c.stored));
        const PresetCollection before = collection;
        const auto error = failure([&] { collection.save(preset(c.name)); });
        if (c.same) {
            EXPECT_EQ(error, duplicate) << c.stored << " / " << c.name;
            EXPECT_EQ(collection, before);
        } else {
            EXPECT_EQ(error, std::nullopt) << c.stored << " / " << c.name;
            EXPECT_EQ(collection.presets.size(), 2u);
        }
    }
}

// save looks the preset up by id, not by name: a known id replaces the entry at its index, an
// unknown one is appended.
TEST(PresetCollection, SaveReplacesByIdentityInPlace) {
    PresetCollection collection;
    DisplayPreset home = preset("Home");
    DisplayPreset work = preset("Work", {{"A", "Left"}});
    DisplayPreset desk = preset("Desk");
    collection.save(home);
    collection.save(work);
    collection.save(desk);

    // Another capitalisation of its own name, with a new map: renamed where it stands.
    work.name = " WORK ";
    work.disconnectedDisplays = {{"B", "Right"}, {"C", "TV"}};
    // The trimmed name WORK matches the stored Work, but that entry has the same id, so the
    // duplicate rule must leave it out. The map is replaced and not merged, so display A is gone
    // afterwards.
    collection.save(work);
    EXPECT_EQ(names(collection), (std::vector<std::string>{"Home", "WORK", "Desk"}));
    EXPECT_EQ(collection.presets[1].id, work.id);
    EXPECT_EQ(collection.presets[1].disconnectedDisplays, work.disconnectedDisplays);

    // Taking a name another preset holds is still refused on an edit.
    work.name = "home";
    EXPECT_EQ(failure([&] { collection.save(work); }), duplicate);
    // The refused edit leaves the entry as the previous save wrote it.
    EXPECT_EQ(names(collection), (std::vector<std::string>{"Home", "WORK", "Desk"}));
}

TEST(PresetCollection, SaveHoldsAtMostThreeAndReportsTheNameFirst) {
    PresetCollection collection;
    for (const char* name : {"Home", "Work", "Desk"}) {
        collection.save(preset(name));
    }
    const PresetCollection full = collection;
    EXPECT_EQ(PresetCollection::limit, 3u);

    struct Case {
        std::string name;
        std::string expected;
    };
    // The list is full, so each of these breaks the limit, and three of them break a name rule as
    // well. The expected messages fix the order of checks: desk is reported as a duplicate, and
    // the limit is mentioned only for Travel, whose name is fine.
    const std::vector<Case> cases = {
        {"Travel", limitReached},
        {"desk", duplicate},
        {"  ", nameRule},
        {repeated("x", 41), nameRule},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { collection.save(preset(c.name)); }), c.expected) << c.name;
        EXPECT_EQ(collection, full);
    }

    // Editing one of the three still works and keeps it in place.
    DisplayPreset edited = collection.presets[2];
    edited.name = "Studio";
    edited.disconnectedDisplays = {{"A", "Left"}};
    collection.save(edited);
    EXPECT_EQ(names(collection), (std::vector<std::string>{"Home", "Work", "Studio"}));
    // Compares the whole preset, including the id that the copy carried over.
    EXPECT_EQ(collection.presets[2], edited);
}

TEST(PresetCollection, RemoveClosesTheGapAndIgnoresUnknownIdentities) {
    PresetCollection collection;
    for (const char* name : {"Home", "Work", "Desk"}) {
        collection.save(preset(name));
    }
    const PresetCollection three = collection;

    // An unknown id is no error: the call returns and the list stays equal.
    collection.remove(Uuid::random());
    EXPECT_EQ(collection, three);

    collection.remove(three.presets[1].id);
    EXPECT_EQ(names(collection), (std::vector<std::string>{"Home", "Desk"}));
    // The survivors are compared whole, so closing the gap must neither reorder nor alter them.
    EXPECT_EQ(collection.presets[0], three.presets[0]);
    EXPECT_EQ(collection.presets[1], three.presets[2]);

    // Room again for a new one, appended at the end.
    collection.save(preset("Travel"));
    EXPECT_EQ(names(collection), (std::vector<std::string>{"Home", "Desk", "Travel"}));

    PresetCollection empty;
    empty.remove(three.presets[0].id);
    EXPECT_TRUE(empty.presets.empty());
}

TEST(PresetCollection, RemoveDropsEveryPresetWithThatIdentity) {
    PresetCollection collection;
    // Filled directly, because save would take a repeated id for an edit and never store it twice.
    collection.presets = {preset("Home"), preset("Work"), preset("Desk")};
    collection.presets[2].id = collection.presets[0].id;
    // The identity is passed by reference to a listed preset, which erasing overwrites.
    collection.remove(collection.presets[0].id);
    // Reading the id again through that reference would go wrong once Work has moved into slot 0:
    // Desk would then be compared with Work's id and stay listed.
    EXPECT_EQ(names(collection), (std::vector<std::string>{"Work"}));
}

TEST(PresetCollection, ValidateChecksStoredCollectionsWithoutChangingThem) {
    struct Case {
        const char* what;
        std::vector<DisplayPreset> presets;
        std::optional<std::string> expected;
    };
    DisplayPreset twin = preset("Home");
    // The copy keeps the id, which makes the two presets share an identity under different names.
    DisplayPreset twinCopy = twin;
    twinCopy.name = "Work";
    DisplayPreset badTwin = twin;
    badTwin.name = "";
    // The expected messages fix the order of checks. Count and shared identities are examined over
    // the whole list before any name, so badTwin yields the general message despite its empty
    // name. Names then go in list order: in the last case index 1 repeats Home and is reported
    // before the empty name at index 2.
    const std::vector<Case> cases = {
        {"empty", {}, std::nullopt},
        {"three good ones", {preset("Home"), preset("Work"), preset("Desk")}, std::nullopt},
        {"surrounding spaces", {preset(" Home "), preset("\tWork")}, std::nullopt},
        {"four", {preset("A"), preset("B"), preset("C"), preset("D")}, invalid},
        {"four with a bad name", {preset(""), preset("B"), preset("C"), preset("D")}, invalid},
        {"shared identity", {twin, twinCopy}, invalid},
        {"shared identity before a bad name", {badTwin, twin}, invalid},
        {"41 characters", {preset("Home"), preset(repeated("a", 41))}, nameRule},
        {"only spaces", {preset(" \u3000 ")}, nameRule},
        {"Home and home", {preset("Home"), preset("home")}, duplicate},
        {"padded duplicate", {preset("Home"), preset("  HOME  ")}, duplicate},
        {"canonically equal", {preset("Caf\u00E9"), preset("CAFE\u0301")}, duplicate},
        {"the first failure in list order",
         {preset("Home"), preset("home"), preset("")},
         duplicate},
    };
    for (const auto& c : cases) {
        PresetCollection collection;
        collection.presets = c.presets;
        const PresetCollection before = collection;
        EXPECT_EQ(failure([&] { collection.validate(); }), c.expected) << c.what;
        // Names are judged as if trimmed but not rewritten: " Home " passes and keeps its spaces.
        EXPECT_EQ(collection, before) << c.what;
    }
}

TEST(PresetCollection, NewPresetsGetDistinctRandomIdentities) {
    const DisplayPreset a;
    const DisplayPreset b;
    EXPECT_NE(a.id, b.id);
    // In the 8-4-4-4-12 text form of a UUID, index 14 is the version digit (8 + 1 + 4 + 1), and 4
    // marks a random one.
    EXPECT_EQ(a.id.string()[14], '4');
    EXPECT_TRUE(a.name.empty());
    EXPECT_TRUE(a.disconnectedDisplays.empty());
}

TEST(PresetCollection, TwoPresetsCannotApplyThemselvesForTheSameScreens) {
    // The set is stored even when empty, which differs from leaving applyWhenAttached unset: an
    // empty set is refused below, while an unset one takes no part in the rule.
    const auto applying = [](const std::string& name, std::set<std::string> screens) {
        DisplayPreset p = preset(name);
        p.applyWhenAttached = std::move(screens);
        return p;
    };
    PresetCollection collection;
    collection.save(applying("Dock", {"A", "B", "C"}));
    // A subset of Dock's displays is no conflict; only equal sets are.
    collection.save(applying("Desk", {"A", "B"}));
    const PresetCollection before = collection;
    // The order in which displays are listed does not matter, so C, B, A clashes with Dock's A, B,
    // C.
    EXPECT_EQ(failure([&] {
                  collection.save(applying("Sofa", {"C", "B", "A"}));
              }),
              "Dock already applies automatically when these displays are attached. Tick other "
              "displays, or turn that off in one of the two presets.");
    EXPECT_EQ(failure([&] { collection.save(applying("Sofa", {})); }),
              "Tick the displays whose attaching should apply this preset, or turn off “Apply "
              "automatically when these displays are attached”.");
    EXPECT_EQ(collection, before);
    // The preset itself may keep its own set, and a set may move from one preset to another
    // once the first lets it go.
    DisplayPreset dock = collection.presets[0];
    dock.name = "Docked";
    EXPECT_EQ(failure([&] { collection.save(dock); }), std::nullopt);
    // Clearing the set has no effect on the collection until dock is saved again; only then is A,
    // B, C free for Sofa.
    dock.applyWhenAttached.reset();
    collection.save(dock);
    EXPECT_EQ(failure([&] { collection.save(applying("Sofa", {"A", "B", "C"})); }), std::nullopt);

    // The lookup returns a pointer to the matching preset, or null if none has exactly this set.
    EXPECT_EQ(collection.appliesWhenAttached({"A", "B", "C"})->name, "Sofa");
    EXPECT_EQ(collection.appliesWhenAttached({"A", "B"})->name, "Desk");
    EXPECT_EQ(collection.appliesWhenAttached({"A"}), nullptr) << "exactly the set, no subset";
    EXPECT_EQ(collection.appliesWhenAttached({"A", "B", "C", "D"}), nullptr) << "nor a superset";
    // A stored collection that breaks the rule is refused as a whole, its file kept.
    PresetCollection stored = collection;
    // Docked now has the set Desk already holds. The message names Docked, the earlier of the two
    // in the list, although it is the one changed here.
    stored.presets[0].applyWhenAttached = std::set<std::string>{"A", "B"};
    EXPECT_EQ(failure([&] { stored.validate(); }),
              "Docked already applies automatically when these displays are attached. Tick other "
              "displays, or turn that off in one of the two presets.");
}

} // namespace
} // namespace orvane
