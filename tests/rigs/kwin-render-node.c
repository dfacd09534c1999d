/* Preloaded into KWin nested in another Wayland compositor (its Wayland backend) where the
 * machine has no GPU: the backend opens the render node /dev/dri/renderD128 by that path and,
 * when there is none, leaves its buffer allocator unset, which its screen cast then calls
 * without a check and crashes. Opening /dev/null in its place gives Mesa's software allocator,
 * which makes no GPU buffers: the screen cast then falls back to buffers in memory. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>

static const char render_node[] = "/dev/dri/renderD128";

static const char* redirected(const char* path) {
    return path != NULL && strcmp(path, render_node) == 0 ? "/dev/null" : path;
}

static mode_t mode_of(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...);
    if (real == NULL) {
        real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    }
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    return real(redirected(path), flags, mode);
}

int open64(const char* path, int flags, ...) {
    static int (*real)(const char*, int, ...);
    if (real == NULL) {
        real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    }
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    return real(redirected(path), flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    static int (*real)(int, const char*, int, ...);
    if (real == NULL) {
        real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
    }
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    return real(dir, redirected(path), flags, mode);
}
