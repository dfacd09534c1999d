#include "Platform/X11/RandrModel.hpp"

#include "support/EdidFixtures.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace orvane::randr {
namespace {

namespace fx = test::edid;

Output connected(Xid id, std::string name, std::optional<std::string_view> edid = std::nullopt) {
    Output output;
    output.id = id;
    output.name = std::move(name);
    output.connected = true;
    if (edid) {
        output.edid = fx::bytes(*edid);
    }
    return output;
}

Snapshot withOutputs(std::vector<Output> outputs) {
    Snapshot snapshot;
    snapshot.outputs = std::move(outputs);
    return snapshot;
}

std::string uuidOf(const Snapshot& snapshot, Xid id) {
    return identify(snapshot).at(id).uuid;
}

TEST(RandrIdentity, NamesOutputsByEdidElseConnector) {
    auto corrupt = fx::bytes(fx::acmeView24);
    corrupt[1] = 0;
    Output broken = connected(4, "DP-3");
    broken.edid = corrupt;
    Output dark = connected(5, "VGA-1");
    dark.connected = false;
    const auto identities = identify(
        withOutputs({connected(1, "DP-1", fx::acmeView24), connected(2, "eDP-1", fx::zenPanel),
                     connected(3, "HDMI-1", fx::orvNoName), broken, dark}));
    ASSERT_EQ(identities.size(), 4u) << "outputs without a monitor have no identity";
    EXPECT_EQ(identities.at(1).name, "Acme View 24");
    EXPECT_EQ(identities.at(2).name, "Zen Panel");
    EXPECT_EQ(identities.at(3).name, "HDMI-1");
    EXPECT_EQ(identities.at(4).name, "DP-3");
    std::set<std::string> distinct;
    for (const auto& [id, identity] : identities) {
        ASSERT_EQ(identity.uuid.size(), 36u);
        for (const char c : identity.uuid) {
            EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) ||
                        (c >= 'A' && c <= 'F'))
                << identity.uuid;
        }
        distinct.insert(identity.uuid);
    }
    EXPECT_EQ(distinct.size(), identities.size());
}

TEST(RandrIdentity, UuidIsStableAcrossRunsAndVersions) {
    // Pinned: a change here renames every monitor users have in presets and recovery records.
    // Another run reads the outputs in another order, with other outputs before this one.
    EXPECT_EQ(uuidOf(withOutputs({connected(7, "DP-1", fx::acmeView24)}), 7),
              uuidOf(withOutputs({connected(3, "HDMI-1"), connected(5, "eDP-1", fx::zenPanel),
                                  connected(7, "DP-1", fx::acmeView24)}),
                     7));
    EXPECT_EQ(uuidOf(withOutputs({connected(7, "DP-1", fx::acmeView24)}), 7),
              "528EC18C-068D-50E3-89C0-B812468E1285");
    EXPECT_EQ(uuidOf(withOutputs({connected(9, "HDMI-1")}), 9),
              "97ECA40E-61A9-5918-A782-7E80F10F7B71");
}

TEST(RandrIdentity, UuidDoesNotChangeWhenOtherMonitorsComeAndGo) {
    const std::string alone = uuidOf(withOutputs({connected(1, "DP-1", fx::acmeView24)}), 1);
    const std::string panelAlone = uuidOf(withOutputs({connected(2, "eDP-1", fx::zenPanel)}), 2);
    const std::string bareAlone = uuidOf(withOutputs({connected(3, "HDMI-1")}), 3);

    // Another unit of the same model, another model, a monitor without EDID and one of the
    // same serial-less model are plugged in next to each.
    const Snapshot crowded = withOutputs(
        {connected(1, "DP-1", fx::acmeView24), connected(2, "eDP-1", fx::zenPanel),
         connected(3, "HDMI-1"), connected(4, "DP-2", fx::acmeView24Twin),
         connected(5, "DP-3", fx::zenPanel), connected(6, "DP-4", fx::borealSerialTextOnly)});
    EXPECT_EQ(uuidOf(crowded, 1), alone);
    EXPECT_EQ(uuidOf(crowded, 2), panelAlone);
    EXPECT_EQ(uuidOf(crowded, 3), bareAlone);
    // Two units of a model without serials are told apart by their connectors.
    EXPECT_NE(uuidOf(crowded, 2), uuidOf(crowded, 5));
    EXPECT_NE(uuidOf(crowded, 1), uuidOf(crowded, 4));

    // A monitor with a serial keeps its UUID on another connector and another output XID.
    EXPECT_EQ(uuidOf(withOutputs({connected(40, "DP-7", fx::acmeView24)}), 40), alone);
    // One without a serial, or without EDID, is identified on its connector.
    EXPECT_NE(uuidOf(withOutputs({connected(2, "DP-7", fx::zenPanel)}), 2), panelAlone);
}

