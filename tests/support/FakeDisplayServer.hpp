#pragma once

#include "OrvaneCore/DisplayServices.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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
    bool attached = true; // listed by the private list (and the public one, unless hidden)
    bool hiddenFromOnlineList = false;
    bool active = true; // lit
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
enum class FakeCall { onlineList, privateList, begin, configure, complete, completeAfterSwitching };

// A display server in memory for tests. It records every list and configuration call, in
// order, as one line each, for tests that compare the whole sequence:
//   "CGGetOnlineDisplayList(<capacity>)", "<private list name>(<capacity>)", "begin",
//   "<configure name>(<id>,on|off)", "cancel", "complete(<option>)"
// A call that fails has " -> <result>" appended. Queries of single displays are not logged.
class FakeDisplayServer : public DisplayServices {
public:
    using Clock = std::function<std::chrono::nanoseconds()>;

    FakeDisplayServer() = default;
    // A server whose delayed switches show once `now` has reached their time.
    explicit FakeDisplayServer(Clock now) : now_(std::move(now)) {}

    // Setup.
    FakeDisplay& add(FakeDisplay display);
    FakeDisplay& display(DisplayNumber id);
    void remove(DisplayNumber id);
    void addScreen(Screen screen) { extraScreens_.push_back(std::move(screen)); }
    // The `nth` call (counted from 1, from now on) of `call` returns `result`.
    void failOn(FakeCall call, DisplayResult result, int nth = 1);
    // Every call of `call` from now on returns `result`.
    void failAlways(FakeCall call, DisplayResult result);
    // beginConfiguration succeeds but yields no handle.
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
    // Whether a configuration transaction is still open.
    bool hasOpenTransaction() const { return !open_.empty(); }

    // The private functions, as the fake loader hands them out under `name`.
    ConfigureDisplayEnabledFunction configureFunction(std::string name);
    DisplayListFunction privateListFunction(std::string name);

    // DisplayServices.
    DisplayResult onlineDisplayList(std::uint32_t capacity, DisplayNumber* list,
                                    std::uint32_t& count) override;
    std::optional<std::string> uuid(DisplayNumber display) override;
    bool isBuiltin(DisplayNumber display) override;
    bool isActive(DisplayNumber display) override;
    bool isInMirrorSet(DisplayNumber display) override;
    std::int64_t pixelsWide(DisplayNumber display) override;
    std::int64_t pixelsHigh(DisplayNumber display) override;
    std::vector<Screen> screens() override;
    std::optional<DisplayPlace> place(DisplayNumber display) override;
    ConfigurationStart beginConfiguration() override;
    void cancelConfiguration(ConfigurationHandle handle) override;
    DisplayResult completeConfiguration(ConfigurationHandle handle,
                                        ConfigureOption option) override;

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
    DisplayResult list(std::string_view name, bool online, std::uint32_t capacity,
                       DisplayNumber* list, std::uint32_t& count);
    const FakeDisplay* find(DisplayNumber id);
    void settle();
    std::chrono::nanoseconds now() const { return now_ ? now_() : std::chrono::nanoseconds{0}; }
    void record(std::string entry, DisplayResult result);

    Clock now_;
    std::vector<FakeDisplay> displays_;
    std::vector<Screen> extraScreens_;
    std::map<FakeCall, std::vector<Failure>> failures_;
    bool beginWithoutHandle_ = false;
    std::map<DisplayNumber, std::optional<std::chrono::nanoseconds>> delays_; // none: never
    std::map<ConfigurationHandle, std::vector<std::pair<DisplayNumber, bool>>> open_;
    ConfigurationHandle nextHandle_ = 1;
    std::vector<Pending> pending_;
    std::vector<std::string> log_;
};

// A loader that opens the display library only when told to and offers any subset of the
// four private functions, each bound to a fake server. It logs "open(<path>)" and
// "symbol(<name>)" for every request, and "-> none" for those it cannot answer.
class FakeLibraryLoader : public LibraryLoader {
public:
    explicit FakeLibraryLoader(FakeDisplayServer& server, bool opens = true,
                               std::set<std::string> offered = allFunctions());

    static std::set<std::string> allFunctions();

    std::optional<LibraryHandle> open(std::string_view path) override;
    std::optional<LibrarySymbol> symbol(LibraryHandle library, std::string_view name) override;

    const std::vector<std::string>& log() const { return log_; }

private:
    FakeDisplayServer& server_;
    bool opens_;
    std::set<std::string> offered_;
    std::vector<std::string> log_;
};

} // namespace orvane::test
