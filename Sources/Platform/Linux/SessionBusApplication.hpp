#pragma once

#include "Orvane/CommandLine/RunningApplication.hpp"

#include <optional>
#include <string>

struct sd_bus;

namespace orvane {

// The tray application reached on the session bus, under the name it owns while it runs
// (io.orvane.Orvane, object /io/orvane/Orvane, interface io.orvane.Orvane.Presets). The bus
// is opened at the first question, through sd-bus loaded only then; without a bus no
// application runs.
class SessionBusApplication final : public RunningApplication {
public:
    SessionBusApplication() = default;
    ~SessionBusApplication() override;
    SessionBusApplication(const SessionBusApplication&) = delete;
    SessionBusApplication& operator=(const SessionBusApplication&) = delete;

    bool running() override;
    void applyPreset(const std::string& id) override;
    void setDisplayEnabled(bool enabled, const std::string& uuid) override;
    void reconnectAll() override;

private:
    // Calls `member` with one string argument and waits for its answer.
    // Calls `member` with its one string argument, or with none.
    void call(const char* member, const std::optional<std::string>& argument);

    sd_bus* bus_ = nullptr;
};

} // namespace orvane