TEST(RandrIdentity, TheConnectorIsMixedInExactlyWhenTheEdidIdentifiesNoUnit) {
    struct Case {
        const char* what;
        std::optional<std::string_view> edid;
        bool byConnector;
    };
    const Case cases[] = {
        {"binary serial and serial text", fx::acmeView24, false},
        {"binary serial only", fx::orvNoName, false},
        {"serial text only", fx::borealSerialTextOnly, false},
        {"no serial", fx::zenPanel, true},
        {"filler serial 0x01010101", fx::orvPlaceholderSerial, true},
        {"no EDID", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string here = uuidOf(withOutputs({connected(1, "DP-1", c.edid)}), 1);
        const std::string there = uuidOf(withOutputs({connected(1, "DP-7", c.edid)}), 1);
        EXPECT_EQ(here != there, c.byConnector);
        // Whatever else is attached, even another unit of the same model on another connector.
        const Snapshot crowded =
            withOutputs({connected(1, "DP-1", c.edid), connected(2, "HDMI-1", fx::zenPanel),
                         connected(3, "DP-3", fx::orvPlaceholderSerial), connected(4, "DP-4")});
        EXPECT_EQ(uuidOf(crowded, 1), here);
    }
    // The issue of two monitors reporting the filler: each keeps its UUID when the other goes.
    const Snapshot both = withOutputs({connected(1, "DUMMY1", fx::orvPlaceholderSerial),
                                       connected(2, "DUMMY2", fx::orvPlaceholderSerial)});
    EXPECT_NE(uuidOf(both, 1), uuidOf(both, 2));
    EXPECT_EQ(uuidOf(both, 1),
              uuidOf(withOutputs({connected(1, "DUMMY1", fx::orvPlaceholderSerial)}), 1));
}

TEST(RandrIdentity, ClonedEdidsWithSerialAreToldApartByConnector) {
    const std::string alone = uuidOf(withOutputs({connected(1, "DP-1", fx::acmeView24)}), 1);
    const Snapshot cloned =
        withOutputs({connected(1, "DP-1", fx::acmeView24), connected(2, "DP-2", fx::acmeView24)});
    EXPECT_NE(uuidOf(cloned, 1), uuidOf(cloned, 2));
    // The one case where another monitor changes a UUID; it is stable while both stay.
    EXPECT_NE(uuidOf(cloned, 1), alone);
    EXPECT_EQ(uuidOf(cloned, 1), uuidOf(withOutputs({connected(2, "DP-2", fx::acmeView24),
                                                     connected(1, "DP-1", fx::acmeView24)}),
                                        1));
}

TEST(RandrIdentity, LitOutputsAreListedWhateverTheirConnectionStateSays) {
    // DP-1 connected and lit; DP-2 lit but reading disconnected (a monitor in deep sleep, or
    // not probed since it was lit); DP-3 disconnected on a CRTC without a mode; DP-4
    // disconnected and dark.
    Snapshot snapshot = withOutputs({connected(1, "DP-1"), connected(2, "DP-2", fx::acmeView24),
                                     connected(3, "DP-3"), connected(4, "DP-4")});
    for (Output& output : snapshot.outputs) {
        output.connected = output.id == 1;
        output.crtc = output.id <= 3 ? 10 + output.id : 0;
    }
    snapshot.crtcs = {Crtc{11, 0, 0, 1920, 1080, 100, rotate0, rotate0, {1}},
                      Crtc{12, 1920, 0, 1920, 1080, 100, rotate0, rotate0, {2}},
                      Crtc{13, 0, 0, 0, 0, 0, rotate0, rotate0, {3}}};
    const struct {
        Xid id;
        bool active;
        bool listed;
    } expected[] = {{1, true, true}, {2, true, true}, {3, false, false}, {4, false, false}};
    const auto identities = identify(snapshot);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(isActive(snapshot, e.id), e.active);
        EXPECT_EQ(isListed(snapshot, *snapshot.output(e.id)), e.listed);
        EXPECT_EQ(identities.count(e.id), e.listed ? 1u : 0u);
    }
    // Named as while it reads connected.
    EXPECT_EQ(identities.at(2).name, "Acme View 24");
    EXPECT_EQ(identities.at(2).uuid, "528EC18C-068D-50E3-89C0-B812468E1285");
}

