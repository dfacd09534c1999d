/*
 * Defines the sd_bus_* functions itself and forwards them to libsystemd, which is opened at run
 * time, so the program can start on a system without that library. Only openUserBus and openBus
 * load it: load() fills one table of function pointers and publishes it in `bound`. The forwarding
 * functions just read `bound` and never load anything, so a bus has to be opened through one of
 * those two first. Until then, or after a failed load, functions with an int result return
 * notLoaded, those with a pointer result return null, and sd_bus_error_free does nothing.
 */
#include "Platform/Linux/LazySdBus.hpp"

#include "Platform/Linux/BindSymbol.hpp"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include <unistd.h>

namespace orvane::sdbus {
namespace {

// libsystemd's functions behind the sd_bus_* functions defined below.
struct Functions {
    // decltype takes each signature from the systemd header without using the function, so the
    // pointer types follow the declarations. A new entry needs three things: a member here, a
    // bindSymbol line in load() and a forwarding function below.
    decltype(&::sd_bus_open_user) openUser = nullptr;
    decltype(&::sd_bus_new) newBus = nullptr;
    decltype(&::sd_bus_set_address) setAddress = nullptr;
    decltype(&::sd_bus_set_bus_client) setBusClient = nullptr;
    decltype(&::sd_bus_start) start = nullptr;
    decltype(&::sd_bus_is_open) isOpen = nullptr;
    decltype(&::sd_bus_flush) flush = nullptr;
    decltype(&::sd_bus_flush_close_unref) flushCloseUnref = nullptr;
    decltype(&::sd_bus_set_method_call_timeout) setMethodCallTimeout = nullptr;
    decltype(&::sd_bus_call) call = nullptr;
    // The forms that take a va_list are bound here and for emit, append and read, because a C++
    // function cannot pass its own "..." on to another variadic function.
    decltype(&::sd_bus_call_methodv) callMethodv = nullptr;
    decltype(&::sd_bus_emit_signalv) emitSignalv = nullptr;
    decltype(&::sd_bus_error_free) errorFree = nullptr;
    decltype(&::sd_bus_message_new_method_call) messageNewMethodCall = nullptr;
    decltype(&::sd_bus_message_unref) messageUnref = nullptr;
    decltype(&::sd_bus_message_appendv) messageAppendv = nullptr;
    decltype(&::sd_bus_message_readv) messageReadv = nullptr;
    decltype(&::sd_bus_message_read_basic) messageReadBasic = nullptr;
    decltype(&::sd_bus_message_read_array) messageReadArray = nullptr;
    decltype(&::sd_bus_message_open_container) messageOpenContainer = nullptr;
    decltype(&::sd_bus_message_close_container) messageCloseContainer = nullptr;
    decltype(&::sd_bus_message_enter_container) messageEnterContainer = nullptr;
    decltype(&::sd_bus_message_exit_container) messageExitContainer = nullptr;
    decltype(&::sd_bus_message_peek_type) messagePeekType = nullptr;
    decltype(&::sd_bus_message_skip) messageSkip = nullptr;
};

// Set once load() bound every function; the sd_bus_* functions below read it.
std::atomic<const Functions*> bound{nullptr};

// The acquire pairs with the release in load(): a thread that sees the pointer also sees the
// filled table behind it.
const Functions* functions() {
    return bound.load(std::memory_order_acquire);
}

// Loads libsystemd once per process (it is never closed); none when it or one of the functions
// is missing.
const Functions* load() {
    // A local static is initialised once even when several threads arrive together. A failure is
    // kept as well, so a library installed later is not noticed until the process restarts.
    static const Functions* const loaded = []() -> const Functions* {
        // RTLD_LOCAL keeps the library's sd_bus_* names out of the global scope, where this
        // program has functions of the same names. Lookups go through the handle, so they reach
        // the library's versions; otherwise a forwarding function could end up calling itself.
        void* library = dlopen("libsystemd.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        // Static, because the returned pointer is used for the rest of the process.
        static Functions f;
        // The chain stops at the first missing symbol and the later members stay null. Such a
        // partial table is never handed out, so the forwarding functions need to test only the
        // table pointer, not each member.
        const bool complete =
            bindSymbol(library, "sd_bus_open_user", f.openUser) &&
            bindSymbol(library, "sd_bus_new", f.newBus) &&
            bindSymbol(library, "sd_bus_set_address", f.setAddress) &&
            bindSymbol(library, "sd_bus_set_bus_client", f.setBusClient) &&
            bindSymbol(library, "sd_bus_start", f.start) &&
            bindSymbol(library, "sd_bus_is_open", f.isOpen) &&
            bindSymbol(library, "sd_bus_flush", f.flush) &&
            bindSymbol(library, "sd_bus_flush_close_unref", f.flushCloseUnref) &&
            bindSymbol(library, "sd_bus_set_method_call_timeout", f.setMethodCallTimeout) &&
            bindSymbol(library, "sd_bus_call", f.call) &&
            bindSymbol(library, "sd_bus_call_methodv", f.callMethodv) &&
            bindSymbol(library, "sd_bus_emit_signalv", f.emitSignalv) &&
            bindSymbol(library, "sd_bus_error_free", f.errorFree) &&
            bindSymbol(library, "sd_bus_message_new_method_call", f.messageNewMethodCall) &&
            bindSymbol(library, "sd_bus_message_unref", f.messageUnref) &&
            bindSymbol(library, "sd_bus_message_appendv", f.messageAppendv) &&
            bindSymbol(library, "sd_bus_message_readv", f.messageReadv) &&
            bindSymbol(library, "sd_bus_message_read_basic", f.messageReadBasic) &&
            bindSymbol(library, "sd_bus_message_read_array", f.messageReadArray) &&
            bindSymbol(library, "sd_bus_message_open_container", f.messageOpenContainer) &&
            bindSymbol(library, "sd_bus_message_close_container", f.messageCloseContainer) &&
            bindSymbol(library, "sd_bus_message_enter_container", f.messageEnterContainer) &&
            bindSymbol(library, "sd_bus_message_exit_container", f.messageExitContainer) &&
            bindSymbol(library, "sd_bus_message_peek_type", f.messagePeekType) &&
            bindSymbol(library, "sd_bus_message_skip", f.messageSkip);
        return complete ? &f : nullptr;
    }();
    // Runs on every call but stores the same value each time.
    bound.store(loaded, std::memory_order_release);
    return loaded;
}

// The error of every call while libsystemd is not loaded.
constexpr int notLoaded = -ELIBACC;

} // namespace

// Returns a negative errno value on failure. The checks in front of load() only rule out a missing
// bus; a set, non-empty address is not examined here and goes straight to the library.
int openUserBus(sd_bus** bus) {
    // As sd_bus_open_user finds the bus; a user without one is told so without loading it.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr) {
        // An address that is set but empty is an error of its own and does not fall back to
        // XDG_RUNTIME_DIR.
        if (*address == '\0') {
            return -ECONNREFUSED;
        }
    } else {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr) {
            return -ENOMEDIUM;
        }
        // The socket is expected at "bus" in the runtime folder; if it does not exist, the result
        // is -ENOENT.
        if (::access((std::string(runtime) + "/bus").c_str(), F_OK) != 0) {
            return -errno;
        }
    }
    const Functions* f = load();
    return f != nullptr ? f->openUser(bus) : notLoaded;
}

