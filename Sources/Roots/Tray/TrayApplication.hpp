#pragma once

namespace orvane::tray {

// Runs the tray application: the composition of the delegate with the Qt adapters and the
// real display server, until the quit guard lets it end. Returns the process's exit code;
// a failure before the application is up is raised as orvane::Error.
int run(int argc, char** argv);

} // namespace orvane::tray
