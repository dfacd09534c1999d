/*
 * Turns GNOME display configuration calls into sd-bus messages and their replies into State, with
 * failures reduced to numbers. A call first makes sure a bus connection is open, then sends its
 * message; a GetCurrentState reply is walked by nested readers, while a layout is written by
 * appendRequest. The readers share the message's one read position, so each must consume exactly
 * its own part of the signature, in order, before its caller leaves the container. Failed method
 * calls pass through one place that logs them and picks the number callers act on. The connection
 * is kept between calls and reopened once it is no longer open.
 */
#include "Platform/Gnome/MutterBus.hpp"

#include "Platform/Linux/LazySdBus.hpp"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::mutter {
namespace {

constexpr const char* service = serviceName;
constexpr const char* objectPath = "/org/gnome/Mutter/DisplayConfig";
constexpr const char* interface = "org.gnome.Mutter.DisplayConfig";
// A compositor busy reconfiguring its outputs may take a moment; one that does not answer in
// this time is taken as gone rather than freezing the menu.
constexpr std::uint64_t callTimeoutMicroseconds = 10'000'000;

// Owns one reference to a message and drops it on every way out of a function. Unref accepts null,
// so a call that never produced a message needs no special case. A copy would drop the same
// reference twice.
struct Message {
    sd_bus_message* message = nullptr;
    ~Message() { sd_bus_message_unref(message); }
};

// Holds the error sd-bus fills in. Its name and message strings may be freed with it, so they must
// be used before it goes out of scope, as failed() does by building its log text at once.
struct BusError {
    // All zero is what SD_BUS_ERROR_NULL spells, without the C compound literal it expands to.
    sd_bus_error error{nullptr, nullptr, 0};
    ~BusError() { sd_bus_error_free(&error); }
};

// Reads the dictionary a{sv} at the message's position, handing each entry whose value has the
// type `type` of the key asked for to `take`, positioned inside the variant; others are skipped.
using PropertyReader = std::function<int(sd_bus_message*, std::string_view key)>;

// typeOf names the D-Bus type wanted for a key, or null for a key of no interest. take must read
// the whole value, because sd-bus refuses to leave a container that still has unread contents.
// Returns a negative errno on failure.
int readProperties(sd_bus_message* m, const std::function<const char*(std::string_view)>& typeOf,
                   const PropertyReader& take) {
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    if (r < 0) {
        return r;
    }
    // Entering a container gives 0 at the end of the array and a negative errno on failure, so the
    // loop ends on both and the return below tells them apart.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) {
            return r;
        }
        // Peeking does not move the read position. For a variant, contents is the signature of the
        // value inside it.
        char kind = 0;
        const char* contents = nullptr;
        if ((r = sd_bus_message_peek_type(m, &kind, &contents)) < 0) {
            return r;
        }
        const char* wanted = typeOf(key);
        // A known key with an unexpected type is skipped rather than failing the whole reply:
        // is-current sent as "u" instead of "b" leaves the mode's flag as it was.
        if (wanted != nullptr && contents != nullptr && std::strcmp(contents, wanted) == 0) {
            if ((r = sd_bus_message_enter_container(m, 'v', contents)) < 0 ||
                (r = take(m, key)) < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
                return r;
            }
        } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
            return r;
        }
        if ((r = sd_bus_message_exit_container(m)) < 0) {
            return r;
        }
    }
    return r < 0 ? r : sd_bus_message_exit_container(m);
}

// sd-bus stores a D-Bus boolean as an int, so reading straight into a bool would write past it.
int readBool(sd_bus_message* m, bool& target) {
    int value = 0;
    const int r = sd_bus_message_read_basic(m, 'b', &value);
    target = value != 0;
    return r;
}

