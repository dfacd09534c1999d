/* Input for the Plasma rig's tests through KWin's fake-input protocol (org_kde_kwin_fake_input),
 * as a user's keyboard and pointer would give it:
 *
 *     kde-fake-input keys KEYCODE…      presses the keys in order, then lets go in reverse
 *                                       (Linux key codes: 29 Ctrl, 56 Alt, 2 for "1" …)
 *     kde-fake-input click X Y          moves the pointer to X,Y and clicks the left button
 *     kde-fake-input right-click X Y    the same with the right button
 *
 * KWin offers the interface only to programs whose desktop entry lists it in
 * X-KDE-Wayland-Interfaces; the rig installs one for this executable. */
#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* fake_input;

static void global_added(void* data, struct wl_registry* registry, uint32_t name,
                         const char* interface, uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    }
}

static void global_removed(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

/* A tenth of a second. */
static void pause_briefly(void) {
    const struct timespec pause = {0, 100 * 1000 * 1000};
    nanosleep(&pause, NULL);
}

int main(int argc, char** argv) {
    const int keys = strcmp(argv[argc > 1 ? 1 : 0], "keys") == 0;
    const int left = argc > 1 && strcmp(argv[1], "click") == 0;
    const int right = argc > 1 && strcmp(argv[1], "right-click") == 0;
    if (argc < 3 || !(keys || left || right) || ((left || right) && argc != 4)) {
        fprintf(stderr, "Usage: %s keys KEYCODE… | click X Y | right-click X Y\n", argv[0]);
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "No Wayland display to connect to.\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (fake_input == NULL) {
        fprintf(stderr, "The compositor offers this program no org_kde_kwin_fake_input (v4).\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "Orvane tests", "Presses keys in a test");
    if (keys) {
        for (int i = 2; i < argc; ++i) {
            org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)atoi(argv[i]), 1);
            wl_display_roundtrip(display);
        }
        for (int i = argc - 1; i >= 2; --i) {
            org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)atoi(argv[i]), 0);
            wl_display_roundtrip(display);
        }
    } else {
        org_kde_kwin_fake_input_pointer_motion_absolute(
            fake_input, wl_fixed_from_int(atoi(argv[2])), wl_fixed_from_int(atoi(argv[3])));
        wl_display_roundtrip(display);
        /* A roundtrip only says that KWin has read the request. A press that follows the move
         * at once can reach the window under the pointer before KWin has handed it the pointer
         * (the window then never sees the press, only a release, and no click comes of it):
         * like a hand, the click waits a moment after the move, and holds the button a moment. */
        pause_briefly();
        const uint32_t button = right ? BTN_RIGHT : BTN_LEFT;
        org_kde_kwin_fake_input_button(fake_input, button, 1);
        wl_display_roundtrip(display);
        pause_briefly();
        org_kde_kwin_fake_input_button(fake_input, button, 0);
    }
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
