#include "Orvane/Displays/ReconnectAll.hpp"

#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/TextRules.hpp"
#include "OrvaneCore/Translation.hpp"

#include <string>
#include <vector>

namespace orvane {

using TextRules::joined;

Task<void> reconnectAllDisplays(DisplayManager& manager, Clock& clock) {
    // A display refused while others were dark is tried again once they are back.
    const auto failures = manager.enableAll();
    if (!failures.empty()) {
        throw DisplayError(joined(failures, "\n"));
    }
    co_await sleep(clock, reconnectSettleDelay);
    std::vector<std::string> dark;
    for (const auto& display : manager.displays()) {
        if (!display.active) {
            dark.push_back(display.name);
        }
    }
    if (!dark.empty()) {
        // TRANSLATORS: between the names of displays in a list.
        const char* separator = _(", ");
        throw DisplayError(formatText(_("Some displays could not reconnect: {names}"),
                                      {{"names", joined(dark, separator)}}));
    }
    (void)manager.restoreOwned();
}

} // namespace orvane
