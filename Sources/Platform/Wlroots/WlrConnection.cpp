/*
 * Speaks the wlroots output management protocol with a compositor and keeps the model in step with
 * what it reports. The C callbacks in Wayland number each head and mode proxy and pass their
 * events to `deliver`, which applies them to the model and counts the `done`s. open() must come
 * first: until it has connected, refresh(), takeArrived() and send() return connectionLost.
 * Callbacks run on the calling thread, inside those calls, so the model stands still between them.
 * Waits go through dispatchUntil() and end at a deadline; takeArrived() does not wait.
 */
#include "Platform/Wlroots/WlrConnection.hpp"

#include "Platform/Linux/WaylandClientLibrary.hpp"

#include "Platform/Wlroots/wlr-output-management-client.h"

#include <wayland-client-core.h>
#include <wayland-util.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <utility>

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace orvane::wlr {
namespace {

using Functions = WaylandClientFunctions;

// The library's functions; none when it cannot be loaded.
const Functions* functions() {
    return waylandClient();
}

constexpr const char* managerName = "zwlr_output_manager_v1";

} // namespace

std::string waylandSocket() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    // A Wayland session names its socket; the default one is only tried where no X server is
    // named either, so that an X11 session never meets a compositor left running elsewhere.
    if ((display == nullptr || *display == '\0') && x11 != nullptr && *x11 != '\0') {
        return {};
    }
    // An absolute WAYLAND_DISPLAY is used as it stands; any other name is looked up in
    // XDG_RUNTIME_DIR: "wayland-1" with "/run/user/1000" gives "/run/user/1000/wayland-1". An
    // empty variable counts as an unset one.
    std::string name = display != nullptr && *display != '\0' ? display : "wayland-0";
    if (name.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0') {
            return {};
        }
        name = std::string(runtime) + "/" + name;
    }
    struct stat info {};
    // A path that is missing or is no socket gives the empty string, which open() reports as
    // noCompositor without trying to connect.
    return ::stat(name.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) ? name : std::string();
}

// The connection's proxies, each with the number the Model knows it by. Proxies the compositor
// creates (heads, modes) get a listener whose data is their Object.
struct WlrConnection::Wayland {
    // The address of an Object is its proxy's listener data, so it must not move while the proxy
    // lives. std::map keeps its elements in place when others come or go.
    struct Object {
        Wayland* owner = nullptr;
        std::uint32_t id = 0;
        wl_proxy* proxy = nullptr;
    };

    const Functions* f = nullptr;
    wl_display* display = nullptr;
    wl_proxy* registry = nullptr;
    wl_proxy* manager = nullptr;
    std::uint32_t managerGlobal = 0;
    std::uint32_t managerVersion = 0;
    std::uint32_t boundVersion = 0;
    std::map<std::uint32_t, Object> heads;
    std::map<std::uint32_t, Object> modes;
    // One counter for heads and modes together, raised before use: ids start at 1 and a head and a
    // mode do not share one. An id is not given again after its object is gone.
    std::uint32_t lastId = 0;
    // Set by lost() and not cleared: from then on connected() is false, and send() destroys its
    // configuration without a request.
    bool broken = false;
    std::chrono::milliseconds timeout;
    std::function<void(const Event&)> deliver;

    ~Wayland() {
        // Without a display there are no proxies, and `f` may be null too, as when open() found no
        // library or no socket.
        if (display == nullptr) {
            return;
        }
        for (auto& [_, mode] : modes) {
            f->destroy(mode.proxy);
        }
        for (auto& [_, head] : heads) {
            f->destroy(head.proxy);
        }
        if (manager != nullptr) {
            f->destroy(manager);
        }
        if (registry != nullptr) {
            f->destroy(registry);
        }
        // Last, because the proxies destroyed above belong to this display.
        f->disconnect(display);
    }

    // Sends with the version of the proxy itself, which a newly created object takes over. With a
    // null `interface` the request creates nothing and the result is null, so only creating
    // requests can be checked by it.
    wl_proxy* request(wl_proxy* proxy, std::uint32_t opcode, const wl_interface* interface,
                      wl_argument* arguments, std::uint32_t flags = 0) {
        return f->marshalArrayFlags(proxy, opcode, interface, f->getVersion(proxy), flags,
                                    arguments);
    }

    static Object* objectOf(void* data) { return static_cast<Object*>(data); }

    void emit(Event event) { deliver(event); }

