#pragma once

#include "Platform/Display/DisplayEventSocket.hpp"
#include "Platform/Wlroots/WlrConnection.hpp"

#include <memory>

namespace orvane::wlr {

// The output manager's changes on a connection of their own: every batch of head changes the
// compositor ends with `done` (a monitor plugged in, unplugged, lit or switched off by
// anyone). The connection sends nothing after it is open.
class WlrChangeEvents final : public DisplayEventSocket {
public:
    // Connects and reads the heads up to the first `done`; none when the compositor offers no
    // output manager.
    static std::unique_ptr<WlrChangeEvents> open();

    int fileDescriptor() const override { return connection_.fileDescriptor(); }
    int takeEvents() override;

private:
    WlrChangeEvents() = default;
    WlrConnection connection_;
    std::uint64_t seen_ = 0;
};

} // namespace orvane::wlr
