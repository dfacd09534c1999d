#include "support/FakeDisplayServer.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvane::test {

namespace {
// The result the fake gives for a handle or display it does not know.
constexpr DisplayResult illegalArgument = 1001;
} // namespace

FakeDisplay& FakeDisplayServer::add(FakeDisplay display) {
    if (std::any_of(displays_.begin(), displays_.end(),
                    [&](const FakeDisplay& d) { return d.id == display.id; })) {
        throw std::logic_error("The fake already has display " + std::to_string(display.id) + ".");
    }
    displays_.push_back(std::move(display));
    return displays_.back();
}

FakeDisplay& FakeDisplayServer::display(DisplayNumber id) {
    settle();
    for (auto& d : displays_) {
        if (d.id == id) {
            return d;
        }
    }
    throw std::logic_error("The fake has no display " + std::to_string(id) + ".");
}

void FakeDisplayServer::remove(DisplayNumber id) {
    std::erase_if(displays_, [&](const FakeDisplay& d) { return d.id == id; });
}

void FakeDisplayServer::failOn(FakeCall call, DisplayResult result, int nth) {
    failures_[call].push_back({nth, result});
}

void FakeDisplayServer::failAlways(FakeCall call, DisplayResult result) {
    failures_[call].push_back({-1, result});
}

void FakeDisplayServer::switchAfter(DisplayNumber id, std::chrono::nanoseconds delay) {
    delays_[id] = delay;
}

void FakeDisplayServer::switchNever(DisplayNumber id) {
    delays_[id] = std::nullopt;
}

std::vector<std::string> FakeDisplayServer::takeLog() {
    std::vector<std::string> taken;
    taken.swap(log_);
    return taken;
}

