#pragma once

namespace orvane {

// A display server's notifications of change that arrive on a connection of their own, kept
// open for as long as the tray runs: the event loop watches the socket and, when it is
// readable, lets the connection take in what arrived.
class DisplayEventSocket {
public:
    virtual ~DisplayEventSocket() = default;

    // The socket to watch for reading; -1 once the connection broke.
    virtual int fileDescriptor() const = 0;
    // Takes in what has arrived, without waiting: how many complete batches of change it held
    // (the server's `done` or its screen-change notification), or -1 when the connection broke.
    virtual int takeEvents() = 0;
};

} // namespace orvane