// Connects to the bus at a given address instead of the user's default one. The caller's pointer
// is written only on success and then holds a reference the caller must release.
int openBus(const std::string& address, sd_bus** bus) {
    const Functions* f = load();
    if (f == nullptr) {
        return notLoaded;
    }
    sd_bus* opened = nullptr;
    int r = f->newBus(&opened);
    if (r < 0) {
        return r;
    }
    // Address and client mode have to be set before start. The first step that fails ends the
    // chain and leaves its code in `r`.
    if ((r = f->setAddress(opened, address.c_str())) < 0 || (r = f->setBusClient(opened, 1)) < 0 ||
        (r = f->start(opened)) < 0) {
        // The half-prepared bus is still owned here, so it is released before the error is
        // returned.
        f->flushCloseUnref(opened);
        return r;
    }
    *bus = opened;
    return 0;
}

} // namespace orvane::sdbus

// The sd-bus functions Orvane calls, each passed on to libsystemd's once it is loaded.
using orvane::sdbus::functions;
using orvane::sdbus::notLoaded;

// The result without the library is negative, not 0, so callers should test for a value above 0
// instead of plain truth.
int sd_bus_is_open(sd_bus* bus) {
    const auto* f = functions();
    return f != nullptr ? f->isOpen(bus) : notLoaded;
}

int sd_bus_flush(sd_bus* bus) {
    const auto* f = functions();
    return f != nullptr ? f->flush(bus) : notLoaded;
}

// Null is also what libsystemd's own function returns, so assigning the result to the bus variable
// clears it in both cases.
sd_bus* sd_bus_flush_close_unref(sd_bus* bus) {
    const auto* f = functions();
    return f != nullptr ? f->flushCloseUnref(bus) : nullptr;
}

int sd_bus_set_method_call_timeout(sd_bus* bus, uint64_t usec) {
    const auto* f = functions();
    return f != nullptr ? f->setMethodCallTimeout(bus, usec) : notLoaded;
}

// Without the library neither `ret_error` nor `reply` is written, so callers must initialise both
// before they clean them up.
int sd_bus_call(sd_bus* bus, sd_bus_message* m, uint64_t usec, sd_bus_error* ret_error,
                sd_bus_message** reply) {
    const auto* f = functions();
    return f != nullptr ? f->call(bus, m, usec, ret_error, reply) : notLoaded;
}

