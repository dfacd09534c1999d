/* A monitor plugged into KWin for as long as this program runs, through KWin's screen cast
 * (zkde_screencast_unstable_v1, v2 or later):
 *
 *     kwin-virtual-output NAME WIDTH HEIGHT
 *
 * It asks for a stream of a new virtual output named NAME of WIDTH x HEIGHT logical pixels;
 * KWin makes the output with the stream and removes it when the stream is closed. Prints
 * "plugged NODE" (the stream's PipeWire node) once KWin made the stream, then keeps it until it
 * gets SIGTERM or SIGINT, then closes the stream and waits for KWin to take that in. A stream KWin
 * fails or closes ends the program with exit code 1.
 *
 * KWin offers the interface only to programs whose desktop entry lists it in
 * X-KDE-Wayland-Interfaces; the rig installs one for this executable. */
#include "zkde-screencast-unstable-v1-client-protocol.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/signalfd.h>
#include <wayland-client.h>

static struct zkde_screencast_unstable_v1* screencast;
static int ended;   /* KWin failed or closed the stream */

static void global_added(void* data, struct wl_registry* registry, uint32_t name,
                         const char* interface, uint32_t version) {
    (void)data;
    if (strcmp(interface, zkde_screencast_unstable_v1_interface.name) == 0 && version >= 2) {
        screencast = wl_registry_bind(registry, name, &zkde_screencast_unstable_v1_interface, 2);
    }
}

static void global_removed(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

static void stream_closed(void* data, struct zkde_screencast_stream_unstable_v1* stream) {
    (void)data;
    (void)stream;
    fprintf(stderr, "KWin closed the stream.\n");
    ended = 1;
}

static void stream_created(void* data, struct zkde_screencast_stream_unstable_v1* stream,
                           uint32_t node) {
    (void)data;
    (void)stream;
    printf("plugged %u\n", node);
    fflush(stdout);
}

static void stream_failed(void* data, struct zkde_screencast_stream_unstable_v1* stream,
                          const char* error) {
    (void)data;
    (void)stream;
    fprintf(stderr, "KWin failed the stream: %s\n", error);
    ended = 1;
}

static const struct zkde_screencast_stream_unstable_v1_listener stream_listener = {
    stream_closed, stream_created, stream_failed};

int main(int argc, char** argv) {
    if (argc != 4 || atoi(argv[2]) <= 0 || atoi(argv[3]) <= 0) {
        fprintf(stderr, "Usage: %s NAME WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    /* The signals arrive on a descriptor, polled with the connection's. */
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, NULL);
    const int signals = signalfd(-1, &stops, SFD_CLOEXEC);

    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "No Wayland display to connect to.\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (screencast == NULL) {
        fprintf(stderr,
                "The compositor offers this program no zkde_screencast_unstable_v1 (v2).\n");
        return 1;
    }
    struct zkde_screencast_stream_unstable_v1* stream =
        zkde_screencast_unstable_v1_stream_virtual_output(
            screencast, argv[1], atoi(argv[2]), atoi(argv[3]), wl_fixed_from_int(1),
            ZKDE_SCREENCAST_UNSTABLE_V1_POINTER_HIDDEN);
    zkde_screencast_stream_unstable_v1_add_listener(stream, &stream_listener, NULL);

    while (!ended) {
        while (wl_display_prepare_read(display) != 0) {
            wl_display_dispatch_pending(display);
        }
        wl_display_flush(display);
        struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {signals, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            wl_display_cancel_read(display);
            break;
        }
        if (fds[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0) {
                fprintf(stderr, "The connection to the compositor broke.\n");
                return 1;
            }
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) {
            fprintf(stderr, "The connection to the compositor broke.\n");
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            break;
        }
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            fprintf(stderr, "The compositor closed the connection.\n");
            return 1;
        }
    }
    zkde_screencast_stream_unstable_v1_close(stream);
    wl_display_roundtrip(display);
    zkde_screencast_unstable_v1_destroy(screencast);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return ended ? 1 : 0;
}
