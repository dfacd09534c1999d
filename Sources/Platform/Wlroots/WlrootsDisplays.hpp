#pragma once

#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/DisplayServer.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "Platform/Wlroots/WlrState.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class WlrootsSession;

// A wlroots compositor (sway, phoc, labwc, river, …) as a display server, through its output
// manager (wlr::WlrConnection).
//
// Display numbers are stable hashes of the head names (connector_numbers::numbersFor). The list
// holds every head the compositor reports, on or off; a listing takes in what the compositor sent
// since the last one (one round trip).
//
// A switch is one configuration naming every head, built from a fresh state (wlr::planSwitch),
// first tested, then applied. It counts only once the compositor reports, after its next `done`,
// the state that was asked for: a compositor that answers `succeeded` and shows another state
// has failed the switch (wrongState). A configuration the compositor cancels (its outputs
// changed meanwhile) is built anew from the new state once. An off head carries no mode, place,
// scale or transform, so switching off remembers them per display UUID, with the head's name, in
// the user defaults under "wlrootsOutputStates" (before the switch, so that they survive a
// crash); switching on sends them back. Each failure is written to the error log as a sentence.
// The compositor going away never ends the process: the call fails with connectionLost and the
// next one connects again.
class WlrootsDisplays : public DisplayServer {
public:
    WlrootsDisplays(DefaultsStore& defaults, ErrorLog& log);
    // `connect` makes each new connection (a WlrConnection by default); `edid` reads a
    // connector's EDID from the kernel (kernelEdids by default).
    using Connect = std::function<std::unique_ptr<wlr::Link>()>;
    WlrootsDisplays(DefaultsStore& defaults, ErrorLog& log, wlr::EdidSource edid, Connect connect);
    ~WlrootsDisplays() override;
    WlrootsDisplays(const WlrootsDisplays&) = delete;
    WlrootsDisplays& operator=(const WlrootsDisplays&) = delete;

    // Whether a Wayland socket is there and its compositor offers the output manager (connects,
    // and keeps the connection for the first listing).
    bool available();

    // "sway (wlroots output management)", or "wlroots compositor (…)" when the program at the
    // other end of the socket cannot be told.
    std::string description() override;
    std::optional<std::string> cannotSwitch() override { return std::nullopt; }
    bool listsSwitchedOff() override { return true; }
    DisplayListing displays() override;
    std::vector<Screen> screens() override;
    ConfigurationStart beginSwitch() override;
    DisplayResult setEnabled(ConfigurationHandle handle, DisplayNumber display,
                             bool enabled) override;
    DisplayResult completeForSession(ConfigurationHandle handle) override;
    void cancelSwitch(ConfigurationHandle handle) override;

private:
    std::unique_ptr<WlrootsSession> session_;
};

} // namespace orvane
