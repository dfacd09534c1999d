#pragma once

#include "Orvane/Displays/DisplayManager.hpp"
#include "OrvaneCore/Clock.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The large number shown on one lit monitor by "Identify".
struct IdentifyMark {
    // The display's place in the list, from 1: the number its name carries where names repeat.
    int number = 0;
    std::string connector;
    DesktopPoint origin;
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const IdentifyMark&, const IdentifyMark&) = default;
};

// Where the marks are drawn: one window per monitor.
class IdentifyOverlays {
public:
    virtual ~IdentifyOverlays() = default;
    // Shows `marks`, replacing any shown before.
    virtual void show(const std::vector<IdentifyMark>& marks) = 0;
    virtual void hide() = 0;
};

// "Identify": shows each lit monitor's number on it for two seconds. Pressed again while the
// numbers show, it shows them afresh for another two seconds. Main thread only; `clock` and
// `overlays` must outlive it.
class DisplayIdentifier {
public:
    static constexpr Clock::Duration shownFor = std::chrono::seconds(2);

    DisplayIdentifier(Clock& clock, IdentifyOverlays& overlays)
        : clock_(clock), overlays_(overlays) {}
    ~DisplayIdentifier();
    DisplayIdentifier(const DisplayIdentifier&) = delete;
    DisplayIdentifier& operator=(const DisplayIdentifier&) = delete;

    // The marks for `displays` as DisplayManager lists them: the lit ones, numbered by place.
    static std::vector<IdentifyMark> marks(const std::vector<Display>& displays);

    void identify(const std::vector<Display>& displays);

private:
    Clock& clock_;
    IdentifyOverlays& overlays_;
    std::optional<Clock::TimerId> hideTimer_;
};

} // namespace orvane
