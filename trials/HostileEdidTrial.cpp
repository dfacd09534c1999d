#include "Trial.hpp"

#include "support/EdidFixtures.hpp"
#include "support/ListedDisplays.hpp"
#include "support/TrayRig.hpp"
#include "support/tray/TrayClient.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>

// Monitors that describe themselves badly: names with control characters or bytes that are not
// UTF-8, an empty name, a 4 KiB EDID, a block cut short. The listing, the cycle test and the
// tray menu must show each as plain text and switch it off and on.

namespace orvane::trials {
namespace {

using namespace std::chrono_literals;

// acmeView24 with `name` (up to 13 bytes) in its name descriptor and the checksum made right.
std::string withName(const std::string& name) {
    auto bytes = test::edid::bytes(test::edid::acmeView24);
    const std::size_t descriptor = 0x5A; // the 0xFC descriptor of acmeView24
    for (std::size_t i = 0; i < 13; ++i) {
        bytes[descriptor + 5 + i] =
            i < name.size() ? static_cast<std::uint8_t>(name[i]) : (i == name.size() ? 0x0A : 0x20);
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i) {
        sum += bytes[i];
    }
    bytes[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    std::string hex;
    for (const auto byte : bytes) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Whether `text` is valid UTF-8 without control characters other than tab and newline.
bool plainText(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n') {
            return false;
        }
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(HostileEdids, EveryMonitorIsListedAsPlainTextAndCyclesOffAndOn) {
    test::TrayRig rig;
    test::TrayClient client(rig);
    client.startWatcher();
    const std::string base = std::string(test::edid::acmeView24);
    std::string large = base;
    large[252] = '1'; // extension count 31 (and a wrong checksum): 4 KiB in all
    large[253] = 'f';
    while (large.size() < 2 * 4096) {
        large += "fc00" + std::string(2 * 126, 'f');
    }
    const std::vector<std::pair<std::string, std::string>> monitors = {
        {"control characters", withName("A\x01\x07\x1b[2J\tB\r")},
        {"invalid UTF-8", withName("\xff\xfe\xc3\x28\xe2\x82")},
        {"empty name", withName("")},
        {"4 KiB EDID", large},
        {"cut short", base.substr(0, 40)},
    };
    int cases = 0, crashes = 0, notPlain = 0, cycleFailures = 0, menusWithout = 0;
    for (const auto& [name, hex] : monitors) {
        SCOPED_TRACE(name);
        ++cases;
        rig.xorg.rig({"edid", "DUMMY1", hex});
        const auto listed = test::run({program("Orvane"), "--list"}, rig.environment());
        if (listed.signal != 0) {
            ++crashes;
            ADD_FAILURE() << "--list ended by signal " << listed.signal;
        }
        if (listed.exitCode != 0 || !plainText(listed.out)) {
            ++notPlain;
            ADD_FAILURE() << "--list: " << listed.exitCode << " \"" << listed.out << "\"";
        }
        // The display on DUMMY1 goes by its monitor's name: the one that is not DUMMY0 or DUMMY2.
        std::string uuid;
        for (const auto& display :
             test::listDisplays(program("Orvane"), rig.environment()).displays) {
            if (display.name != "DUMMY0" && display.name != "DUMMY2") {
                uuid = display.uuid;
            }
        }
        const auto cycled = test::run({program("Orvane"), "--test-cycle", uuid}, rig.environment());
        if (cycled.signal != 0) {
            ++crashes;
            ADD_FAILURE() << "--test-cycle ended by signal " << cycled.signal;
        }
        if (cycled.exitCode != 0 || !rig.lit("DUMMY1")) {
            ++cycleFailures;
            ADD_FAILURE() << "--test-cycle: " << cycled.exitCode << " " << cycled.err;
        }
        rig.startOrvane();
        const QString item = client.trayItemOf(rig.orvane->pid(), 15s);
        const test::MenuNode menu = client.openMenu(item);
        bool shown = false;
        for (const auto& row : menu.children) {
            const std::string label = row.label().toStdString();
            if (!plainText(label)) {
                ++notPlain;
                ADD_FAILURE() << "menu label \"" << label << "\"";
            }
            shown = shown || row.child(QStringLiteral("Disconnect")) != nullptr;
        }
        if (item.isEmpty() || !shown) {
            ++menusWithout;
            ADD_FAILURE() << "the menu has no display rows";
        }
        rig.orvane->signal(SIGTERM);
        const auto ended = rig.orvane->wait();
        rig.orvane.reset();
        if (ended.signal != 0) {
            ++crashes;
            ADD_FAILURE() << "the tray application ended by signal " << ended.signal << ": "
                          << ended.err;
        }
    }
    figures("hostile-edids", std::to_string(cases) + " monitors: " + std::to_string(crashes) +
                                 " crashes, " + std::to_string(notPlain) +
                                 " texts not plain UTF-8, " + std::to_string(cycleFailures) +
                                 " failed cycles, " + std::to_string(menusWithout) +
                                 " menus without displays");
}

} // namespace
} // namespace orvane::trials
