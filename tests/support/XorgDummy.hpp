#pragma once

#include "support/SavedEnvironment.hpp"

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvane::test {

// An Xorg server with the dummy driver, started through scripts/xorg-dummy.sh, with `lit`
// outputs (DUMMY0 … ) lit side by side from +0+0 in `modes` (the script's defaults where
// none are given: 1920×1080, 1280×1024, 1680×1050, 1024×768, …). DUMMY0 is primary.
// The constructor throws std::runtime_error with the server's log when it cannot start it;
// the destructor stops it (SIGTERM, wait) unless it was killed. The server's folder is made in
// $TMPDIR (default /tmp) and removed by the destructor, or at once when the server fails.
class XorgDummy {
public:
    explicit XorgDummy(int lit, const std::vector<std::string>& modes = {});
    ~XorgDummy();
    XorgDummy(const XorgDummy&) = delete;
    XorgDummy& operator=(const XorgDummy&) = delete;

    // The DISPLAY value, e.g. ":3". The constructor also sets DISPLAY in this process.
    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }

    // One of the rig's operations ("light", "edid", "panel", "mirror", "unplug", "replug");
    // throws std::runtime_error when it fails.
    void rig(const std::vector<std::string>& arguments);
    // The output of `xrandr` with these arguments on this server.
    std::string xrandr(const std::vector<std::string>& arguments = {"--query"});
    // Where `output` is lit, as "WxH+X+Y", or "" when it is dark; and whether it is primary.
    std::string geometry(const std::string& output);
    bool primary(const std::string& output);

    // Ends the server at once with SIGKILL (as a crash would), without waiting for it.
    void kill();
    // Stops it with SIGTERM and waits until its lock and socket are gone.
    void stop();

private:
    void start(int lit, const std::vector<std::string>& modes);

    SavedEnvironment environment_{"DISPLAY"};

    std::string dir_;
    std::string display_;
    pid_t pid_ = -1;
    bool running_ = false;
};

// A display number that no server has and none can take while the object lives: it holds the
// number's lock file, naming this process, which X servers respect. Connecting to `display()`
// finds no server.
class UnusedDisplay {
public:
    UnusedDisplay();
    ~UnusedDisplay();
    UnusedDisplay(const UnusedDisplay&) = delete;
    UnusedDisplay& operator=(const UnusedDisplay&) = delete;

    const std::string& display() const { return display_; }

private:
    std::string lock_;
    std::string display_;
};

} // namespace orvane::test
