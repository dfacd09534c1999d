#pragma once

#include "OrvaneCore/DisplayServices.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace orvane {

// The loader of the two functions the display manager binds by name, for an adapter whose
// session serves both: `configure(handle, display, enabled)` and `list(capacity, list, count)`.
// `ready` says whether the display library can be opened (and its functions found) now.
template <typename Session> class SessionLoader : public LibraryLoader {
public:
    SessionLoader(std::shared_ptr<Session> session, std::function<bool()> ready)
        : session_(std::move(session)), ready_(std::move(ready)) {}

    std::optional<LibraryHandle> open(std::string_view path) override {
        if (path != display_library::path || !ready_()) {
            return std::nullopt;
        }
        return LibraryHandle{1};
    }

    std::optional<LibrarySymbol> symbol(LibraryHandle library, std::string_view name) override {
        if (library != 1 || !ready_()) {
            return std::nullopt;
        }
        if (name == display_library::configureDisplayEnabled ||
            name == display_library::configureDisplayEnabledFallback) {
            return LibrarySymbol{ConfigureDisplayEnabledFunction(
                [session = session_](ConfigurationHandle handle, DisplayNumber display,
                                     bool enabled) {
                    return session->configure(handle, display, enabled);
                })};
        }
        if (name == display_library::getDisplayList ||
            name == display_library::getDisplayListFallback) {
            return LibrarySymbol{DisplayListFunction([session = session_](std::uint32_t capacity,
                                                                          DisplayNumber* list,
                                                                          std::uint32_t& count) {
                return session->list(capacity, list, count);
            })};
        }
        return std::nullopt;
    }

private:
    std::shared_ptr<Session> session_;
    std::function<bool()> ready_;
};

} // namespace orvane