    // Reads and dispatches events until `done()` holds: 0, or connectionLost or noAnswer.
    std::int32_t dispatchUntil(const std::function<bool()>& done) {
        // One deadline for the whole wait: a compositor that keeps sending unrelated events does
        // not prolong it.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const int fd = f->getFd(display);
        while (true) {
            // Events queued by an earlier read come first: they may already fulfil `done()`, and
            // polling the socket would not show them.
            if (f->dispatchPending(display) < 0) {
                return lost();
            }
            if (done()) {
                return 0;
            }
            // prepareRead() refuses while events are queued, so they are dispatched until it
            // succeeds. From then on a read is announced, and each way out must end it with
            // readEvents() or cancelRead().
            while (f->prepareRead(display) != 0) {
                if (f->dispatchPending(display) < 0) {
                    return lost();
                }
                if (done()) {
                    return 0;
                }
            }
            // Requests only wait in the client's buffer until here; without the flush the poll
            // below could wait for an answer to a question never sent. EAGAIN means the socket is
            // full for now, and the loop tries again after the next read.
            if (f->flush(display) < 0 && errno != EAGAIN) {
                f->cancelRead(display);
                return lost();
            }
            // Rounded down to whole milliseconds: with 0.4 ms left the count is 0 and the wait
            // ends as noAnswer.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                f->cancelRead(display);
                return failure::noAnswer;
            }
            pollfd ready{fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (polled <= 0) {
                f->cancelRead(display);
                // A signal only interrupted the poll: go round again with what is left until the
                // same deadline.
                if (polled < 0 && errno == EINTR) {
                    continue;
                }
                if (polled == 0) {
                    return failure::noAnswer;
                }
                return lost();
            }
            // This reads the socket and queues the events; their callbacks run in the dispatch at
            // the top of the loop, before `done()` is asked again.
            if (f->readEvents(display) < 0) {
                return lost();
            }
        }
    }

    std::int32_t lost() {
        broken = true;
        return failure::connectionLost;
    }