// Expects the caller to have entered the mode's struct, and reads its fields in signature order:
// "siidd", then the array of scales, then the properties.
int readMode(sd_bus_message* m, Mode& mode) {
    const char* id = nullptr;
    int r = sd_bus_message_read(m, "siidd", &id, &mode.width, &mode.height, &mode.refresh,
                                &mode.preferredScale);
    if (r < 0) {
        return r;
    }
    mode.id = id;
    const void* scales = nullptr;
    std::size_t size = 0;
    if ((r = sd_bus_message_read_array(m, 'd', &scales, &size)) < 0) {
        return r;
    }
    // The size is in bytes, not elements: 24 bytes make 24 / 8 = 3 scales. An empty array has size
    // 0 and gives an empty list.
    const auto* first = static_cast<const double*>(scales);
    mode.supportedScales.assign(first, first + size / sizeof(double));
    return readProperties(
        m,
        [](std::string_view key) {
            return key == "is-current" || key == "is-preferred" ? "b" : nullptr;
        },
        [&](sd_bus_message* v, std::string_view key) {
            // Only the two keys accepted above get here, so whatever is not is-current is
            // is-preferred.
            return readBool(v, key == "is-current" ? mode.current : mode.preferred);
        });
}

// Reads one monitor whose struct the caller has entered: the four identifying strings, the modes,
// then the properties. The array of modes must be left before the properties can be read.
int readMonitor(sd_bus_message* m, Monitor& monitor) {
    const char* connector = nullptr;
    const char* vendor = nullptr;
    const char* product = nullptr;
    const char* serial = nullptr;
    int r = sd_bus_message_read(m, "(ssss)", &connector, &vendor, &product, &serial);
    if (r < 0) {
        return r;
    }
    monitor.connector = connector;
    monitor.vendor = vendor;
    monitor.product = product;
    monitor.serial = serial;
    if ((r = sd_bus_message_enter_container(m, 'a', "(siiddada{sv})")) < 0) {
        return r;
    }
    while ((r = sd_bus_message_enter_container(m, 'r', "siiddada{sv}")) > 0) {
        Mode mode;
        if ((r = readMode(m, mode)) < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
            return r;
        }
        monitor.modes.push_back(std::move(mode));
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
        return r;
    }
    return readProperties(
        m,
        [](std::string_view key) {
            return key == "is-builtin" ? "b" : key == "display-name" ? "s" : nullptr;
        },
        [&](sd_bus_message* v, std::string_view key) {
            if (key == "is-builtin") {
                return readBool(v, monitor.builtin);
            }
            const char* name = nullptr;
            const int read = sd_bus_message_read_basic(v, 's', &name);
            if (read >= 0) {
                monitor.displayName = name;
            }
            return read;
        });
}

// Reads one logical monitor whose struct the caller has entered. Of its monitors only the
// connectors are kept.
int readLogicalMonitor(sd_bus_message* m, LogicalMonitor& logical) {
    int primary = 0;
    int r = sd_bus_message_read(m, "iidub", &logical.x, &logical.y, &logical.scale,
                                &logical.transform, &primary);
    if (r < 0) {
        return r;
    }
    logical.primary = primary != 0;
    if ((r = sd_bus_message_enter_container(m, 'a', "(ssss)")) < 0) {
        return r;
    }
    const char* connector = nullptr;
    const char* ignored = nullptr;
    // Reading a whole struct gives 0 at the end of the array, which ends the loop. The three
    // strings after the connector must still be read to get past them, so they share one throwaway
    // pointer.
    while ((r = sd_bus_message_read(m, "(ssss)", &connector, &ignored, &ignored, &ignored)) > 0) {
        logical.monitors.emplace_back(connector);
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
        return r;
    }
    // These properties are not used, but leaving them unread would make the caller's exit from the
    // struct fail.
    return sd_bus_message_skip(m, "a{sv}");
}

