/*
 * Talks to KWin over one Wayland connection, reading its outputs and switching them on or off.
 * Connecting binds the globals the registry announces, and from then on the listeners write what
 * devices, modes, order and configurations report into one Outputs value. Listeners run only while
 * events are dispatched, so outputs() is as fresh as the last call that did so. A connection that
 * fails or times out is dropped with all it knew, and the next call that needs one connects anew.
 */
#include "Platform/Kwin/KwinClient.hpp"

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"
#include "kde-output-order-v1-client-protocol.h"

#include <poll.h>
#include <sys/stat.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>

namespace orvane::kwin {
namespace {

// The versions this client speaks: device v2 (connector names), management v3 (priorities).
constexpr std::uint32_t deviceVersion = 2;
// An upper bound: binding takes the lower of this and the offered version, so apply asks the bound
// object which requests it may send.
constexpr std::uint32_t managementVersion = 3;
constexpr std::uint32_t orderVersion = 1;

// Object IDs are unique only among the live objects of one connection and may be given out again
// afterwards. Read the ID before destroying its proxy, and drop its records along with it.
std::uint32_t idOf(void* proxy) {
    return wl_proxy_get_id(static_cast<wl_proxy*>(proxy));
}

} // namespace

// Looks where libwayland would, without connecting: with WAYLAND_DISPLAY unset, wayland-0 in
// XDG_RUNTIME_DIR; an absolute name is taken as it is. A socket found here does not prove that a
// compositor answers on it.
bool waylandSocketExists() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    std::string name = display == nullptr ? "wayland-0" : display;
    // Set but empty differs from unset: it gives false, not the default name.
    if (name.empty()) {
        return false;
    }
    if (name.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0') {
            return false;
        }
        name = std::string(runtime) + "/" + name;
    }
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// One connection: the display, the globals bound on it and what they said.
struct KwinClient::Connection {
    // Null when connecting failed; the destructor copes with that.
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    kde_output_management_v2* management = nullptr;
    kde_output_order_v1* order = nullptr;
    // Device globals by their global name, with their proxies.
    std::map<std::uint32_t, kde_output_device_v2*> devices;
    // The proxies are owned here and keyed by the same IDs that Outputs uses, so an entry must go
    // when its mode does.
    std::map<ModeId, kde_output_device_mode_v2*> modes;
    Outputs outputs;
    // The devices' `done`s and removals taken in so far: each ends one batch of changes.
    std::uint64_t changes = 0;

    // Disconnecting frees the connection the proxies depend on, so it comes last. The null checks
    // cover globals that were not offered and a connection that never opened.
    ~Connection() {
        for (const auto& [id, mode] : modes) {
            kde_output_device_mode_v2_destroy(mode);
        }
        for (const auto& [name, device] : devices) {
            kde_output_device_v2_destroy(device);
        }
        if (order != nullptr) {
            kde_output_order_v1_destroy(order);
        }
        if (management != nullptr) {
            kde_output_management_v2_destroy(management);
        }
        if (registry != nullptr) {
            wl_registry_destroy(registry);
        }
        if (display != nullptr) {
            wl_display_disconnect(display);
        }
    }

    // Reads and dispatches events until `finished` holds, the deadline passes (false, errno
    // ETIMEDOUT) or the connection fails (false).
    bool dispatchUntil(const std::function<bool()>& finished,
                       std::chrono::steady_clock::time_point deadline) {
        while (!finished()) {
            // Preparing to read fails while events are still queued. Those are dispatched first,
            // and they may already fulfil the condition, which saves a wait for data that might
            // not come.
            while (wl_display_prepare_read(display) != 0) {
                if (wl_display_dispatch_pending(display) < 0) {
                    return false;
                }
                if (finished()) {
                    return true;
                }
            }
            // EAGAIN only means the socket's buffer is full. Each exit between a successful
            // prepare and the read must cancel the read, or the next reader could block.
            if (wl_display_flush(display) < 0 && errno != EAGAIN) {
                wl_display_cancel_read(display);
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Partial milliseconds are cut off, so 0.7 ms left counts as 0 and ends the wait. A
            // negative value must not reach poll, which would then wait without limit.
            if (left.count() <= 0) {
                wl_display_cancel_read(display);
                // Set after the cancel, so that lost() finds ETIMEDOUT and reports noAnswer.
                errno = ETIMEDOUT;
                return false;
            }
            pollfd descriptor{wl_display_get_fd(display), POLLIN, 0};
            const int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
            // Nothing has been read yet. A timeout or a signal goes round again, and since the
            // deadline is absolute, the next round waits only for what is left of it.
            if (ready <= 0) {
                wl_display_cancel_read(display);
                if (ready < 0 && errno == EINTR) {
                    continue;
                }
                if (ready < 0) {
                    return false;
                }
                continue;
            }
            // Reading uses up the prepared read even when it fails, so there is no cancel here.
            if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
                return false;
            }
        }
        return true;
    }

