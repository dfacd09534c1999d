#pragma once

#include "OrvaneCore/DisplayServer.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "Platform/Kwin/KwinOutputs.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace orvane::kwin {

// Whether a Wayland display is there to connect to without trying: WAYLAND_DISPLAY names a socket
// that exists (a name in $XDG_RUNTIME_DIR, or a path), or, when it is unset, the default
// "wayland-0" exists. An empty WAYLAND_DISPLAY names none.
bool waylandSocketExists();

// A Wayland client of KWin's output devices (kde_output_device_v2), its output management
// (kde_output_management_v2, up to version 3) and its output order (kde_output_order_v1), on
// libwayland-client. It only passes the compositor's events on to Outputs and sends what a
// Request holds; it decides nothing.
//
// The connection is made on first use and kept. Every failure becomes one of `failure`'s numbers
// with its sentence in `log`, and nothing ends the process: when the compositor goes away or
// restarts, libwayland's calls fail, the connection is dropped, and the next call connects again.
// No call waits longer than `timeout` for the compositor.
class KwinClient {
public:
    explicit KwinClient(ErrorLog& log,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000));
    ~KwinClient();
    KwinClient(const KwinClient&) = delete;
    KwinClient& operator=(const KwinClient&) = delete;

    // Connects when there is no connection and reads every event the compositor has sent, until
    // each device has told everything. Afterwards outputs() is as the compositor sees it now.
    DisplayResult refresh();
    // Whether the compositor offers output management; connects first when needed. A question,
    // not a call that fails: nothing goes to the log.
    bool managementOffered();
    const Outputs& outputs() const;
    // Sends `request` as one configuration, waits for the compositor's answer, reads the devices
    // back and settles the result (kwin::settle). A refusal goes to the log with the output's
    // name.
    DisplayResult apply(const Request& request);

    // For a client kept open to follow the devices: the connection's socket to watch for
    // reading (-1 when there is none), and what has arrived on it, taken in without waiting:
    // 1 when it held a device's `done` or a device's removal, 0 when not, -1 when the
    // connection broke (it is dropped; nothing connects again here).
    int fileDescriptor() const;
    int takeArrived();

private:
    struct Connection;
    DisplayResult connect(bool quiet);
    DisplayResult lost(const char* during);

    ErrorLog& log_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<Connection> connection_;
};

} // namespace orvane::kwin