// Follows the reply's order: serial, monitors, logical monitors, properties. On failure the state
// may be partly filled, so the caller must discard it.
int readState(sd_bus_message* m, State& state) {
    int r = sd_bus_message_read(m, "u", &state.serial);
    if (r < 0 || (r = sd_bus_message_enter_container(m, 'a', "((ssss)a(siiddada{sv})a{sv})")) < 0) {
        return r;
    }
    while ((r = sd_bus_message_enter_container(m, 'r', "(ssss)a(siiddada{sv})a{sv}")) > 0) {
        Monitor monitor;
        if ((r = readMonitor(m, monitor)) < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
            return r;
        }
        state.monitors.push_back(std::move(monitor));
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0 ||
        (r = sd_bus_message_enter_container(m, 'a', "(iiduba(ssss)a{sv})")) < 0) {
        return r;
    }
    while ((r = sd_bus_message_enter_container(m, 'r', "iiduba(ssss)a{sv}")) > 0) {
        LogicalMonitor logical;
        if ((r = readLogicalMonitor(m, logical)) < 0 ||
            (r = sd_bus_message_exit_container(m)) < 0) {
            return r;
        }
        state.logicalMonitors.push_back(std::move(logical));
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
        return r;
    }
    return readProperties(
        m,
        [](std::string_view key) {
            return key == "layout-mode" ? "u" : key == "global-scale-required" ? "b" : nullptr;
        },
        [&](sd_bus_message* v, std::string_view key) {
            if (key == "layout-mode") {
                return sd_bus_message_read_basic(v, 'u', &state.layoutMode);
            }
            return readBool(v, state.globalScaleRequired);
        });
}

// Writes the arguments in the order of the signature uua(iiduba(ssa{sv}))a{sv}. Each container
// opened has to be closed before its parent goes on. After a failure the message is incomplete and
// must not be sent.
int appendRequest(sd_bus_message* m, const ApplyRequest& request) {
    int r = sd_bus_message_append(m, "uu", request.serial, request.method);
    if (r < 0 || (r = sd_bus_message_open_container(m, 'a', "(iiduba(ssa{sv}))")) < 0) {
        return r;
    }
    for (const LogicalConfig& logical : request.logicalMonitors) {
        if ((r = sd_bus_message_open_container(m, 'r', "iiduba(ssa{sv})")) < 0 ||
            (r = sd_bus_message_append(m, "iidub", logical.x, logical.y, logical.scale,
                                       logical.transform, static_cast<int>(logical.primary))) < 0 ||
            (r = sd_bus_message_open_container(m, 'a', "(ssa{sv})")) < 0) {
            return r;
        }
        for (const auto& [connector, mode] : logical.monitors) {
            // The last 0 is the number of entries in a{sv}: an empty dictionary, so no values
            // follow it.
            if ((r = sd_bus_message_append(m, "(ssa{sv})", connector.c_str(), mode.c_str(), 0)) <
                0) {
                return r;
            }
        }
        // Closes the array of monitors first, then the logical monitor's struct around it.
        if ((r = sd_bus_message_close_container(m)) < 0 ||
            (r = sd_bus_message_close_container(m)) < 0) {
            return r;
        }
    }
    if ((r = sd_bus_message_close_container(m)) < 0) {
        return r;
    }
    return sd_bus_message_append(m, "a{sv}", 0);
}

// Tells errors of the connection itself from errors of one call; callers drop the connection on
// these. sd-bus gives -ECHILD when a connection is used in a process forked after it was opened.
bool lostConnection(int error) {
    return error == -ECONNRESET || error == -ENOTCONN || error == -EPIPE || error == -ESHUTDOWN ||
           error == -ECHILD;
}

} // namespace

MutterBus::MutterBus(ErrorLog& log) : log_(log) {}

MutterBus::~MutterBus() {
    disconnect();
}

// Reuses an open connection. The check also takes a negative errno as not open. Logs nothing
// itself, but keeps the errno for connectForCall to report.
DisplayResult MutterBus::connect() {
    if (bus_ != nullptr && sd_bus_is_open(bus_) <= 0) {
        // The bus daemon went away; a new one may be there now.
        disconnect();
    }
    if (bus_ != nullptr) {
        return 0;
    }
    const int r = sdbus::openUserBus(&bus_);
    if (r < 0) {
        bus_ = nullptr;
        lastConnectError_ = r;
        return failure::noBus;
    }
    // The timeout belongs to the connection, so it has to be set again on each new one.
    sd_bus_set_method_call_timeout(bus_, callTimeoutMicroseconds);
    return 0;
}

// Clearing the pointer makes a second call harmless and lets the next connect() open a new bus.
void MutterBus::disconnect() {
    if (bus_ != nullptr) {
        sd_bus_flush_close_unref(bus_);
        bus_ = nullptr;
    }
}

