#pragma once

#include "Platform/Wlroots/WlrState.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace orvane::wlr {

// The Wayland socket Orvane would connect to: $WAYLAND_DISPLAY (a path, or a name in
// $XDG_RUNTIME_DIR), else, when $DISPLAY names no X server either, "wayland-0" there. Empty when
// no such socket exists, so that a session without a compositor never waits for one.
std::string waylandSocket();

// One connection to a wlroots compositor's output manager (zwlr_output_manager_v1), bound at the
// lower of the compositor's version and the one of the protocol file built in.
// libwayland-client is loaded with dlopen on the first connection, so that programs that never
// talk to Wayland never load it. Every event goes into a Model; calls wait for the compositor
// at most `timeout`. A connection that broke stays broken: make a new one.
class WlrConnection : public Link {
public:
    // `socket`: the path to connect to; waylandSocket() when empty.
    explicit WlrConnection(std::chrono::milliseconds timeout = std::chrono::seconds(5),
                           std::string socket = {});
    ~WlrConnection() override;
    WlrConnection(const WlrConnection&) = delete;
    WlrConnection& operator=(const WlrConnection&) = delete;

    // Connects and reads the outputs up to the manager's first `done`: 0, or one of `failure`
    // (noCompositor when no socket, no library, or no output manager is there).
    std::int32_t open() override;
    bool connected() const override;
    // Takes in every event the compositor sent until now (one round trip): 0 or a failure.
    std::int32_t refresh() override;
    const Model& model() const override { return model_; }

    // Sends `request` as one configuration, tested only or applied, and waits until its answer is
    // settled (Model::settled): 0 when it succeeded, else refused, cancelled, connectionLost or
    // noAnswer. After an applied one, model().state() is the state the compositor reports since.
    std::int32_t send(const Request& request, bool test) override;

    // The program at the other end of the socket ("sway"), from the kernel's account of the
    // peer; empty when it cannot be told.
    std::string compositorName() const override;

    // For a connection kept open to follow the outputs: the socket to watch for reading (-1
    // when not connected), and what has arrived on it, taken in without waiting: 0 or
    // connectionLost (also once the manager is finished).
    int fileDescriptor() const;
    std::int32_t takeArrived();
    // The manager's `done`s taken in so far, each the end of one batch of changes.
    std::uint64_t doneCount() const { return dones_; }
    // The manager's version as bound.
    std::uint32_t boundVersion() const;

private:
    struct Wayland;
    std::unique_ptr<Wayland> wayland_;
    Model model_;
    std::string socket_;
    std::uint64_t dones_ = 0;
};

} // namespace orvane::wlr
