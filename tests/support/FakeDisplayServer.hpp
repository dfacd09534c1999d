#pragma once

#include "OrvaneCore/DisplayServer.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// One display of the fake server.
struct FakeDisplay {
    DisplayNumber id = 0;
    // The UUID the display reports, or none.
    std::optional<std::string> uuid{};
    // Whether the UUID is still reported while the display is switched off.
    bool uuidWhileDark = true;
    // The screen name while lit; no value means the lit display has no screen object.
    std::optional<std::string> screenName{};
    bool attached = true; // listed
    bool active = true;   // lit
    bool builtIn = false;
    bool mirrored = false;
    std::int64_t width = 1920; // size of the current mode while lit; 0 while dark
    std::int64_t height = 1080;
    // The connector; none: the server does not tell where the display is.
    std::optional<std::string> connector{};
    // The position while lit.
    DesktopPoint origin{};
};

// The calls of the fake whose result can be set.
// completeAfterSwitching: complete makes the switch and still reports the failure, as a server
// that did a step and then could not finish or undo it.
enum class FakeCall { displays, begin, setEnabled, complete, completeAfterSwitching };

// A display server in memory for tests. It records every listing and switch call, in order,
// as one line each, for tests that compare the whole sequence:
//   "displays", "begin", "set(<id>,on|off)", "cancel", "complete"
// A call that fails has " -> <result>" appended. The screens are not logged.
class FakeDisplayServer : public DisplayServer {
public:
    using Clock = std::function<std::chrono::nanoseconds()>;

    // The sentence of a fake that cannot switch.
    static constexpr const char* cannotSwitchSentence = "The fake server cannot switch.";

    FakeDisplayServer() = default;
    // A server whose delayed switches show once `now` has reached their time.
    explicit FakeDisplayServer(Clock now) : now_(std::move(now)) {}

    // Setup.
    FakeDisplay& add(FakeDisplay display);
    FakeDisplay& display(DisplayNumber id);
    void remove(DisplayNumber id);
    void addScreen(Screen screen) { extraScreens_.push_back(std::move(screen)); }
    // What the server says it can do; both by default.
    void setAbilities(bool switches, bool listsSwitchedOff) {
        switches_ = switches;
        listsSwitchedOff_ = listsSwitchedOff;
    }
    // The `nth` call (counted from 1, from now on) of `call` returns `result`.
    void failOn(FakeCall call, DisplayResult result, int nth = 1);
    // Every call of `call` from now on returns `result`.
    void failAlways(FakeCall call, DisplayResult result);
    // beginSwitch succeeds but yields no handle.
    void beginWithoutHandle(bool on = true) { beginWithoutHandle_ = on; }
    // A switch of display `id` completed from now on shows after `delay` on the clock.
    void switchAfter(DisplayNumber id, std::chrono::nanoseconds delay);
    // A switch of display `id` completed from now on never shows.
    void switchNever(DisplayNumber id);

    // The log of calls so far; takeLog also clears it.
    const std::vector<std::string>& log() const { return log_; }
    std::vector<std::string> takeLog();
    void clearLog() { log_.clear(); }
    // Adds an entry of the test's own (another port's call) so that one log shows the order.
    void note(std::string entry) { log_.push_back(std::move(entry)); }
    // Whether display `id` is attached and lit now (not logged: the test's own look).
    bool lit(DisplayNumber id);
    // Whether a switch transaction is still open.
    bool hasOpenTransaction() const { return !open_.empty(); }

    // DisplayServer.
    std::string description() override { return "Fake"; }
    std::optional<std::string> cannotSwitch() override;
    bool listsSwitchedOff() override { return listsSwitchedOff_; }
    DisplayListing displays() override;
    std::vector<Screen> screens() override;
    ConfigurationStart beginSwitch() override;
    DisplayResult setEnabled(ConfigurationHandle handle, DisplayNumber display,
                             bool enabled) override;
    DisplayResult completeForSession(ConfigurationHandle handle) override;
    void cancelSwitch(ConfigurationHandle handle) override;

private:
    struct Pending {
        DisplayNumber id;
        bool enabled;
        std::chrono::nanoseconds at;
    };
    struct Failure {
        int remaining; // calls to let through first; -1 fails every call
        DisplayResult result;
    };

    std::optional<DisplayResult> failure(FakeCall call);
    const FakeDisplay* find(DisplayNumber id);
    void settle();
    std::chrono::nanoseconds now() const { return now_ ? now_() : std::chrono::nanoseconds{0}; }
    void record(std::string entry, DisplayResult result);

    Clock now_;
    std::vector<FakeDisplay> displays_;
    std::vector<Screen> extraScreens_;
    std::map<FakeCall, std::vector<Failure>> failures_;
    bool beginWithoutHandle_ = false;
    bool switches_ = true;
    bool listsSwitchedOff_ = true;
    std::map<DisplayNumber, std::optional<std::chrono::nanoseconds>> delays_; // none: never
    std::map<ConfigurationHandle, std::vector<std::pair<DisplayNumber, bool>>> open_;
    ConfigurationHandle nextHandle_ = 1;
    std::vector<Pending> pending_;
    std::vector<std::string> log_;
};

} // namespace orvane::test