    // One round trip: every event sent before it has been dispatched when it returns 0.
    std::int32_t roundTrip() {
        bool reached = false;
        wl_argument arguments[1]{};
        // The place of the new object's id, which the library fills in itself. The same goes for
        // the other `n` arguments set to 0.
        arguments[0].n = 0;
        wl_proxy* callback = request(reinterpret_cast<wl_proxy*>(display), WL_DISPLAY_SYNC,
                                     f->callbackInterface, arguments);
        if (callback == nullptr) {
            return lost();
        }
        static const struct {
            void (*done)(void*, wl_proxy*, std::uint32_t);
        } listener{[](void* data, wl_proxy*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
        f->addListener(callback,
                       reinterpret_cast<void (**)(void)>(
                           const_cast<void*>(static_cast<const void*>(&listener))),
                       &reached);
        const std::int32_t result = dispatchUntil([&] { return reached; });
        // Also after a timeout: the listener writes to `reached` on this stack frame, so the
        // callback must not outlive it.
        f->destroy(callback);
        return result;
    }

    // Listeners, in the order of the protocol file's events.
    static void onGlobal(void* data, wl_proxy*, std::uint32_t name, const char* interface,
                         std::uint32_t version) {
        auto* self = static_cast<Wayland*>(data);
        // Other globals are passed over. If a compositor announced the manager twice, the later
        // one would be kept.
        if (std::string_view(interface) == managerName) {
            self->managerGlobal = name;
            self->managerVersion = version;
        }
    }
    static void onGlobalRemove(void*, wl_proxy*, std::uint32_t) {}

    static void onHead(void* data, zwlr_output_manager_v1*, zwlr_output_head_v1* head) {
        auto* self = static_cast<Wayland*>(data);
        const std::uint32_t id = ++self->lastId;
        // The entry is made in the map before the listener is added, so that the listener gets the
        // address the Object keeps for life.
        Object& object = self->heads[id];
        object = {self, id, reinterpret_cast<wl_proxy*>(head)};
        self->f->addListener(object.proxy, headListener(), &object);
        self->emit({.kind = Event::Kind::head, .object = id});
    }
    static void onDone(void* data, zwlr_output_manager_v1*, std::uint32_t serial) {
        static_cast<Wayland*>(data)->emit({.kind = Event::Kind::done, .a = serial});
    }
    static void onFinished(void* data, zwlr_output_manager_v1*) {
        static_cast<Wayland*>(data)->emit({.kind = Event::Kind::finished});
    }

    static void headText(void* data, Event::Kind kind, const char* text) {
        Object* head = objectOf(data);
        head->owner->emit({.kind = kind, .object = head->id, .text = text != nullptr ? text : ""});
    }
    // Serves modes as well as heads: `object` is then the mode's id, since both kinds of proxy
    // carry an Object as their data.
    static void headValue(void* data, Event::Kind kind, std::int64_t a, std::int64_t b = 0) {
        Object* head = objectOf(data);
        head->owner->emit({.kind = kind, .object = head->id, .a = a, .b = b});
    }
    static void onName(void* data, zwlr_output_head_v1*, const char* text) {
        headText(data, Event::Kind::name, text);
    }
    static void onDescription(void* data, zwlr_output_head_v1*, const char* text) {
        headText(data, Event::Kind::description, text);
    }
    static void onPhysicalSize(void*, zwlr_output_head_v1*, std::int32_t, std::int32_t) {}
    static void onMode(void* data, zwlr_output_head_v1*, zwlr_output_mode_v1* mode) {
        Object* head = objectOf(data);
        Wayland* self = head->owner;
        const std::uint32_t id = ++self->lastId;
        Object& object = self->modes[id];
        object = {self, id, reinterpret_cast<wl_proxy*>(mode)};
        self->f->addListener(object.proxy, modeListener(), &object);
        // Here `object` is the head and `other` its new mode; the mode's size and refresh follow
        // as events of the mode itself.
        self->emit({.kind = Event::Kind::mode, .object = head->id, .other = id});
    }
    static void onEnabled(void* data, zwlr_output_head_v1*, std::int32_t enabled) {
        headValue(data, Event::Kind::enabled, enabled);
    }
    static void onCurrentMode(void* data, zwlr_output_head_v1*, zwlr_output_mode_v1* mode) {
        Object* head = objectOf(data);
        // The event names the mode by its proxy; the Object attached in onMode gives the id back.
        // A null mode is passed over, and the model keeps what it had.
        auto* object =
            mode == nullptr
                ? nullptr
                : objectOf(head->owner->f->getUserData(reinterpret_cast<wl_proxy*>(mode)));
        if (object != nullptr) {
            head->owner->emit(
                {.kind = Event::Kind::currentMode, .object = head->id, .other = object->id});
        }
    }
    static void onPosition(void* data, zwlr_output_head_v1*, std::int32_t x, std::int32_t y) {
        headValue(data, Event::Kind::position, x, y);
    }
    static void onTransform(void* data, zwlr_output_head_v1*, std::int32_t transform) {
        headValue(data, Event::Kind::transform, transform);
    }
    static void onScale(void* data, zwlr_output_head_v1*, wl_fixed_t scale) {
        // The scale travels as a fixed-point number with 8 fractional bits: 384 on the wire is 384
        // / 256 = 1.5.
        Object* head = objectOf(data);
        head->owner->emit(
            {.kind = Event::Kind::scale, .object = head->id, .scale = wl_fixed_to_double(scale)});
    }
    static void onHeadFinished(void* data, zwlr_output_head_v1*) {
        Object* head = objectOf(data);
        Wayland* self = head->owner;
        // Copied, because erase() frees the Object that `head` points to. The model hears of the
        // end first, while the entry still exists.
        const std::uint32_t id = head->id;
        self->emit({.kind = Event::Kind::headFinished, .object = id});
        // The compositor destroyed the head; the proxy goes with it (the Object too).
        self->f->destroy(head->proxy);
        self->heads.erase(id);
    }
    static void onMake(void* data, zwlr_output_head_v1*, const char* text) {
        headText(data, Event::Kind::make, text);
    }
    static void onModel(void* data, zwlr_output_head_v1*, const char* text) {
        headText(data, Event::Kind::model, text);
    }
    static void onSerialNumber(void* data, zwlr_output_head_v1*, const char* text) {
        headText(data, Event::Kind::serialNumber, text);
    }

    static void onModeSize(void* data, zwlr_output_mode_v1*, std::int32_t width,
                           std::int32_t height) {
        headValue(data, Event::Kind::modeSize, width, height);
    }
    static void onModeRefresh(void* data, zwlr_output_mode_v1*, std::int32_t refresh) {
        headValue(data, Event::Kind::modeRefresh, refresh);
    }
    static void onModePreferred(void* data, zwlr_output_mode_v1*) {
        headValue(data, Event::Kind::modePreferred, 0);
    }
    static void onModeFinished(void* data, zwlr_output_mode_v1*) {
        Object* mode = objectOf(data);
        Wayland* self = mode->owner;
        const std::uint32_t id = mode->id;
        self->emit({.kind = Event::Kind::modeFinished, .object = id});
        self->f->destroy(mode->proxy);
        self->modes.erase(id);
    }

    static void (**headListener())(void) {
        // The library calls these by position, the event's number being the index, so their order
        // must be that of the protocol. It keeps the pointer, not a copy, hence the static.
        static const zwlr_output_head_v1_listener listener{
            onName,        onDescription, onPhysicalSize, onMode,  onEnabled,
            onCurrentMode, onPosition,    onTransform,    onScale, onHeadFinished,
            onMake,        onModel,       onSerialNumber};
        return reinterpret_cast<void (**)(void)>(
            const_cast<zwlr_output_head_v1_listener*>(&listener));
    }
    static void (**modeListener())(void) {
        static const zwlr_output_mode_v1_listener listener{onModeSize, onModeRefresh,
                                                           onModePreferred, onModeFinished};
        return reinterpret_cast<void (**)(void)>(
            const_cast<zwlr_output_mode_v1_listener*>(&listener));
    }
};

WlrConnection::WlrConnection(std::chrono::milliseconds timeout, std::string socket)
    : wayland_(std::make_unique<Wayland>()), socket_(std::move(socket)) {
    wayland_->timeout = timeout;
    // The callback holds `this`, so the connection must stay at its address. The count rises after
    // the model has applied the `done`, so whoever sees a new count finds the state that belongs
    // to it.
    wayland_->deliver = [this](const Event& event) {
        model_.apply(event);
        if (event.kind == Event::Kind::done) {
            ++dones_;
        }
    };
}

// Defined here, where Wayland is a complete type, as unique_ptr needs to delete it.
WlrConnection::~WlrConnection() = default;

bool WlrConnection::connected() const {
    // Three ways to be unusable: not opened, lost on the way, or ended by the compositor, which
    // finished the manager while the socket may still be open.
    return wayland_->display != nullptr && !wayland_->broken && !model_.finished();
}

std::uint32_t WlrConnection::boundVersion() const {
    return wayland_->boundVersion;
}

// Connects, lists the globals, binds the output manager and waits for its first state. On failure
// what was made so far stays until the destructor releases it.
std::int32_t WlrConnection::open() {
    Wayland& w = *wayland_;
    const std::string socket = socket_.empty() ? waylandSocket() : socket_;
    w.f = functions();
    if (socket.empty() || w.f == nullptr) {
        return failure::noCompositor;
    }
    w.display = w.f->connect(socket.c_str());
    if (w.display == nullptr) {
        return failure::noCompositor;
    }
    wl_argument none[1]{};
    none[0].n = 0;
    w.registry = w.request(reinterpret_cast<wl_proxy*>(w.display), WL_DISPLAY_GET_REGISTRY,
                           w.f->registryInterface, none);
    static const struct {
        void (*global)(void*, wl_proxy*, std::uint32_t, const char*, std::uint32_t);
        void (*globalRemove)(void*, wl_proxy*, std::uint32_t);
    } registryListener{Wayland::onGlobal, Wayland::onGlobalRemove};
    w.f->addListener(w.registry,
                     reinterpret_cast<void (**)(void)>(
                         const_cast<void*>(static_cast<const void*>(&registryListener))),
                     &w);
    // The registry announces the existing globals before it answers the round trip, so a manager
    // not seen by now is not offered.
    if (const std::int32_t result = w.roundTrip(); result != 0) {
        return result;
    }
    if (w.managerGlobal == 0) {
        return failure::noCompositor;
    }
    // The lower of both versions: with 4 offered and 2 known here, 2 is bound. A higher one could
    // bring events the listeners have no entry for.
    w.boundVersion = std::min(w.managerVersion,
                              static_cast<std::uint32_t>(zwlr_output_manager_v1_interface.version));
    // The registry's bind takes the interface's name and version along with the new id, because
    // the server cannot tell from the id alone what is being created.
    wl_argument bind[4]{};
    bind[0].u = w.managerGlobal;
    bind[1].s = zwlr_output_manager_v1_interface.name;
    bind[2].u = w.boundVersion;
    bind[3].n = 0;
    w.manager = w.f->marshalArrayFlags(w.registry, WL_REGISTRY_BIND,
                                       &zwlr_output_manager_v1_interface, w.boundVersion, 0, bind);
    static const zwlr_output_manager_v1_listener managerListener{Wayland::onHead, Wayland::onDone,
                                                                 Wayland::onFinished};
    w.f->addListener(w.manager,
                     reinterpret_cast<void (**)(void)>(
                         const_cast<zwlr_output_manager_v1_listener*>(&managerListener)),
                     &w);
    // A manager that finishes instead of reporting ends the wait too, with 0; connected() is false
    // then.
    return w.dispatchUntil([this] { return model_.state().has_value() || model_.finished(); });
}

std::int32_t WlrConnection::refresh() {
    if (!connected()) {
        return failure::connectionLost;
    }
    // Changes the compositor sent before its answer are in the model when this returns 0.
    return wayland_->roundTrip();
}

int WlrConnection::fileDescriptor() const {
    return connected() ? wayland_->f->getFd(wayland_->display) : -1;
}

// Takes in what the socket holds now, without waiting; meant for when fileDescriptor() becomes
// readable. Returns 0 also when nothing had arrived.
std::int32_t WlrConnection::takeArrived() {
    Wayland& w = *wayland_;
    if (!connected()) {
        return failure::connectionLost;
    }
    while (w.f->prepareRead(w.display) != 0) {
        if (w.f->dispatchPending(w.display) < 0) {
            return w.lost();
        }
    }
    pollfd ready{w.f->getFd(w.display), POLLIN, 0};
    // A timeout of 0 only looks. With nothing to read, the read announced by prepareRead() has to
    // be cancelled.
    if (::poll(&ready, 1, 0) > 0) {
        if (w.f->readEvents(w.display) < 0) {
            return w.lost();
        }
    } else {
        w.f->cancelRead(w.display);
    }
    if (w.f->dispatchPending(w.display) < 0) {
        return w.lost();
    }
    if (w.f->flush(w.display) < 0 && errno != EAGAIN) {
        return w.lost();
    }
    // Asked again because the events just dispatched may have included the manager's end.
    return connected() ? 0 : failure::connectionLost;
}

// Builds a configuration from `request`, has it tested or applied, and waits for the verdict.
// Whatever the outcome, the proxies made here are released before it returns.
std::int32_t WlrConnection::send(const Request& request, bool test) {
    Wayland& w = *wayland_;
    if (!connected()) {
        return failure::connectionLost;
    }
    wl_argument create[2]{};
    create[0].n = 0;
    // The serial of the `done` the request is based on: the compositor cancels a configuration
    // made for an outdated state.
    create[1].u = request.serial;
    wl_proxy* configuration = w.request(w.manager, ZWLR_OUTPUT_MANAGER_V1_CREATE_CONFIGURATION,
                                        &zwlr_output_configuration_v1_interface, create);
    if (configuration == nullptr) {
        return w.lost();
    }
    static const zwlr_output_configuration_v1_listener listener{
        [](void* data, zwlr_output_configuration_v1*) {
            static_cast<Wayland*>(data)->emit({.kind = Event::Kind::succeeded});
        },
        [](void* data, zwlr_output_configuration_v1*) {
            static_cast<Wayland*>(data)->emit({.kind = Event::Kind::failed});
        },
        [](void* data, zwlr_output_configuration_v1*) {
            static_cast<Wayland*>(data)->emit({.kind = Event::Kind::cancelled});
        }};
    w.f->addListener(configuration,
                     reinterpret_cast<void (**)(void)>(
                         const_cast<zwlr_output_configuration_v1_listener*>(&listener)),
                     &w);
    std::vector<wl_proxy*> headConfigs;
    bool known = true;
    for (const HeadConfig& head : request.heads) {
        // The request names heads by id; one that has finished is no longer in the map. Nothing
        // has been tested or applied at that point, so the half-built configuration is simply
        // dropped.
        const auto found = w.heads.find(head.head);
        if (found == w.heads.end()) {
            known = false;
            break;
        }
        wl_argument target[2]{};
        if (!head.enabled) {
            target[0].o = reinterpret_cast<wl_object*>(found->second.proxy);
            w.request(configuration, ZWLR_OUTPUT_CONFIGURATION_V1_DISABLE_HEAD, nullptr, target);
            continue;
        }
        target[0].n = 0;
        target[1].o = reinterpret_cast<wl_object*>(found->second.proxy);
        wl_proxy* config = w.request(configuration, ZWLR_OUTPUT_CONFIGURATION_V1_ENABLE_HEAD,
                                     &zwlr_output_configuration_head_v1_interface, target);
        if (config == nullptr) {
            known = false;
            break;
        }
        headConfigs.push_back(config);
        // Without a mode id, or when that mode has gone since, the size and refresh are sent as a
        // custom mode. The protocol counts refresh in mHz: 60 Hz is 60000.
        const auto mode = head.mode ? w.modes.find(*head.mode) : w.modes.end();
        if (mode != w.modes.end()) {
            wl_argument set[1]{};
            set[0].o = reinterpret_cast<wl_object*>(mode->second.proxy);
            w.request(config, ZWLR_OUTPUT_CONFIGURATION_HEAD_V1_SET_MODE, nullptr, set);
        } else {
            wl_argument set[3]{};
            set[0].i = head.width;
            set[1].i = head.height;
            set[2].i = head.refresh;
            w.request(config, ZWLR_OUTPUT_CONFIGURATION_HEAD_V1_SET_CUSTOM_MODE, nullptr, set);
        }
        wl_argument position[2]{};
        position[0].i = head.x;
        position[1].i = head.y;
        w.request(config, ZWLR_OUTPUT_CONFIGURATION_HEAD_V1_SET_POSITION, nullptr, position);
        wl_argument transform[1]{};
        transform[0].i = head.transform;
        w.request(config, ZWLR_OUTPUT_CONFIGURATION_HEAD_V1_SET_TRANSFORM, nullptr, transform);
        wl_argument scale[1]{};
        // Rounded to steps of 1/256: 1.25 becomes 320 exactly, while 1.3 becomes 333, about
        // 1.3008.
        scale[0].f = wl_fixed_from_double(head.scale);
        w.request(config, ZWLR_OUTPUT_CONFIGURATION_HEAD_V1_SET_SCALE, nullptr, scale);
    }
    std::int32_t result = 0;
    if (known) {
        // Before the request goes out, so that the model knows of it when the answer is
        // dispatched.
        model_.sent(test);
        wl_argument nothing[1]{};
        w.request(configuration,
                  test ? ZWLR_OUTPUT_CONFIGURATION_V1_TEST : ZWLR_OUTPUT_CONFIGURATION_V1_APPLY,
                  nullptr, nothing);
        result = w.dispatchUntil(
            [this] { return model_.outcome() != Outcome::pending || model_.finished(); });
        if (result == 0 && !model_.settled() && model_.outcome() == Outcome::succeeded) {
            // The new state comes with the manager's next `done`. A compositor that changed
            // nothing may send none: what it reports after a round trip and a short wait is
            // then its answer.
            const auto full = w.timeout;
            // Only ever shorter than the usual wait: 5000 ms becomes 1000, 300 stays 300. The old
            // value is put back right after, for later calls.
            w.timeout = std::min(full, std::chrono::milliseconds(1000));
            result = w.dispatchUntil([this] { return model_.settled() || model_.finished(); });
            w.timeout = full;
            // The compositor has already answered with success, so silence here is no failure. A
            // lost connection still is.
            if (result == failure::noAnswer) {
                result = 0;
            }
        }
        if (result == 0) {
            // Still pending after a wait that returned 0 means the manager finished without a
            // verdict.
            result =
                model_.outcome() == Outcome::pending ? failure::connectionLost : model_.result();
        }
    } else {
        // A head went away since the state was read: the configuration is stale.
        result = failure::cancelled;
    }
    // The protocol has no destroy request for these, so only the client's side is released.
    for (wl_proxy* config : headConfigs) {
        w.f->destroy(config);
    }
    if (!w.broken) {
        wl_argument nothing[1]{};
        // The flag frees the proxy together with sending its destroy request. The flush sends it
        // now, as the next call may be long in coming.
        w.request(configuration, ZWLR_OUTPUT_CONFIGURATION_V1_DESTROY, nullptr, nothing,
                  WL_MARSHAL_FLAG_DESTROY);
        w.f->flush(w.display);
    } else {
        w.f->destroy(configuration);
    }
    return result;
}

// Asks the kernel which process is at the other end of the socket and reads its short name: for
// pid 1234, the first line of /proc/1234/comm. Empty when there is no connection, no usable pid or
// no readable file.
std::string WlrConnection::compositorName() const {
    if (wayland_->display == nullptr) {
        return {};
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(wayland_->f->getFd(wayland_->display), SOL_SOCKET, SO_PEERCRED, &peer,
                     &size) != 0 ||
        peer.pid <= 0) {
        return {};
    }
    std::ifstream comm("/proc/" + std::to_string(peer.pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace orvane::wlr
