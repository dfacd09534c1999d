// Preloaded into a program under test: every open of a file whose path ends with the text in
// ORVANE_COUNTED_OPENS writes the line "counted open" to standard error, so that a test counts how
// often the program reads that file. The opens themselves are libc's own, found with RTLD_NEXT.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

void note(const char* path) {
    const char* wanted = getenv("ORVANE_COUNTED_OPENS");
    if (wanted == nullptr || *wanted == '\0' || path == nullptr) {
        return;
    }
    const size_t length = strlen(path);
    const size_t suffix = strlen(wanted);
    if (length >= suffix && strcmp(path + length - suffix, wanted) == 0) {
        static const char line[] = "counted open\n";
        [[maybe_unused]] const ssize_t written = write(2, line, sizeof line - 1);
    }
}

// The mode argument, which the caller passes only when the flags create a file.
mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(arguments, unsigned int))
               : 0;
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

#define ORVANE_COUNTED_OPEN(name)                                                                  \
    extern "C" __attribute__((visibility("default"))) int name(const char* path, int flags, ...) { \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = modeOf(flags, arguments);                                              \
        va_end(arguments);                                                                         \
        note(path);                                                                                \
        static const Open real = next<Open>(#name);                                                \
        return real(path, flags, mode);                                                            \
    }

#define ORVANE_COUNTED_OPENAT(name)                                                                \
    extern "C" __attribute__((visibility("default"))) int name(int folder, const char* path,       \
                                                               int flags, ...) {                   \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = modeOf(flags, arguments);                                              \
        va_end(arguments);                                                                         \
        note(path);                                                                                \
        static const OpenAt real = next<OpenAt>(#name);                                            \
        return real(folder, path, flags, mode);                                                    \
    }

ORVANE_COUNTED_OPEN(open)
ORVANE_COUNTED_OPEN(open64)
ORVANE_COUNTED_OPENAT(openat)
ORVANE_COUNTED_OPENAT(openat64)