// The table is tested before va_start, so the early return leaves no argument list open. `types`
// is the last named parameter, as va_start requires, and it must describe the arguments that
// follow, since nothing checks them.
int sd_bus_call_method(sd_bus* bus, const char* destination, const char* path,
                       const char* interface, const char* member, sd_bus_error* ret_error,
                       sd_bus_message** reply, const char* types, ...) {
    const auto* f = functions();
    if (f == nullptr) {
        return notLoaded;
    }
    va_list ap;
    va_start(ap, types);
    const int r =
        f->callMethodv(bus, destination, path, interface, member, ret_error, reply, types, ap);
    va_end(ap);
    return r;
}

// Same pattern as sd_bus_call_method: the arguments are gathered into a va_list for the library's
// emit_signalv.
int sd_bus_emit_signal(sd_bus* bus, const char* path, const char* interface, const char* member,
                       const char* types, ...) {
    const auto* f = functions();
    if (f == nullptr) {
        return notLoaded;
    }
    va_list ap;
    va_start(ap, types);
    const int r = f->emitSignalv(bus, path, interface, member, types, ap);
    va_end(ap);
    return r;
}

void sd_bus_error_free(sd_bus_error* e) {
    // Nothing can have filled an error before libsystemd was loaded.
    if (const auto* f = functions()) {
        f->errorFree(e);
    }
}

// `m` is left as it was when the library is not loaded, so the result must be checked before the
// message is used.
int sd_bus_message_new_method_call(sd_bus* bus, sd_bus_message** m, const char* destination,
                                   const char* path, const char* interface, const char* member) {
    const auto* f = functions();
    return f != nullptr ? f->messageNewMethodCall(bus, m, destination, path, interface, member)
                        : notLoaded;
}

// Returns null either way, so a caller can release and clear its pointer in one assignment.
sd_bus_message* sd_bus_message_unref(sd_bus_message* m) {
    const auto* f = functions();
    return f != nullptr ? f->messageUnref(m) : nullptr;
}

// `types` decides how many arguments are taken from the list and how wide each one is, so an
// integer of the wrong size would shift all that follow.
int sd_bus_message_append(sd_bus_message* m, const char* types, ...) {
    const auto* f = functions();
    if (f == nullptr) {
        return notLoaded;
    }
    va_list ap;
    va_start(ap, types);
    const int r = f->messageAppendv(m, types, ap);
    va_end(ap);
    return r;
}

// The variable arguments are pointers to fill. They stay unwritten when the library is not loaded,
// so their values count only after a successful result.
int sd_bus_message_read(sd_bus_message* m, const char* types, ...) {
    const auto* f = functions();
    if (f == nullptr) {
        return notLoaded;
    }
    va_list ap;
    va_start(ap, types);
    const int r = f->messageReadv(m, types, ap);
    va_end(ap);
    return r;
}

// `p` is untyped, so it must point to storage that fits the D-Bus type named by `type`.
int sd_bus_message_read_basic(sd_bus_message* m, char type, void* p) {
    const auto* f = functions();
    return f != nullptr ? f->messageReadBasic(m, type, p) : notLoaded;
}

// The array is not copied: `ptr` points into the message and is valid only while the message
// lives.
int sd_bus_message_read_array(sd_bus_message* m, char type, const void** ptr, size_t* size) {
    const auto* f = functions();
    return f != nullptr ? f->messageReadArray(m, type, ptr, size) : notLoaded;
}

// Each container opened must be closed again, innermost first, before the message can be sent.
int sd_bus_message_open_container(sd_bus_message* m, char type, const char* contents) {
    const auto* f = functions();
    return f != nullptr ? f->messageOpenContainer(m, type, contents) : notLoaded;
}

int sd_bus_message_close_container(sd_bus_message* m) {
    const auto* f = functions();
    return f != nullptr ? f->messageCloseContainer(m) : notLoaded;
}

// Reading pairs enter with exit as writing pairs open with close.
int sd_bus_message_enter_container(sd_bus_message* m, char type, const char* contents) {
    const auto* f = functions();
    return f != nullptr ? f->messageEnterContainer(m, type, contents) : notLoaded;
}

int sd_bus_message_exit_container(sd_bus_message* m) {
    const auto* f = functions();
    return f != nullptr ? f->messageExitContainer(m) : notLoaded;
}

// The negative result without the library ends a loop that continues only while the peek is above
// 0.
int sd_bus_message_peek_type(sd_bus_message* m, char* type, const char** contents) {
    const auto* f = functions();
    return f != nullptr ? f->messagePeekType(m, type, contents) : notLoaded;
}

int sd_bus_message_skip(sd_bus_message* m, const char* types) {
    const auto* f = functions();
    return f != nullptr ? f->messageSkip(m, types) : notLoaded;
}
