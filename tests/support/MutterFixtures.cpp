/*
 * Turns a GetCurrentState reply, saved as JSON, into the adapter's plain state, so that tests can
 * work from recorded replies without a compositor. The reply's structures are arrays, so their
 * fields are read by position, while the optional properties are looked up by key. The recorded
 * variant only finds and parses the file, then hands it to the same conversion.
 */
#include "support/MutterFixtures.hpp"

#include <fstream>
#include <stdexcept>

namespace orvane::test {
namespace {

// A{sv} entries arrive as {"type": …, "data": …}.
const nlohmann::json* property(const nlohmann::json& properties, const char* key) {
    // A missing key gives null, which callers treat as "not told". A key that is there but has no
    // "data" throws instead, as a malformed reply should.
    const auto found = properties.find(key);
    return found == properties.end() ? nullptr : &found->at("data");
}

bool flag(const nlohmann::json& properties, const char* key) {
    const auto* value = property(properties, key);
    // An absent flag reads as false, so a mode without "is-current" is simply not the current one.
    return value != nullptr && value->get<bool>();
}

} // namespace

mutter::State mutterStateFromBusctl(const nlohmann::json& reply) {
    const auto& data = reply.at("data");
    mutter::State state;
    state.serial = data.at(0).get<std::uint32_t>();
    for (const auto& entry : data.at(1)) {
        mutter::Monitor monitor;
        // The identity is the group connector, vendor, product and serial, in that order; the
        // modes follow at index 1 and the monitor's properties at index 2.
        const auto& identity = entry.at(0);
        monitor.connector = identity.at(0).get<std::string>();
        monitor.vendor = identity.at(1).get<std::string>();
        monitor.product = identity.at(2).get<std::string>();
        monitor.serial = identity.at(3).get<std::string>();
        for (const auto& m : entry.at(1)) {
            mutter::Mode mode;
            mode.id = m.at(0).get<std::string>();
            mode.width = m.at(1).get<std::int32_t>();
            mode.height = m.at(2).get<std::int32_t>();
            mode.refresh = m.at(3).get<double>();
            mode.preferredScale = m.at(4).get<double>();
            mode.supportedScales = m.at(5).get<std::vector<double>>();
            mode.current = flag(m.at(6), "is-current");
            mode.preferred = flag(m.at(6), "is-preferred");
            monitor.modes.push_back(std::move(mode));
        }
        monitor.builtin = flag(entry.at(2), "is-builtin");
        // Optional: without the property, displayName keeps its initial value.
        if (const auto* name = property(entry.at(2), "display-name")) {
            monitor.displayName = name->get<std::string>();
        }
        state.monitors.push_back(std::move(monitor));
    }
    for (const auto& entry : data.at(2)) {
        mutter::LogicalMonitor logical;
        logical.x = entry.at(0).get<std::int32_t>();
        logical.y = entry.at(1).get<std::int32_t>();
        logical.scale = entry.at(2).get<double>();
        logical.transform = entry.at(3).get<std::uint32_t>();
        logical.primary = entry.at(4).get<bool>();
        for (const auto& member : entry.at(5)) {
            // Each member is an identity group again, but its connector alone is kept. That name
            // links the logical monitor to an entry in state.monitors.
            logical.monitors.push_back(member.at(0).get<std::string>());
        }
        state.logicalMonitors.push_back(std::move(logical));
    }
    // When the reply has no layout mode, the default of mutter::State stays in force.
    if (const auto* layout = property(data.at(3), "layout-mode")) {
        state.layoutMode = layout->get<std::uint32_t>();
    }
    return state;
}

mutter::State recordedMutterState(const std::string& name) {
    const std::string path =
        std::string(ORVANE_SUPPORT_SOURCE_DIR) + "/tests/fixtures/mutter/" + name + ".json";
    std::ifstream file(path);
    // Checked before parsing, so that a misspelt fixture name is reported with its path and not as
    // a JSON syntax error.
    if (!file) {
        throw std::runtime_error("No recorded reply " + path);
    }
    return mutterStateFromBusctl(nlohmann::json::parse(file));
}

} // namespace orvane::test
