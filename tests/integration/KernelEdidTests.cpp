#include "Platform/Gnome/MutterDisplays.hpp"
#include "Platform/Gnome/MutterState.hpp"

#include "support/EdidFixtures.hpp"
#include "support/TemporaryFiles.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;
namespace fx = test::edid;
using Blocks = std::vector<std::vector<std::uint8_t>>;

TEST(KernelEdid, TheCompositorsConnectorNamesMapToTheKernels) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"HDMI-1", {"HDMI-A-1", "HDMI-1"}},
        {"HDMI-12", {"HDMI-A-12", "HDMI-12"}},
        {"HDMI-B-1", {"HDMI-B-1"}},
        {"None-1", {"Unknown-1", "None-1"}},
        {"DP-3", {"DP-3"}},
        {"eDP-1", {"eDP-1"}},
        {"Meta-0", {"Meta-0"}},
    };
    for (const auto& [connector, names] : cases) {
        EXPECT_EQ(mutter::kernelConnectorNames(connector), names) << connector;
    }
}

// A /sys/class/drm of two cards, each with an HDMI connector of the same name, and a monitor on
// each; the compositor calls both connectors "HDMI-1". Each monitor must get its own EDID, so
// that its UUID is the one it has on X11 and on DisplayPort.
class KernelEdidTree : public ::testing::Test {
protected:
    KernelEdidTree() {
        card("card0-HDMI-A-1", fx::acmeView24);
        card("card1-HDMI-A-1", fx::acmeView24Twin);
        card("card0-HDMI-A-10", fx::zenPanel);
        card("card0-DP-1", fx::orvNoName);
        fs::create_directories(drm / "card0-eDP-1");
        test::writeBytes(drm / "card0-eDP-1" / "edid", "");
        test::writeBytes(drm / "version", "drm 1.1.0\n");
    }

    void card(const std::string& name, std::string_view edid) {
        fs::create_directories(drm / name);
        const auto bytes = fx::bytes(edid);
        test::writeBytes(
            drm / name / "edid",
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // The UUID Orvane lists for a monitor on `connector` that the compositor reports so.
    std::string uuidOf(const std::string& connector, const std::string& vendor,
                       const std::string& product, const std::string& serial,
                       const mutter::EdidSource& edid) {
        mutter::State state;
        state.monitors.push_back({connector, vendor, product, serial, {}, false, {}});
        return mutter::list(state, edid).at(0).uuid;
    }

    test::TemporaryHome home;
    fs::path drm = home.path() / "drm";
};

TEST_F(KernelEdidTree, EachCardsBlockIsFoundUnderTheKernelsNameOfTheConnector) {
    EXPECT_EQ(kernelEdids("HDMI-1", drm),
              (Blocks{fx::bytes(fx::acmeView24), fx::bytes(fx::acmeView24Twin)}));
    EXPECT_EQ(kernelEdids("HDMI-10", drm), (Blocks{fx::bytes(fx::zenPanel)}));
    EXPECT_EQ(kernelEdids("DP-1", drm), (Blocks{fx::bytes(fx::orvNoName)}));
    EXPECT_EQ(kernelEdids("eDP-1", drm), Blocks{});
    EXPECT_EQ(kernelEdids("DP-2", drm), Blocks{});
    EXPECT_EQ(kernelEdids("HDMI-1", home.path() / "none"), Blocks{});
}

TEST_F(KernelEdidTree, OnlyTheBlockThatSaysWhatTheCompositorReportsIsTaken) {
    const mutter::EdidSource tree = [&](const std::string& connector) {
        return kernelEdids(connector, drm);
    };
    const auto only = [](std::string_view edid) -> mutter::EdidSource {
        return [edid](const std::string&) { return Blocks{fx::bytes(edid)}; };
    };
    struct Case {
        const char* what;
        std::string vendor, product, serial;
        std::string_view own;
    };
    const std::vector<Case> cases = {
        {"the first card's monitor", "ACM", "Acme View 24", "AV24-000117", fx::acmeView24},
        {"the second card's monitor", "ACM", "Acme View 24", "AV24-000118", fx::acmeView24Twin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = uuidOf("HDMI-1", c.vendor, c.product, c.serial, tree);
        EXPECT_EQ(found, uuidOf("HDMI-1", c.vendor, c.product, c.serial, only(c.own)));
        // The strings alone lose the product code: another UUID, the one the fault gave.
        EXPECT_NE(found, uuidOf("HDMI-1", c.vendor, c.product, c.serial, nullptr));
    }
    // A monitor that none of the blocks describes keeps the facts the compositor reports.
    const auto other = [&](const mutter::EdidSource& edid) {
        return uuidOf("HDMI-1", "ACM", "Acme View 24", "AV24-000999", edid);
    };
    EXPECT_EQ(other(tree), other(nullptr));
    // The same maker, name and serial but another product code is another monitor.
    EXPECT_EQ(uuidOf("DP-1", "ORV", "0x0002", "0x00c0ffee", tree),
              uuidOf("DP-1", "ORV", "0x0002", "0x00c0ffee", nullptr));
}

} // namespace
} // namespace orvane
