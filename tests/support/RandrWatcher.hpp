#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace orvane::test {

// Watches the outputs of one X server through RandR events, from inside the test process, so
// that a test can act within moments of a change another client makes (starting a program
// such as xrandr for every look takes longer than some of the windows tests aim at).
// The constructor throws std::runtime_error when it cannot connect or find RandR.
class RandrWatcher {
public:
    explicit RandrWatcher(const std::string& display);
    ~RandrWatcher();
    RandrWatcher(const RandrWatcher&) = delete;
    RandrWatcher& operator=(const RandrWatcher&) = delete;

    // Waits until `output` has no CRTC (it is dark) or `timeout` has passed; whether it is
    // dark. Returns as soon as the server reports the change.
    bool waitUntilDark(const std::string& output, std::chrono::milliseconds timeout);

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint8_t firstEvent_ = 0;
};

} // namespace orvane::test
