#include "support/PseudoText.hpp"
#include "support/ShellRig.hpp"

#include <gtest/gtest.h>

#include <set>

// The tray application's logic in the pseudo-translation: everything it hands the tray, its
// alerts and its About window comes from the catalogue, apart from what is the user's own (the
// names of displays and presets) and the version line.

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

void expectMarked(const std::string& text, const std::string& where) {
    EXPECT_EQ(unmarkedParts(text), "") << where << ": " << text;
}

void expectMenuMarked(const StatusMenu& menu, const std::set<std::string>& ownNames) {
    for (const auto& item : menu) {
        if (item.separator) {
            continue;
        }
        if (!ownNames.contains(item.title) && !item.title.starts_with("Orvane  ·  ")) {
            expectMarked(item.title, "menu item");
        }
        expectMenuMarked(item.submenu, ownNames);
    }
}

TEST(PseudoTranslation, TheMenuTheAlertsAndAboutComeFromTheCatalogue) {
    if (!inPseudoLanguage("PseudoTranslation.TheMenuTheAlertsAndAboutComeFromTheCatalogue")) {
        return;
    }
    const std::set<std::string> ownNames = {"Left", "Middle", "Right", "Desk"};
    {
        ShellRig t;
        t.launch({presetNamed("Desk", {{ShellRig::right, "Right"}})});
        t.run(0s);
        ASSERT_FALSE(t.statusItem.menu.empty());
        expectMenuMarked(t.statusItem.menu, ownNames);
        expectMarked(t.statusItem.toolTip, "tool tip");

        // The keep-disconnected question, its countdown to the last second, and the menu and
        // tool tip while a display is dark.
        t.delegate->toggleDisplay(t.left);
        t.run(250ms);
        const auto asked = t.alerts.openKeepAlert();
        ASSERT_TRUE(asked);
        for (const auto& text : {asked->messageText, asked->informativeText, asked->reconnectButton,
                                 asked->keepButton}) {
            expectMarked(text, "keep-disconnected alert");
        }
        t.run(19s);
        expectMarked(t.alerts.lastKeepText(), "countdown at its last second");
        expectMenuMarked(t.statusItem.menu, ownNames);
        expectMarked(t.statusItem.toolTip, "tool tip with a display dark");
        t.run(3s);

        t.delegate->about();
        ASSERT_EQ(t.aboutPanel.shown.size(), 1u);
        expectMarked(t.aboutPanel.shown.front().credits, "About");
    }
    {
        // A switch the server refuses: the error alert.
        ShellRig t;
        t.launch();
        t.server.failAlways(FakeCall::setEnabled, 5);
        t.delegate->toggleDisplay(t.left);
        t.run(10s);
        ASSERT_FALSE(t.alerts.errors.empty());
        for (std::size_t i = 0; i < t.alerts.errors.size(); ++i) {
            expectMarked(t.alerts.errorTitles.at(i), "error alert title");
            expectMarked(t.alerts.errors.at(i), "error alert");
        }
    }
}

} // namespace
} // namespace orvane::test
