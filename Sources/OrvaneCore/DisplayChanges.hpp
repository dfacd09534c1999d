#pragma once

#include <functional>

namespace orvane {

// A watch on the display server's own notifications of change: a monitor plugged in or
// unplugged, lit or switched off, moved or given another mode, by anyone. The tray keeps one
// open for as long as it runs, so that it follows the hardware as it changes instead of when
// it next looks.
//
// One notification stands for one batch the server reports as complete (RandR's screen change,
// a compositor's `done`, GNOME's MonitorsChanged); a dock may still bring several within a
// second, which the consumer settles. Nothing is said about what changed: the consumer lists
// the displays again.
class DisplayChangeSource {
public:
    virtual ~DisplayChangeSource() = default;

    // Starts the watch. `changed` is called on the main thread's loop after each batch, never
    // from inside this call, until the source is destroyed or the watch is lost. `lost` is
    // called once, on the loop, when the connection the notifications come on closes or fails
    // or the server goes away (a compositor that ends, GNOME's display configuration leaving
    // the bus): nothing more comes until watch is called again, which starts it anew (on a new
    // connection where the source keeps one of its own). Returns false when this server offers
    // no notification the source can follow, or cannot be reached now (the periodic checks then
    // stand alone).
    virtual bool watch(std::function<void()> changed, std::function<void()> lost) = 0;
};

} // namespace orvane
