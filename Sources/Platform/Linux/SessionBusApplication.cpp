/*
 * Asks the session bus whether the application's name has an owner, and sends that application one
 * method call per command. running() opens the connection and keeps it in bus_, which the later
 * calls share and the destructor closes. The three commands go through call(), which opens nothing
 * itself, so running() has to have succeeded in opening the bus before any of them. A failed
 * command surfaces as an Error whose text is meant to be read by the user.
 */
#include "Platform/Linux/SessionBusApplication.hpp"

#include "OrvaneCore/Translation.hpp"

#include "OrvaneCore/Errors.hpp"
#include "Platform/Linux/LazySdBus.hpp"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace orvane {

namespace {

constexpr const char* service = "io.orvane.Orvane";
constexpr const char* objectPath = "/io/orvane/Orvane";
constexpr const char* interface = "io.orvane.Orvane.Presets";
constexpr const char* errorName = "io.orvane.Orvane.Error";
// The application answers once every change is verified, each given about 5 s to show; a
// preset of several changes can take longer than the bus's usual 25 s.
constexpr std::uint64_t callTimeoutMicroseconds = 120'000'000;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Reply = std::unique_ptr<sd_bus_message, MessageUnref>;

} // namespace

SessionBusApplication::~SessionBusApplication() {
    if (bus_ != nullptr) {
        sd_bus_flush_close_unref(bus_);
    }
}

bool SessionBusApplication::running() {
    // A failed open leaves bus_ null, so the next question tries again; once open, the connection
    // is reused.
    if (bus_ == nullptr && sdbus::openUserBus(&bus_) < 0) {
        bus_ = nullptr;
        return false;
    }
    sd_bus_error error{nullptr, nullptr, 0};
    sd_bus_message* answer = nullptr;
    const int r =
        sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &error, &answer, "s", service);
    const Reply reply(answer);
    sd_bus_error_free(&error);
    int owned = 0;
    // The order matters: the reply is read only after the call succeeded, since it holds no
    // message otherwise.
    return r >= 0 && sd_bus_message_read(reply.get(), "b", &owned) >= 0 && owned != 0;
}

void SessionBusApplication::applyPreset(const std::string& id) {
    call("ApplyPreset", id);
}

void SessionBusApplication::setDisplayEnabled(bool enabled, const std::string& uuid) {
    call(enabled ? "ReconnectDisplay" : "DisconnectDisplay", uuid);
}

void SessionBusApplication::reconnectAll() {
    call("ReconnectAllDisplays", std::nullopt);
}

void SessionBusApplication::call(const char* member, const std::optional<std::string>& argument) {
    if (bus_ == nullptr) {
        throw Error(_("Orvane could not reach its tray application: the session bus is not open."));
    }
    // The limit is set on the connection, not on one message, so later running() questions on it
    // wait under the same limit.
    sd_bus_set_method_call_timeout(bus_, callTimeoutMicroseconds);
    sd_bus_error error{nullptr, nullptr, 0};
    sd_bus_message* answer = nullptr;
    const int r = argument ? sd_bus_call_method(bus_, service, objectPath, interface, member,
                                                &error, &answer, "s", argument->c_str())
                           : sd_bus_call_method(bus_, service, objectPath, interface, member,
                                                &error, &answer, "");
    const Reply reply(answer);
    if (r >= 0) {
        sd_bus_error_free(&error);
        return;
    }
    // The application's own refusal is its sentence; anything else is said as the bus said it.
    std::string sentence;
    if (error.name != nullptr && std::strcmp(error.name, errorName) == 0 &&
        error.message != nullptr) {
        sentence = error.message;
    } else {
        // sd-bus returns a negative errno, so -r is what strerror expects: r = -110 is described
        // as error 110.
        sentence =
            formatText(_("Orvane could not get an answer from its tray application ({reason})."),
                       {{"reason", error.message != nullptr ? error.message : std::strerror(-r)}});
    }
    // This frees the strings that error.message points to, so the sentence has to be copied out
    // first.
    sd_bus_error_free(&error);
    throw Error(sentence);
}

} // namespace orvane