// Logs the failure, then chooses its number. An error name decides first; the errno is only looked
// at when there is none.
DisplayResult MutterBus::failed(const char* call, int error, const char* name,
                                const char* message) {
    std::string text = std::string("The display configuration call ") + call + " failed: ";
    if (name != nullptr) {
        text += name;
        if (message != nullptr) {
            text += std::string(" (") + message + ")";
        }
    } else {
        text += std::strerror(-error);
    }
    log_.error(text);
    // These names mean that nothing on the bus offers the interface, whichever call was made.
    if (name != nullptr) {
        const std::string_view errorName(name);
        if (errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
            errorName == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
            errorName == "org.freedesktop.DBus.Error.UnknownObject" ||
            errorName == "org.freedesktop.DBus.Error.UnknownMethod" ||
            errorName == "org.freedesktop.DBus.Error.UnknownInterface") {
            return failure::noCompositor;
        }
        // The number depends on the call: AccessDenied gives callFailed for GetCurrentState but
        // stateChanged for ApplyMonitorsConfig, on which MutterSession::apply reads the state
        // again and retries once. The name compared must stay the same as the one apply() passes.
        if (std::string_view(call) != "ApplyMonitorsConfig") {
            return failure::callFailed;
        }
        // The compositor refuses a layout built on a state whose serial is no longer current.
        return errorName == "org.freedesktop.DBus.Error.AccessDenied"
                   ? failure::stateChanged
                   : failure::configurationRefused;
    }
    if (lostConnection(error)) {
        disconnect();
        return failure::connectionLost;
    }
    return failure::callFailed;
}

// Asks the bus daemon, not the compositor, so a compositor that owns the name but does not answer
// still counts as present.
bool MutterBus::compositorPresent() {
    if (connect() != 0) {
        return false;
    }
    BusError error;
    Message reply;
    int r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", &error.error, &reply.message,
                               "s", service);
    if (r < 0) {
        if (lostConnection(r)) {
            disconnect();
        }
        return false;
    }
    int owned = 0;
    r = sd_bus_message_read(reply.message, "b", &owned);
    return r >= 0 && owned != 0;
}

DisplayResult MutterBus::connectForCall() {
    const DisplayResult result = connect();
    if (result != 0) {
        log_.error(std::string("Could not connect to the session bus: ") +
                   std::strerror(-lastConnectError_));
    }
    return result;
}

DisplayResult MutterBus::currentState(State& state) {
    if (const DisplayResult result = connectForCall(); result != 0) {
        return result;
    }
    BusError error;
    Message reply;
    int r = sd_bus_call_method(bus_, service, objectPath, interface, "GetCurrentState",
                               &error.error, &reply.message, "");
    if (r < 0) {
        return failed("GetCurrentState", r, error.error.name, error.error.message);
    }
    // Read into a local first, so the caller's state stays untouched when the reply turns out
    // unreadable halfway.
    State read;
    if ((r = readState(reply.message, read)) < 0) {
        log_.error(std::string("The display configuration state could not be read: ") +
                   std::strerror(-r));
        return failure::unexpectedReply;
    }
    state = std::move(read);
    return 0;
}

// Sends the request with whatever method it carries, so the same path serves a verification and
// the actual change.
DisplayResult MutterBus::apply(const ApplyRequest& request) {
    if (const DisplayResult result = connectForCall(); result != 0) {
        return result;
    }
    Message call;
    int r = sd_bus_message_new_method_call(bus_, &call.message, service, objectPath, interface,
                                           "ApplyMonitorsConfig");
    // Nothing has been sent yet, so there is no D-Bus error to pass on and the log text comes from
    // the errno.
    if (r < 0 || (r = appendRequest(call.message, request)) < 0) {
        return failed("ApplyMonitorsConfig", r, nullptr, nullptr);
    }
    BusError error;
    Message reply;
    // A timeout of 0 means the connection's own, the ten seconds set in connect().
    r = sd_bus_call(bus_, call.message, 0, &error.error, &reply.message);
    if (r < 0) {
        return failed("ApplyMonitorsConfig", r, error.error.name, error.error.message);
    }
    return 0;
}

} // namespace orvane::mutter
