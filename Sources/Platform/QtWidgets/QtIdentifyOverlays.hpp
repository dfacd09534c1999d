#pragma once

#include "Orvane/Displays/DisplayIdentifier.hpp"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace orvane {

// The numbers of "Identify": one frameless window ("identifyMark", titled with the number) in
// the middle of each monitor, above other windows, taking no focus and no clicks (under
// Wayland a full-screen window on that monitor, clear around the number). A mark finds its monitor
// by the connector's name, which is the screen's name on X11, else by its position.
class QtIdentifyOverlays final : public IdentifyOverlays {
public:
    QtIdentifyOverlays() = default;
    ~QtIdentifyOverlays() override;
    QtIdentifyOverlays(const QtIdentifyOverlays&) = delete;
    QtIdentifyOverlays& operator=(const QtIdentifyOverlays&) = delete;

    void show(const std::vector<IdentifyMark>& marks) override;
    void hide() override;

    // The windows shown now (for tests).
    std::vector<QWidget*> windows() const;

private:
    std::vector<QPointer<QWidget>> windows_;
};

} // namespace orvane