TEST(RandrIdentity, DarkDisconnectedOutputsAreListedWhereOrvaneSwitchedOneOff) {
    // All four dark and reading disconnected (a monitor in deep sleep that Orvane switched
    // off, or one unplugged); Orvane switched outputs off on DP-1 and DP-2 and keeps places
    // for them; DP-4 has a CRTC without a mode.
    Snapshot snapshot =
        withOutputs({connected(1, "DP-1", fx::acmeView24), connected(2, "DP-2"),
                     connected(3, "DP-3", fx::acmeView24Twin), connected(4, "DP-4")});
    for (Output& output : snapshot.outputs) {
        output.connected = false;
    }
    snapshot.outputs[3].crtc = 14;
    snapshot.crtcs = {Crtc{14, 0, 0, 0, 0, 0, rotate0, rotate0, {4}}};
    const Snapshot unmarked = snapshot;
    snapshot.switchedOff = {"DP-1", "DP-2", "DP-9"};
    const struct {
        Xid id;
        bool listed;
        bool read; // its EDID and connector type are wanted
    } expected[] = {{1, true, true}, {2, true, true}, {3, false, false}, {4, false, true}};
    const auto identities = identify(snapshot);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const Output& output = *snapshot.output(e.id);
        EXPECT_FALSE(isActive(snapshot, e.id));
        EXPECT_EQ(isListed(snapshot, output), e.listed);
        EXPECT_EQ(mayBeListed(snapshot, output), e.read);
        EXPECT_EQ(identities.count(e.id), e.listed ? 1u : 0u);
        EXPECT_FALSE(isListed(unmarked, output));
    }
    // Named and identified as while it was lit.
    EXPECT_EQ(identities.at(1).name, "Acme View 24");
    EXPECT_EQ(identities.at(1).uuid, "528EC18C-068D-50E3-89C0-B812468E1285");
    EXPECT_EQ(identities.at(2).uuid, uuidOf(withOutputs({connected(2, "DP-2")}), 2));
}

TEST(RandrIdentity, BuiltinPanelsByConnectorOrConnectorType) {
    const struct {
        const char* name;
        const char* connectorType;
        bool builtIn;
    } cases[] = {
        {"eDP-1", "", true},
        {"eDP1", "", true},
        {"LVDS-1", "", true},
        {"lvds", "", true},
        {"DSI-1", "", true},
        {"DUMMY0", "Panel", true},
        {"DP-1", "DisplayPort", false},
        {"HDMI-1", "", false},
        {"DUMMY1", "", false},
    };
    for (const auto& c : cases) {
        Output output = connected(1, c.name);
        output.connectorType = c.connectorType;
        EXPECT_EQ(isBuiltin(output), c.builtIn) << c.name << " " << c.connectorType;
    }
}

TEST(RandrIdentity, MirroredMeansSameCrtcOrSameRectangle) {
    Snapshot snapshot;
    for (Xid id = 1; id <= 5; ++id) {
        Output output = connected(id, "DP-" + std::to_string(id));
        output.crtc = id <= 2 ? 11 : 10 + id;
        snapshot.outputs.push_back(output);
    }
    snapshot.outputs[4].crtc = 0; // DP-5 is dark
    // DP-1 and DP-2 share CRTC 11; DP-3 and DP-4 have CRTCs with the same rectangle.
    snapshot.crtcs = {Crtc{11, 0, 0, 1920, 1080, 100, rotate0, rotate0, {1, 2}},
                      Crtc{13, 1920, 0, 1280, 1024, 101, rotate0, rotate0, {3}},
                      Crtc{14, 1920, 0, 1280, 1024, 101, rotate0, rotate0, {4}},
                      Crtc{15, 0, 0, 0, 0, 0, rotate0, rotate0, {}}};
    EXPECT_TRUE(isMirrored(snapshot, 1));
    EXPECT_TRUE(isMirrored(snapshot, 2));
    EXPECT_TRUE(isMirrored(snapshot, 3));
    EXPECT_TRUE(isActive(snapshot, 3));
    EXPECT_FALSE(isActive(snapshot, 5));
    EXPECT_FALSE(isMirrored(snapshot, 5));

    snapshot.crtcs[2].x = 3200; // DP-4 moves beside DP-3
    EXPECT_FALSE(isMirrored(snapshot, 3));
    EXPECT_FALSE(isMirrored(snapshot, 4));
}

} // namespace
} // namespace orvane::randr
