/*
 * Follows keyboard shortcuts from typed text to a bound key. KeyChord reads one combination and
 * spells it for each desktop, chooseShortcutDesktop picks the way to register it, and
 * PresetShortcuts keeps the keys in a defaults store and gives the list of bindings to a registry.
 * The recording registry keeps the lists it is given, so registry.calls.back() is the state a
 * desktop would have been asked for last. Setting keys checks them first, then stores and binds
 * them; sync forgets the keys of deleted presets and binds the rest again.
 */
#include "Orvane/Shortcuts/PresetShortcuts.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/KeyChord.hpp"
#include "support/RecordingShortcutRegistry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace orvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using RecordingRegistry = test::RecordingShortcutRegistry;

DisplayPreset preset(std::string name) {
    DisplayPreset p;
    p.name = std::move(name);
    return p;
}

// Shared setup with two presets, neither of which has keys yet. The member shortcuts comes last on
// purpose: it is given the defaults, the registry's address and callbacks that write to applied
// and reconnects, so those must exist before it and be destroyed after it.
struct Shortcuts : ::testing::Test {
    // The desktop is a parameter so that a derived fixture can run the same setup for another one.
    explicit Shortcuts(ShortcutDesktop desktop = ShortcutDesktop::x11)
        : shortcuts(defaults, desktop, &registry, "/usr/bin/Orvane",
                    {[this](const Uuid& id) { applied.push_back(id); }, [this] { ++reconnects; }}) {
        collection.presets = {desk, games};
    }

    MemoryDefaultsStore defaults;
    RecordingRegistry registry;
    DisplayPreset desk = preset("Desk");
    DisplayPreset games = preset("Games");
    // PresetShortcuts is built without a collection and gets it with the calls that need it. A
    // change made here is unknown to it until the next such call.
    PresetCollection collection;
    std::vector<Uuid> applied;
    int reconnects = 0;
    PresetShortcuts shortcuts;
};

