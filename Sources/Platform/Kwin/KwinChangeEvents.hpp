#pragma once

#include "Platform/Display/DisplayEventSocket.hpp"
#include "Platform/Kwin/KwinClient.hpp"

#include <memory>

namespace orvane::kwin {

// KWin's output devices on a connection of their own: a device added (its `done` after its
// first account), changed (`done` again) or removed (its global goes).
class KwinChangeEvents final : public DisplayEventSocket {
public:
    // Connects and reads the devices; none when KWin's output devices are not there.
    static std::unique_ptr<KwinChangeEvents> open(ErrorLog& log);

    int fileDescriptor() const override { return client_.fileDescriptor(); }
    int takeEvents() override { return client_.takeArrived(); }

private:
    explicit KwinChangeEvents(ErrorLog& log) : client_(log) {}
    KwinClient client_;
};

} // namespace orvane::kwin