std::optional<DisplayResult> FakeDisplayServer::failure(FakeCall call) {
    auto found = failures_.find(call);
    if (found == failures_.end()) {
        return std::nullopt;
    }
    std::optional<DisplayResult> result;
    auto& list = found->second;
    for (auto it = list.begin(); it != list.end();) {
        if (it->remaining < 0) {
            result = result ? result : it->result;
            ++it;
        } else if (--it->remaining == 0) {
            result = result ? result : it->result;
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    return result;
}

void FakeDisplayServer::record(std::string entry, DisplayResult result) {
    if (result != 0) {
        entry += " -> " + std::to_string(result);
    }
    log_.push_back(std::move(entry));
}

void FakeDisplayServer::settle() {
    const auto time = now();
    std::vector<Pending> still;
    for (const auto& change : pending_) {
        if (change.at <= time) {
            for (auto& d : displays_) {
                if (d.id == change.id) {
                    d.active = change.enabled;
                }
            }
        } else {
            still.push_back(change);
        }
    }
    pending_.swap(still);
}

const FakeDisplay* FakeDisplayServer::find(DisplayNumber id) {
    settle();
    for (const auto& d : displays_) {
        if (d.id == id && d.attached) {
            return &d;
        }
    }
    return nullptr;
}

DisplayResult FakeDisplayServer::list(std::string_view name, bool online, std::uint32_t capacity,
                                      DisplayNumber* list, std::uint32_t& count) {
    settle();
    const std::string entry = std::string(name) + "(" + std::to_string(capacity) + ")";
    if (const auto failed = failure(online ? FakeCall::onlineList : FakeCall::privateList)) {
        record(entry, *failed);
        return *failed;
    }
    std::vector<DisplayNumber> listed;
    for (const auto& d : displays_) {
        if (d.attached && !(online && d.hiddenFromOnlineList)) {
            listed.push_back(d.id);
        }
    }
    if (list == nullptr || capacity == 0) {
        count = static_cast<std::uint32_t>(listed.size());
    } else {
        const auto written = std::min<std::size_t>(capacity, listed.size());
        std::copy_n(listed.begin(), written, list);
        count = static_cast<std::uint32_t>(written);
    }
    record(entry, 0);
    return 0;
}

DisplayResult FakeDisplayServer::onlineDisplayList(std::uint32_t capacity, DisplayNumber* list,
                                                   std::uint32_t& count) {
    return this->list("CGGetOnlineDisplayList", true, capacity, list, count);
}

std::optional<std::string> FakeDisplayServer::uuid(DisplayNumber display) {
    const auto* d = find(display);
    if (d == nullptr || (!d->active && !d->uuidWhileDark)) {
        return std::nullopt;
    }
    return d->uuid;
}

bool FakeDisplayServer::isBuiltin(DisplayNumber display) {
    const auto* d = find(display);
    return d != nullptr && d->builtIn;
}

bool FakeDisplayServer::isActive(DisplayNumber display) {
    const auto* d = find(display);
    return d != nullptr && d->active;
}

bool FakeDisplayServer::isInMirrorSet(DisplayNumber display) {
    const auto* d = find(display);
    return d != nullptr && d->mirrored;
}

std::int64_t FakeDisplayServer::pixelsWide(DisplayNumber display) {
    const auto* d = find(display);
    return d != nullptr && d->active ? d->width : 0;
}

std::int64_t FakeDisplayServer::pixelsHigh(DisplayNumber display) {
    const auto* d = find(display);
    return d != nullptr && d->active ? d->height : 0;
}

std::vector<Screen> FakeDisplayServer::screens() {
    settle();
    std::vector<Screen> result;
    for (const auto& d : displays_) {
        if (d.attached && d.active && d.screenName) {
            result.push_back({d.id, *d.screenName});
        }
    }
    result.insert(result.end(), extraScreens_.begin(), extraScreens_.end());
    return result;
}

std::optional<DisplayPlace> FakeDisplayServer::place(DisplayNumber id) {
    const auto* found = find(id);
    if (found == nullptr || !found->connector) {
        return std::nullopt;
    }
    DisplayPlace place{*found->connector, std::nullopt};
    if (found->active) {
        place.origin = found->origin;
    }
    return place;
}

ConfigurationStart FakeDisplayServer::beginConfiguration() {
    if (const auto failed = failure(FakeCall::begin)) {
        record("begin", *failed);
        return {*failed, std::nullopt};
    }
    record("begin", 0);
    if (beginWithoutHandle_) {
        return {0, std::nullopt};
    }
    const auto handle = nextHandle_++;
    open_[handle];
    return {0, handle};
}

void FakeDisplayServer::cancelConfiguration(ConfigurationHandle handle) {
    open_.erase(handle);
    record("cancel", 0);
}

DisplayResult FakeDisplayServer::completeConfiguration(ConfigurationHandle handle,
                                                       ConfigureOption option) {
    const std::string entry = "complete(" + std::to_string(static_cast<int>(option)) + ")";
    const auto found = open_.find(handle);
    if (found == open_.end()) {
        record(entry, illegalArgument);
        return illegalArgument;
    }
    const auto changes = found->second;
    open_.erase(found);
    if (const auto failed = failure(FakeCall::complete)) {
        record(entry, *failed);
        return *failed;
    }
    settle();
    for (const auto& [id, enabled] : changes) {
        const auto delay = delays_.find(id);
        if (delay == delays_.end()) {
            pending_.push_back({id, enabled, now()});
        } else if (delay->second) {
            pending_.push_back({id, enabled, now() + *delay->second});
        }
    }
    settle();
    const DisplayResult result = failure(FakeCall::completeAfterSwitching).value_or(0);
    record(entry, result);
    return result;
}

ConfigureDisplayEnabledFunction FakeDisplayServer::configureFunction(std::string name) {
    return [this, name](ConfigurationHandle handle, DisplayNumber id, bool enabled) {
        const std::string entry =
            name + "(" + std::to_string(id) + "," + (enabled ? "on" : "off") + ")";
        if (const auto failed = failure(FakeCall::configure)) {
            record(entry, *failed);
            return *failed;
        }
        const auto found = open_.find(handle);
        if (found == open_.end() || find(id) == nullptr) {
            record(entry, illegalArgument);
            return illegalArgument;
        }
        found->second.emplace_back(id, enabled);
        record(entry, 0);
        return DisplayResult{0};
    };
}

DisplayListFunction FakeDisplayServer::privateListFunction(std::string name) {
    return [this, name](std::uint32_t capacity, DisplayNumber* list, std::uint32_t& count) {
        return this->list(name, false, capacity, list, count);
    };
}

FakeLibraryLoader::FakeLibraryLoader(FakeDisplayServer& server, bool opens,
                                     std::set<std::string> offered)
    : server_(server), opens_(opens), offered_(std::move(offered)) {}

std::set<std::string> FakeLibraryLoader::allFunctions() {
    return {std::string(display_library::configureDisplayEnabled),
            std::string(display_library::configureDisplayEnabledFallback),
            std::string(display_library::getDisplayList),
            std::string(display_library::getDisplayListFallback)};
}

std::optional<LibraryHandle> FakeLibraryLoader::open(std::string_view path) {
    std::string entry = "open(" + std::string(path) + ")";
    if (!opens_) {
        log_.push_back(entry + " -> none");
        return std::nullopt;
    }
    log_.push_back(entry);
    return LibraryHandle{7};
}

std::optional<LibrarySymbol> FakeLibraryLoader::symbol(LibraryHandle library,
                                                       std::string_view name) {
    std::string entry = "symbol(" + std::string(name) + ")";
    const std::string key(name);
    if (library != 7 || !offered_.contains(key)) {
        log_.push_back(entry + " -> none");
        return std::nullopt;
    }
    log_.push_back(entry);
    if (name == display_library::configureDisplayEnabled ||
        name == display_library::configureDisplayEnabledFallback) {
        return LibrarySymbol{server_.configureFunction(key)};
    }
    return LibrarySymbol{server_.privateListFunction(key)};
}

} // namespace orvane::test