TEST(KeyChord, ReadsQtsTextAndSpellsItForEachDesktop) {
    struct Case {
        const char* text;
        const char* portable;
        const char* gnome;
        const char* portal;
        const char* sway;
        unsigned keysym;
    };
    // Portable text has modifiers in a set order and letters in upper case: "Meta+Ctrl+d" becomes
    // "Ctrl+Meta+D", while the desktops' spellings keep a lower-case d, whose keysym is its
    // character code, 0x64. In "Ctrl++" the last plus is the key, and it is written out as "plus"
    // where a bare sign would look like a separator. PgUp is Qt's name for the key that X calls
    // Prior.
    const Case cases[] = {
        {"Ctrl+Alt+1", "Ctrl+Alt+1", "<Control><Alt>1", "CTRL+ALT+1", "Ctrl+Mod1+1", 0x31},
        {"Shift+Meta+F5", "Shift+Meta+F5", "<Shift><Super>F5", "SHIFT+LOGO+F5", "Shift+Mod4+F5",
         0xffc2},
        {"Meta+Ctrl+d", "Ctrl+Meta+D", "<Control><Super>d", "CTRL+LOGO+d", "Ctrl+Mod4+d", 0x64},
        {"Ctrl++", "Ctrl++", "<Control>plus", "CTRL+plus", "Ctrl+plus", 0x2b},
        {"Alt+PgUp", "Alt+PgUp", "<Alt>Prior", "ALT+Prior", "Mod1+Prior", 0xff55},
        {"Ctrl+Space", "Ctrl+Space", "<Control>space", "CTRL+space", "Ctrl+space", 0x20},
        {"F12", "F12", "F12", "F12", "F12", 0xffc9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto chord = KeyChord::parse(c.text);
        ASSERT_TRUE(chord);
        EXPECT_EQ(chord->portableText(), c.portable);
        EXPECT_EQ(chord->gnomeAccelerator(), c.gnome);
        EXPECT_EQ(chord->portalTrigger(), c.portal);
        EXPECT_EQ(chord->swayCombination(), c.sway);
        EXPECT_EQ(chord->keysymValue(), c.keysym);
    }
}

TEST(KeyChord, RefusesWhatIsNotOneChord) {
    // In turn: nothing, a missing key, modifiers alone, a repeated modifier, an unknown modifier,
    // a sequence of two chords, and text after a plus key. "Ctrl++" is accepted above because its
    // second plus ends the text; in "Ctrl++A" an A follows.
    for (const char* text :
         {"", "Ctrl+", "Ctrl+Alt", "Ctrl+Ctrl+A", "Hyper+A", "Ctrl+A, Ctrl+B", "Ctrl++A"}) {
        EXPECT_FALSE(KeyChord::parse(text)) << text;
    }
}

TEST(ShortcutDesktopChoice, TheDesktopsOwnServiceThenAnXSessionThenThePortalThenWlroots) {
    struct Case {
        const char* name;
        // X11 is also set in most of the Wayland cases, so it cannot by itself mean an X session:
        // LXQt with the portal gets x11 without Wayland and portal with it.
        ShortcutEnvironment environment;
        ShortcutDesktop expected;
        // True where no earlier rule settles the choice, so whether the portal answers must be
        // known first. KDE with kglobalaccel gives the same result with and without the portal, so
        // there the answer is false; sway asks, because the portal would come before wlroots.
        bool asksThePortal;
    };
    // Fields: desktop, Wayland, X11, portal, GNOME's schema, wlroots, kglobalaccel.
    const Case cases[] = {
        {"KDE with kglobalaccel and the portal",
         {"KDE", true, true, true, false, false, true},
         ShortcutDesktop::kde,
         false},
        {"KDE with kglobalaccel, the portal not answering yet",
         {"KDE", true, true, false, false, false, true},
         ShortcutDesktop::kde,
         false},
        {"KDE without kglobalaccel",
         {"KDE", true, true, true, false, false, false},
         ShortcutDesktop::portal,
         true},
        {"kglobalaccel outside KDE",
         {"XFCE", false, true, false, false, false, true},
         ShortcutDesktop::x11,
         false},
        {"GNOME on Wayland with another desktop's portal backend",
         {"ubuntu:GNOME", true, true, true, true, false, false},
         ShortcutDesktop::gnome,
         false},
        {"GNOME on X11",
         {"GNOME", false, true, false, true, false, false},
         ShortcutDesktop::gnome,
         false},
        {"GNOME without its schema, on X11",
         {"GNOME", false, true, false, false, false, false},
         ShortcutDesktop::x11,
         false},
        {"another desktop on X11 with a portal",
         {"LXQt", false, true, true, false, false, false},
         ShortcutDesktop::x11,
         false},
        {"another desktop with the portal",
         {"LXQt", true, true, true, false, false, false},
         ShortcutDesktop::portal,
         true},
        {"sway", {"sway", true, true, false, false, true, false}, ShortcutDesktop::wlroots, true},
        {"another Wayland compositor",
         {"", true, true, false, false, false, false},
         ShortcutDesktop::none,
         true},
        {"Xfce", {"XFCE", false, true, false, false, false, false}, ShortcutDesktop::x11, false},
        {"no display at all",
         {"", false, false, false, false, false, false},
         ShortcutDesktop::none,
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseShortcutDesktop(c.environment), c.expected) << c.name;
        EXPECT_EQ(shortcutChoiceNeedsPortal(c.environment), c.asksThePortal) << c.name;
    }
}

TEST_F(Shortcuts, AreKeptInTheDefaultsByPresetAndBoundWithTheirCommands) {
    // Typed with the modifiers in another order than the stored form, "Alt+Meta+1".
    shortcuts.setPresetShortcut(desk.id, "Meta+Alt+1", collection);
    shortcuts.setReconnectAllShortcut("Ctrl+Alt+R", collection);

    // The library reads a list of pairs that start with a string as an object, so this is one
    // object with the preset's id as key and its shortcut as value.
    EXPECT_EQ(*defaults.value(PresetShortcuts::presetsKey),
              nlohmann::json({{desk.id.string(), "Alt+Meta+1"}}));
    EXPECT_EQ(*defaults.value(PresetShortcuts::reconnectAllKey), "Ctrl+Alt+R");
    EXPECT_EQ(shortcuts.presetShortcut(desk.id), "Alt+Meta+1");
    EXPECT_EQ(shortcuts.presetShortcut(games.id), "");
    // Setting a shortcut binds the complete list again. The second call therefore carries both
    // bindings, the presets before reconnect-all, and leaves out Games, which has no keys.
    ASSERT_EQ(registry.calls.size(), 2u);
    EXPECT_THAT(registry.calls.back(),
                ElementsAre(ShortcutBinding{desk.id.string(), "Apply preset Desk", "Alt+Meta+1",
                                            "/usr/bin/Orvane --apply-preset " + desk.id.string()},
                            ShortcutBinding{"reconnect-all", "Reconnect All Displays", "Ctrl+Alt+R",
                                            "/usr/bin/Orvane --reconnect-all"}));
}

TEST_F(Shortcuts, ClearingForgetsTheKeysAndUnbinds) {
    shortcuts.setPresetShortcut(desk.id, "Ctrl+Alt+1", collection);
    shortcuts.setPresetShortcut(desk.id, "", collection);

    EXPECT_EQ(shortcuts.presetShortcut(desk.id), "");
    // The registry still gets a call, with an empty list. That is how it learns that the earlier
    // binding is gone.
    EXPECT_THAT(registry.calls.back(), IsEmpty());
}

TEST_F(Shortcuts, OfADeletedPresetAreForgottenAtTheNextSync) {
    shortcuts.setPresetShortcut(desk.id, "Ctrl+Alt+1", collection);
    shortcuts.setPresetShortcut(games.id, "Ctrl+Alt+2", collection);
    // An unrelated entry in the same store, which tidying up the shortcuts must leave alone.
    defaults.setValue("displayNames", nlohmann::json::object({{"X", "Left"}}));

    // Changes the collection alone; the stored keys of Desk stay until sync compares them with
    // what is left.
    collection.remove(desk.id);
    shortcuts.sync(collection);

    EXPECT_EQ(*defaults.value(PresetShortcuts::presetsKey),
              nlohmann::json({{games.id.string(), "Ctrl+Alt+2"}}));
    EXPECT_EQ(*defaults.value("displayNames"), nlohmann::json::object({{"X", "Left"}}));
    ASSERT_EQ(registry.calls.back().size(), 1u);
    EXPECT_EQ(registry.calls.back()[0].id, games.id.string());
}

TEST_F(Shortcuts, RefuseKeysThatBelongToSomethingElseAndStoreNothing) {
    shortcuts.setPresetShortcut(desk.id, "Ctrl+Alt+1", collection);
    shortcuts.setReconnectAllShortcut("Ctrl+Alt+R", collection);
    // Compared again after the refusals: an unchanged count means that none of them reached the
    // registry.
    const auto bindsBefore = registry.calls.size();

    struct Case {
        std::string id;
        std::string keys;
        std::string sentence;
    };
    // Keys are compared in their portable form, so "Alt+Ctrl+1" collides with the stored
    // "Ctrl+Alt+1" and the sentence shows that form. Text that cannot be read as one chord has no
    // such form and is quoted as typed.
    const Case cases[] = {
        {games.id.string(), "Alt+Ctrl+1",
         "Ctrl+Alt+1 is already the shortcut of the preset “Desk”."},
        {games.id.string(), "Ctrl+Alt+r",
         "Ctrl+Alt+R is already the shortcut of Reconnect All Displays."},
        {"reconnect-all", "Ctrl+Alt+1", "Ctrl+Alt+1 is already the shortcut of the preset “Desk”."},
        {games.id.string(), "Ctrl+A, Ctrl+B",
         "“Ctrl+A, Ctrl+B” is not one key with its modifiers; choose a single key combination."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Asks for the sentence without trying to store. The set calls below must throw an Error
        // with the same one.
        EXPECT_EQ(shortcuts.refusal(c.id, c.keys, collection), c.sentence);
        try {
            if (c.id == "reconnect-all") {
                shortcuts.setReconnectAllShortcut(c.keys, collection);
            } else {
                // The cases that are not about reconnect-all are about Games, so its id is used
                // directly.
                shortcuts.setPresetShortcut(games.id, c.keys, collection);
            }
            ADD_FAILURE() << "stored";
        } catch (const Error& refused) {
            EXPECT_EQ(refused.message(), c.sentence);
        }
    }
    EXPECT_EQ(shortcuts.presetShortcut(games.id), "");
    EXPECT_EQ(shortcuts.reconnectAllShortcut(), "Ctrl+Alt+R");
    EXPECT_EQ(registry.calls.size(), bindsBefore);

    // A preset may keep its own keys, and keys left behind by a deleted preset are free.
    EXPECT_FALSE(shortcuts.refusal(desk.id.string(), "Ctrl+Alt+1", collection));
    collection.remove(desk.id);
    // Desk's keys are still stored, as no sync has run. They are free because refusal looks for
    // their owner in the collection it is given.
    EXPECT_FALSE(shortcuts.refusal(games.id.string(), "Ctrl+Alt+1", collection));
}

TEST_F(Shortcuts, ReportTheDesktopsRefusalsUntilTheNextSync) {
    registry.refuse[desk.id.string()] = "Another program already uses Ctrl+Alt+1.";
    // A refusal by the desktop does not throw, unlike keys that are already taken: the call
    // returns and problem() gives the reason under the preset's id.
    shortcuts.setPresetShortcut(desk.id, "Ctrl+Alt+1", collection);
    // Binds both again, so Desk is refused a second time and its problem is still there
    // afterwards.
    shortcuts.setPresetShortcut(games.id, "Ctrl+Alt+2", collection);

    EXPECT_EQ(shortcuts.problem(desk.id.string()), "Another program already uses Ctrl+Alt+1.");
    EXPECT_FALSE(shortcuts.problem(games.id.string()));

    registry.refuse.clear();
    // Binds again, this time without a refusal, and the outcome replaces the earlier problem.
    shortcuts.sync(collection);
    EXPECT_FALSE(shortcuts.problem(desk.id.string()));

    // A desktop that answers later reports its refusals afterwards.
    shortcuts.desktopReported({{games.id.string(), "The desktop did not accept them."}});
    EXPECT_EQ(shortcuts.problem(games.id.string()), "The desktop did not accept them.");
    shortcuts.sync(collection);
    EXPECT_FALSE(shortcuts.problem(games.id.string()));
}

TEST_F(Shortcuts, PressedRunTheirAction) {
    shortcuts.activated(games.id.string());
    shortcuts.activated("reconnect-all");
    // An id that is neither reconnect-all nor readable as a preset's is ignored: it throws nothing
    // and runs neither action.
    shortcuts.activated("not a preset");

    EXPECT_THAT(applied, ElementsAre(games.id));
    EXPECT_EQ(reconnects, 1);
}

// The test framework builds a fixture without arguments, so choosing another desktop takes a class
// of its own.
struct CommandDesktopShortcuts : Shortcuts {
    CommandDesktopShortcuts() : Shortcuts(ShortcutDesktop::wlroots) {}
};

TEST_F(CommandDesktopShortcuts, GiveTheLineForTheCompositorsConfiguration) {
    shortcuts.setPresetShortcut(desk.id, "Ctrl+Alt+1", collection);
    shortcuts.setReconnectAllShortcut("Ctrl+Alt+R", collection);

    // Uses sway's spelling and not the stored one: Alt becomes Mod1, and the R of the other
    // shortcut a lower-case r.
    EXPECT_EQ(shortcuts.configurationLine(desk.id.string()),
              "bindsym Ctrl+Mod1+1 exec /usr/bin/Orvane --apply-preset " + desk.id.string());
    // Games has no keys, so there is no line to offer.
    EXPECT_FALSE(shortcuts.configurationLine(games.id.string()));
    EXPECT_EQ(shortcuts.configurationLine("reconnect-all"),
              "bindsym Ctrl+Mod1+r exec /usr/bin/Orvane --reconnect-all");
    EXPECT_FALSE(shortcuts.problem("reconnect-all"));
    // The bindings go to the registry here too; the configuration line comes on top of that.
    ASSERT_EQ(registry.calls.back().size(), 2u);
    EXPECT_EQ(registry.calls.back()[1].command, "/usr/bin/Orvane --reconnect-all");
}

TEST(ShortcutCommands, QuoteAProgramPathThatAShellWouldSplit) {
    MemoryDefaultsStore defaults;
    RecordingRegistry registry;
    PresetCollection collection;
    collection.presets = {preset("Desk")};
    const Uuid id = collection.presets[0].id;
    // The path holds a space and a quote, either of which a shell would misread. The callbacks are
    // left empty because nothing is activated here.
    PresetShortcuts shortcuts(defaults, ShortcutDesktop::gnome, &registry, "/opt/Bob's apps/Orvane",
                              {});
    shortcuts.setPresetShortcut(id, "Ctrl+Alt+1", collection);

    ASSERT_EQ(registry.calls.back().size(), 1u);
    // Inside single quotes a quote cannot be escaped, so it is written by closing them, adding \'
    // and opening them again. Just the path is quoted; the option and the id follow as they are.
    EXPECT_EQ(registry.calls.back()[0].command,
              R"('/opt/Bob'\''s apps/Orvane' --apply-preset )" + id.string());
}

TEST(ShortcutsWithoutADesktopWay, SayWhyNothingIsBound) {
    MemoryDefaultsStore defaults;
    PresetCollection collection;
    collection.presets = {preset("Desk")};
    // There is no registry for this desktop, so the null pointer must not be followed when a
    // shortcut is set.
    PresetShortcuts shortcuts(defaults, ShortcutDesktop::none, nullptr, "Orvane", {});
    shortcuts.setPresetShortcut(collection.presets[0].id, "Ctrl+Alt+1", collection);

    // Setting the keys did not throw; the reason is reported here instead, under the preset's id.
    EXPECT_EQ(shortcuts.problem(collection.presets[0].id.string()),
              "This desktop offers Orvane no way to register keyboard shortcuts.");
    // Keys are set, yet there is no line either, unlike on a wlroots desktop.
    EXPECT_FALSE(shortcuts.configurationLine(collection.presets[0].id.string()));
}

} // namespace
} // namespace orvane