    // Until the compositor has answered everything sent before, and every device has told
    // everything.
    bool roundtrip(std::chrono::steady_clock::time_point deadline) {
        // The first sync returns after the globals are announced, but they are bound only while
        // that answer is dispatched. What the new objects say therefore needs a second sync, under
        // the same deadline.
        for (int pass = 0; pass < 2; ++pass) {
            // The listener writes to this local, so the callback is destroyed before the pass
            // ends, also on failure.
            bool answered = false;
            wl_callback* callback = wl_display_sync(display);
            static const wl_callback_listener listener{
                [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
            wl_callback_add_listener(callback, &listener, &answered);
            const bool ok = dispatchUntil([&] { return answered; }, deadline);
            wl_callback_destroy(callback);
            if (!ok) {
                return false;
            }
            // Objects bound in the first pass send their first events in answer to the second.
            if (outputs.allComplete() && pass == 0 && devices.size() == outputs.ids().size() &&
                outputs.hasOrder() == (order != nullptr)) {
                break;
            }
        }
        return true;
    }

    // Binding above the offered version is a protocol error that ends the connection, hence the
    // lower of the two: offered 5 binds as 2, offered 1 as 1.
    void bindDevice(std::uint32_t name, std::uint32_t version) {
        auto* device = static_cast<kde_output_device_v2*>(wl_registry_bind(
            registry, name, &kde_output_device_v2_interface, std::min(version, deviceVersion)));
        // Two keys for one device: the registry's removal event gives only the global name, while
        // Outputs and requests use the proxy's ID.
        devices[name] = device;
        outputs.deviceAdded(idOf(device));
        kde_output_device_v2_add_listener(device, &deviceListener, this);
    }

    static Connection* self(void* data) { return static_cast<Connection*>(data); }
    static std::string text(const char* value) { return value == nullptr ? "" : value; }

    // libwayland keeps a pointer to each listener table, not a copy, so the tables must outlive
    // the proxies.
    static const wl_registry_listener registryListener;

    static const kde_output_device_mode_v2_listener modeListener;

    static const kde_output_device_v2_listener deviceListener;

    static const kde_output_order_v1_listener orderListener;

    static const kde_output_configuration_v2_listener configurationListener;
};

// First entry: a global appears, during connecting or later when a monitor is plugged in. Of
// management and order only the first offer is bound. Second entry: a global goes.
const wl_registry_listener KwinClient::Connection::registryListener{
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
        Connection* c = self(data);
        const std::string_view kind(interface);
        if (kind == kde_output_device_v2_interface.name) {
            c->bindDevice(name, version);
        } else if (kind == kde_output_management_v2_interface.name && c->management == nullptr) {
            c->management = static_cast<kde_output_management_v2*>(
                wl_registry_bind(registry, name, &kde_output_management_v2_interface,
                                 std::min(version, managementVersion)));
        } else if (kind == kde_output_order_v1_interface.name && c->order == nullptr) {
            c->order = static_cast<kde_output_order_v1*>(wl_registry_bind(
                registry, name, &kde_output_order_v1_interface, std::min(version, orderVersion)));
            kde_output_order_v1_add_listener(c->order, &orderListener, c);
        }
    },
    [](void* data, wl_registry*, std::uint32_t name) {
        Connection* c = self(data);
        const auto found = c->devices.find(name);
        // Removals of globals other than devices arrive here too and are ignored.
        if (found == c->devices.end()) {
            return;
        }
        const DeviceId id = idOf(found->second);
        // The device's mode list is needed to find its mode proxies, so it is walked before
        // deviceRemoved takes the record away.
        const Device* device = c->outputs.device(id);
        if (device != nullptr) {
            for (const auto& [mode, _] : device->modes) {
                if (const auto proxy = c->modes.find(mode); proxy != c->modes.end()) {
                    kde_output_device_mode_v2_destroy(proxy->second);
                    c->modes.erase(proxy);
                }
            }
        }
        c->outputs.deviceRemoved(id);
        kde_output_device_v2_destroy(found->second);
        c->devices.erase(found);
        // No `done` follows a removal, so it counts as a batch of its own.
        ++c->changes;
    }};

// Entries are called by position, here size, refresh, preferred, removed; their order must follow
// the protocol.
const kde_output_device_mode_v2_listener KwinClient::Connection::modeListener{
    [](void* data, kde_output_device_mode_v2* mode, std::int32_t width, std::int32_t height) {
        self(data)->outputs.modeSize(idOf(mode), width, height);
    },
    [](void* data, kde_output_device_mode_v2* mode, std::int32_t refresh) {
        self(data)->outputs.modeRefresh(idOf(mode), refresh);
    },
    [](void* data, kde_output_device_mode_v2* mode) {
        self(data)->outputs.modePreferred(idOf(mode));
    },
    [](void* data, kde_output_device_mode_v2* mode) {
        Connection* c = self(data);
        // The ID is taken first because the proxy is gone after the destroy below.
        const ModeId id = idOf(mode);
        c->outputs.modeRemoved(id);
        c->modes.erase(id);
        kde_output_device_mode_v2_destroy(mode);
    }};

// Entries are matched to events by position, so the empty ones must stay as place holders. The
// table ends at the name event, and raising deviceVersion needs a handler for each event the newer
// version adds.
const kde_output_device_v2_listener KwinClient::Connection::deviceListener{
    [](void* data, kde_output_device_v2* device, std::int32_t x, std::int32_t y, std::int32_t,
       std::int32_t, std::int32_t, const char* make, const char* model, std::int32_t transform) {
        self(data)->outputs.geometry(idOf(device), x, y, text(make), text(model), transform);
    },
    [](void* data, kde_output_device_v2* device, kde_output_device_mode_v2* mode) {
        // libwayland passes null for an object this client has already destroyed, and idOf cannot
        // take null.
        if (mode != nullptr) {
            self(data)->outputs.currentMode(idOf(device), idOf(mode));
        }
    },
    [](void* data, kde_output_device_v2* device, kde_output_device_mode_v2* mode) {
        Connection* c = self(data);
        // The event itself creates the mode's proxy. Its listener is added right here because
        // events for a proxy without one are dropped, and the mode's size may be next in the
        // queue.
        c->modes[idOf(mode)] = mode;
        c->outputs.mode(idOf(device), idOf(mode));
        kde_output_device_mode_v2_add_listener(mode, &modeListener, c);
    },
    [](void* data, kde_output_device_v2* device) {
        self(data)->outputs.done(idOf(device));
        ++self(data)->changes;
    },
    [](void* data, kde_output_device_v2* device, wl_fixed_t factor) {
        // The factor is fixed point with 8 fractional bits: 320 on the wire becomes 1.25.
        self(data)->outputs.scale(idOf(device), wl_fixed_to_double(factor));
    },
    [](void* data, kde_output_device_v2* device, const char* raw) {
        self(data)->outputs.edid(idOf(device), text(raw));
    },
    [](void* data, kde_output_device_v2* device, std::int32_t enabled) {
        self(data)->outputs.enabled(idOf(device), enabled != 0);
    },
    [](void* data, kde_output_device_v2* device, const char* uuid) {
        self(data)->outputs.uuid(idOf(device), text(uuid));
    },
    [](void* data, kde_output_device_v2* device, const char* serial) {
        self(data)->outputs.serialNumber(idOf(device), text(serial));
    },
    [](void* data, kde_output_device_v2* device, const char* eisaId) {
        self(data)->outputs.eisaId(idOf(device), text(eisaId));
    },
    [](void*, kde_output_device_v2*, std::uint32_t) {},
    [](void*, kde_output_device_v2*, std::uint32_t) {},
    [](void*, kde_output_device_v2*, std::uint32_t) {},
    [](void*, kde_output_device_v2*, std::uint32_t) {},
    [](void* data, kde_output_device_v2* device, const char* name) {
        self(data)->outputs.name(idOf(device), text(name));
    }};

// Names arrive one event at a time, and the second entry marks the end of the list.
const kde_output_order_v1_listener KwinClient::Connection::orderListener{
    [](void* data, kde_output_order_v1*, const char* name) {
        self(data)->outputs.orderOutput(text(name));
    },
    [](void* data, kde_output_order_v1*) { self(data)->outputs.orderDone(); }};

// Only records the outcome under the configuration's ID; apply waits for it to stop being pending.
const kde_output_configuration_v2_listener KwinClient::Connection::configurationListener{
    [](void* data, kde_output_configuration_v2* configuration) {
        self(data)->outputs.configurationApplied(idOf(configuration));
    },
    [](void* data, kde_output_configuration_v2* configuration) {
        self(data)->outputs.configurationFailed(idOf(configuration));
    }};

// Does not connect; the first call that needs the compositor does.
KwinClient::KwinClient(ErrorLog& log, std::chrono::milliseconds timeout)
    : log_(log), timeout_(timeout) {}

// Defined here, where Connection is a complete type and can be deleted.
KwinClient::~KwinClient() = default;

// Returns 0 at once on an existing connection, without reading anything new. With `quiet`,
// failures are returned but not logged.
DisplayResult KwinClient::connect(bool quiet) {
    if (connection_) {
        return 0;
    }
    auto connection = std::make_unique<Connection>();
    connection->display = wl_display_connect(nullptr);
    if (connection->display == nullptr) {
        if (!quiet) {
            log_.error(describe(failure::noCompositor, std::strerror(errno)));
        }
        return failure::noCompositor;
    }
    connection->registry = wl_display_get_registry(connection->display);
    // The listeners get the Connection's heap address, which stays the same when the pointer moves
    // into connection_ below.
    wl_registry_add_listener(connection->registry, &Connection::registryListener, connection.get());
    connection_ = std::move(connection);
    if (!connection_->roundtrip(std::chrono::steady_clock::now() + timeout_)) {
        // The quiet path answers connectionLost for a timeout too, while lost() tells the two
        // apart.
        return quiet ? (connection_.reset(), failure::connectionLost) : lost("connecting");
    }
    return 0;
}

// Logs the failure and drops the connection, after which device IDs and references from outputs()
// are void. Call it right after the failing step, since it may read errno.
DisplayResult KwinClient::lost(const char* during) {
    // The display's own error is preferred, as it stays set once the connection has failed. It is
    // 0 after a mere timeout, and errno then decides.
    const int error = connection_ ? wl_display_get_error(connection_->display) : 0;
    const int number = error != 0 ? error : errno;
    const DisplayResult result = number == ETIMEDOUT ? failure::noAnswer : failure::connectionLost;
    log_.error(describe(result, std::string(during) + ": " + std::strerror(number)));
    connection_.reset();
    return result;
}

DisplayResult KwinClient::refresh() {
    // A new connection has just read everything, so only an older one needs another roundtrip.
    const bool fresh = !connection_;
    if (const DisplayResult result = connect(false); result != 0) {
        return result;
    }
    if (!fresh && !connection_->roundtrip(std::chrono::steady_clock::now() + timeout_)) {
        return lost("reading the outputs");
    }
    return 0;
}

// A reconnect may give another descriptor, so do not keep this one across a lost connection.
int KwinClient::fileDescriptor() const {
    return connection_ ? wl_display_get_fd(connection_->display) : -1;
}

// Takes in what has arrived without waiting: 1 when at least one batch of changes ended, 0 when
// none did, -1 when there is no connection or it failed. Failures are not logged here.
int KwinClient::takeArrived() {
    if (!connection_) {
        return -1;
    }
    Connection& c = *connection_;
    // Taken before the queued events are dispatched, so batches already waiting in the queue count
    // as well.
    const std::uint64_t before = c.changes;
    while (wl_display_prepare_read(c.display) != 0) {
        if (wl_display_dispatch_pending(c.display) < 0) {
            connection_.reset();
            return -1;
        }
    }
    pollfd descriptor{wl_display_get_fd(c.display), POLLIN, 0};
    // A zero timeout makes this a mere look. A closed connection also counts as ready, and the
    // read then reports the failure.
    if (::poll(&descriptor, 1, 0) > 0) {
        if (wl_display_read_events(c.display) < 0) {
            connection_.reset();
            return -1;
        }
    } else {
        wl_display_cancel_read(c.display);
    }
    // The flush matters because handlers send requests: a device plugged in is bound during the
    // dispatch, and it describes itself only once that request has gone out.
    if (wl_display_dispatch_pending(c.display) < 0 ||
        (wl_display_flush(c.display) < 0 && errno != EAGAIN)) {
        connection_.reset();
        return -1;
    }
    // From 4 to 6 gives 1, however many batches that was. A mode event whose `done` is still to
    // come gives 0.
    return c.changes > before ? 1 : 0;
}

// Connects if need be and keeps the connection for later calls. No compositor and no management
// global both give false.
bool KwinClient::managementOffered() {
    return connect(true) == 0 && connection_->management != nullptr;
}

// The reference points into the connection, or to an empty value when there is none. Do not hold
// it across a call that may drop the connection.
const Outputs& KwinClient::outputs() const {
    static const Outputs none;
    return connection_ ? connection_->outputs : none;
}

// Sends one configuration, waits for its answer and reads the devices back before judging the
// result. The request's IDs mean something only on the connection whose outputs it was made from.
DisplayResult KwinClient::apply(const Request& request) {
    if (const DisplayResult result = connect(false); result != 0) {
        return result;
    }
    Connection& c = *connection_;
    if (c.management == nullptr) {
        log_.error(describe(failure::noManagement));
        return failure::noManagement;
    }
    kde_output_device_v2* target = nullptr;
    // Devices are stored by global name but requested by object ID, so the map is turned round
    // once for all lookups below.
    std::map<DeviceId, kde_output_device_v2*> byId;
    for (const auto& [name, device] : c.devices) {
        byId[idOf(device)] = device;
    }
    if (const auto found = byId.find(request.device); found != byId.end()) {
        target = found->second;
    }
    const Device* device = c.outputs.device(request.device);
    if (target == nullptr || device == nullptr) {
        log_.error(describe(failure::unknownOutput));
        return failure::unknownOutput;
    }
    // Copied because events dispatched below may remove the device, and `device` with it.
    const std::string outputName = device->name;

    kde_output_configuration_v2* configuration =
        kde_output_management_v2_create_configuration(c.management);
    kde_output_configuration_v2_add_listener(configuration, &Connection::configurationListener, &c);
    // Kept as a value, since settle needs it after the proxy is destroyed.
    const ConfigurationId id = idOf(configuration);
    kde_output_configuration_v2_enable(configuration, target, request.enable ? 1 : 0);
    const std::uint32_t version = kde_output_management_v2_get_version(c.management);
    for (const auto& [deviceId, priority] : request.priorities) {
        const auto found = byId.find(deviceId);
        // A device that is gone is skipped here and among the positions; only a missing target
        // fails the request.
        if (found == byId.end()) {
            continue;
        }
        // An older management object knows just one primary output. Priorities 1 and 2 for two
        // devices then shrink to a single request for the first, and the 2 is not sent.
        if (version >= KDE_OUTPUT_CONFIGURATION_V2_SET_PRIORITY_SINCE_VERSION) {
            kde_output_configuration_v2_set_priority(configuration, found->second, priority);
        } else if (version >= KDE_OUTPUT_CONFIGURATION_V2_SET_PRIMARY_OUTPUT_SINCE_VERSION &&
                   priority == 1) {
            kde_output_configuration_v2_set_primary_output(configuration, found->second);
        }
    }
    for (const Position& position : request.positions) {
        if (const auto found = byId.find(position.device); found != byId.end()) {
            kde_output_configuration_v2_position(configuration, found->second, position.x,
                                                 position.y);
        }
    }
    // The compositor acts on the collected changes together from here. The requests leave the
    // client's buffer with the flush in dispatchUntil.
    kde_output_configuration_v2_apply(configuration);
    // One deadline covers both the answer and the reading back: an answer after 3 of 5 seconds
    // leaves 2 for the rest.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    const bool answered =
        c.dispatchUntil([&] { return c.outputs.outcome(id) != Outcome::pending; }, deadline);
    // Must come before lost(), which disconnects the display this proxy belongs to.
    kde_output_configuration_v2_destroy(configuration);
    if (!answered) {
        return lost("waiting for the output configuration's answer");
    }
    // Read back what the compositor says of the devices now.
    if (!c.roundtrip(deadline)) {
        return lost("reading the outputs back");
    }
    // A refused configuration gets here too, as only an unanswered one returned early; the outcome
    // and the devices as read back both go into the result.
    const DisplayResult result = settle(c.outputs, id, request);
    if (result != 0) {
        log_.error(describe(result, (request.enable ? "enabling " : "disabling ") + outputName));
    }
    return result;
}

} // namespace orvane::kwin
