// A small Wayland compositor on wlroots' headless backend that offers the output manager
// (zwlr_output_manager_v1) for Orvane's tests, and nothing else: no rendering, no clients' windows.
//
//   wlr-test-compositor --socket NAME [--refuse HEADLESS-N] [--refuse-all-off]
//                       [--commands FIFO] --output WxH[*S]:MAKE:MODEL:SERIAL …
//
// Each --output adds a head (HEADLESS-1, HEADLESS-2, … in order) offering its size as the
// preferred mode and 1024×768 besides, lit side by side from the origin at scale S (1 where none
// is given). Its state is
// kept here: headless outputs of this wlroots cannot be switched off, so "off" takes the output
// out of the layout and reports it disabled, with no mode. A configuration is answered with
// `succeeded` and then the new state and `done`, as wlroots compositors do; `--refuse` makes every
// configuration that changes that head fail, `--refuse-all-off` every one that switches all heads
// off. Prints "ready" once clients can connect; ends on SIGTERM or SIGINT.
//
// With --commands, monitors are plugged in and unplugged while it runs: it makes FIFO a named
// pipe and takes one command a line from it, "plug WxH[*S]:MAKE:MODEL:SERIAL" (a head more, lit
// to the right of the others) or "unplug HEADLESS-N" (the head goes, as a monitor whose cable is
// pulled). Each is reported to clients as the heads' change and `done`.
#define _POSIX_C_SOURCE 200809L
#define WLR_USE_UNSTABLE
#include <fcntl.h>
#include <signal.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-server-core.h>
#include <wlr/backend.h>
#include <wlr/backend/headless.h>
#include <wlr/types/wlr_output.h>
#include <wlr/types/wlr_output_layout.h>
#include <wlr/types/wlr_output_management_v1.h>
#include <wlr/util/log.h>

#define MAX_HEADS 32

struct head {
    struct wlr_output* output;
    struct wlr_output_mode modes[2];
    bool enabled;
    struct wlr_output_mode* mode;
    int32_t x, y;
    enum wl_output_transform transform;
    float scale;
};

static struct {
    struct wl_display* display;
    struct wlr_output_layout* layout;
    struct wlr_output_manager_v1* manager;
    struct head heads[MAX_HEADS];
    int count;
    const char* refuse;
    bool refuseAllOff;
    struct wlr_backend* backend;
    char pending[512];
    size_t pendingLength;
} rig;

static struct head* headOf(struct wlr_output* output) {
    for (int i = 0; i < rig.count; ++i) {
        if (output != NULL && rig.heads[i].output == output) {
            return &rig.heads[i];
        }
    }
    return NULL;
}

// Tells every client the state kept here; the manager sends what changed, then `done`.
static void publish(void) {
    struct wlr_output_configuration_v1* config = wlr_output_configuration_v1_create();
    for (int i = 0; i < rig.count; ++i) {
        struct head* h = &rig.heads[i];
        if (h->output == NULL) {
            continue; // unplugged
        }
        struct wlr_output_configuration_head_v1* state =
            wlr_output_configuration_head_v1_create(config, h->output);
        state->state.enabled = h->enabled;
        state->state.mode = h->enabled ? h->mode : NULL;
        state->state.x = h->x;
        state->state.y = h->y;
        state->state.transform = h->transform;
        state->state.scale = h->scale;
        if (h->enabled) {
            wlr_output_layout_add(rig.layout, h->output, h->x, h->y);
        } else {
            wlr_output_layout_remove(rig.layout, h->output);
        }
    }
    wlr_output_manager_v1_set_configuration(rig.manager, config);
}

// The mode a configured head asks for: one of its own, or the one of the custom size.
static struct wlr_output_mode* askedMode(struct head* h,
                                         const struct wlr_output_head_v1_state* state) {
    if (state->mode != NULL) {
        return state->mode;
    }
    for (int m = 0; m < 2; ++m) {
        if (h->modes[m].width == state->custom_mode.width &&
            h->modes[m].height == state->custom_mode.height) {
            return &h->modes[m];
        }
    }
    return NULL;
}

// Whether `config` can be applied; applies it when `apply`.
static bool configure(struct wlr_output_configuration_v1* config, bool apply) {
    struct wlr_output_configuration_head_v1* c;
    bool anyOn = false;
    wl_list_for_each(c, &config->heads, link) {
        struct head* h = headOf(c->state.output);
        if (h == NULL) {
            return false;
        }
        struct wlr_output_mode* mode = c->state.enabled ? askedMode(h, &c->state) : NULL;
        if (c->state.enabled && mode == NULL) {
            return false;
        }
        const bool changes = c->state.enabled != h->enabled ||
                             (c->state.enabled &&
                              (mode != h->mode || c->state.x != h->x || c->state.y != h->y ||
                               c->state.transform != h->transform || c->state.scale != h->scale));
        if (rig.refuse != NULL && changes && strcmp(h->output->name, rig.refuse) == 0) {
            return false;
        }
        anyOn = anyOn || c->state.enabled;
    }
    if (!anyOn && rig.refuseAllOff) {
        return false;
    }
    if (apply) {
        wl_list_for_each(c, &config->heads, link) {
            struct head* h = headOf(c->state.output);
            h->enabled = c->state.enabled;
            if (h->enabled) {
                h->mode = askedMode(h, &c->state);
                h->x = c->state.x;
                h->y = c->state.y;
                h->transform = c->state.transform;
                h->scale = c->state.scale;
            }
        }
    }
    return true;
}

static void answer(struct wlr_output_configuration_v1* config, bool apply) {
    if (configure(config, apply)) {
        wlr_output_configuration_v1_send_succeeded(config);
        wlr_output_configuration_v1_destroy(config);
        if (apply) {
            publish();
        }
    } else {
        wlr_output_configuration_v1_send_failed(config);
        wlr_output_configuration_v1_destroy(config);
    }
}

// Adds a head for "WxH[*S]:MAKE:MODEL:SERIAL", lit to the right of the lit ones; false when the
// text is not one.
static bool addHead(const char* text) {
    int width = 0;
    int height = 0;
    float scale = 1;
    char make[56] = "";
    char model[16] = "";
    char serial[16] = "";
    // Fields may be empty: "WxH:::" is a head that tells nothing about its monitor.
    if (rig.count >= MAX_HEADS || sscanf(text, "%dx%d*%f", &width, &height, &scale) < 2 ||
        width <= 0 || height <= 0 || !(scale > 0)) {
        return false;
    }
    const char* fields[3] = {NULL, NULL, NULL};
    const char* colon = strchr(text, ':');
    for (int f = 0; f < 3 && colon != NULL; ++f) {
        fields[f] = colon + 1;
        colon = strchr(colon + 1, ':');
    }
    char* targets[3] = {make, model, serial};
    size_t sizes[3] = {sizeof make, sizeof model, sizeof serial};
    for (int f = 0; f < 3; ++f) {
        if (fields[f] != NULL) {
            const char* end = strchr(fields[f], ':');
            size_t length = end != NULL ? (size_t)(end - fields[f]) : strlen(fields[f]);
            snprintf(targets[f], sizes[f], "%.*s", (int)length, fields[f]);
        }
    }
    int32_t right = 0;
    for (int i = 0; i < rig.count; ++i) {
        struct head* other = &rig.heads[i];
        if (other->output != NULL && other->enabled) {
            const int32_t end = other->x + (int32_t)(other->mode->width / other->scale + 0.5f);
            right = end > right ? end : right;
        }
    }
    struct head* h = &rig.heads[rig.count++];
    h->output = wlr_headless_add_output(rig.backend, (unsigned)width, (unsigned)height);
    snprintf(h->output->make, sizeof h->output->make, "%s", make);
    snprintf(h->output->model, sizeof h->output->model, "%s", model);
    snprintf(h->output->serial, sizeof h->output->serial, "%s", serial);
    h->modes[0] = (struct wlr_output_mode){width, height, 60000, true, {NULL, NULL}};
    h->modes[1] = (struct wlr_output_mode){1024, 768, 60000, false, {NULL, NULL}};
    wl_list_insert(h->output->modes.prev, &h->modes[0].link);
    wl_list_insert(h->output->modes.prev, &h->modes[1].link);
    h->enabled = true;
    h->mode = &h->modes[0];
    h->x = right;
    h->y = 0;
    h->transform = WL_OUTPUT_TRANSFORM_NORMAL;
    h->scale = scale;
    return true;
}

// Takes the head named `name` away as an unplugged monitor; false when there is none.
static bool removeHead(const char* name) {
    for (int i = 0; i < rig.count; ++i) {
        struct head* h = &rig.heads[i];
        if (h->output != NULL && strcmp(h->output->name, name) == 0) {
            wlr_output_layout_remove(rig.layout, h->output);
            // The modes are this program's own: out of the output's list before wlroots frees it.
            wl_list_remove(&h->modes[0].link);
            wl_list_remove(&h->modes[1].link);
            struct wlr_output* output = h->output;
            h->output = NULL;
            wlr_output_destroy(output);
            return true;
        }
    }
    return false;
}

static void command(const char* line) {
    bool done = false;
    if (strncmp(line, "plug ", 5) == 0) {
        done = addHead(line + 5);
    } else if (strncmp(line, "unplug ", 7) == 0) {
        done = removeHead(line + 7);
    }
    if (done) {
        publish();
    } else {
        fprintf(stderr, "Unknown command: %s\n", line);
    }
}

static int onCommands(int fd, uint32_t mask, void* data) {
    (void)mask;
    (void)data;
    ssize_t got;
    while ((got = read(fd, rig.pending + rig.pendingLength,
                       sizeof rig.pending - 1 - rig.pendingLength)) > 0) {
        rig.pendingLength += (size_t)got;
        rig.pending[rig.pendingLength] = '\0';
        char* newline;
        while ((newline = strchr(rig.pending, '\n')) != NULL) {
            *newline = '\0';
            command(rig.pending);
            const size_t used = (size_t)(newline + 1 - rig.pending);
            memmove(rig.pending, newline + 1, rig.pendingLength - used + 1);
            rig.pendingLength -= used;
        }
        if (rig.pendingLength == sizeof rig.pending - 1) {
            rig.pendingLength = 0; // a line too long for any command
        }
    }
    return 0;
}

static void onApply(struct wl_listener* listener, void* data) {
    (void)listener;
    answer(data, true);
}

static void onTest(struct wl_listener* listener, void* data) {
    (void)listener;
    answer(data, false);
}

static int onSignal(int signal, void* data) {
    (void)signal;
    (void)data;
    wl_display_terminate(rig.display);
    return 0;
}

static int usage(void) {
    fprintf(stderr, "usage: wlr-test-compositor --socket NAME [--refuse HEADLESS-N] "
                    "[--refuse-all-off] --output WxH[*S]:MAKE:MODEL:SERIAL …\n");
    return 2;
}

int main(int argc, char** argv) {
    const char* socket = NULL;
    const char* commands = NULL;
    const char* outputs[MAX_HEADS];
    int wanted = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--socket") == 0 && i + 1 < argc) {
            socket = argv[++i];
        } else if (strcmp(argv[i], "--refuse") == 0 && i + 1 < argc) {
            rig.refuse = argv[++i];
        } else if (strcmp(argv[i], "--refuse-all-off") == 0) {
            rig.refuseAllOff = true;
        } else if (strcmp(argv[i], "--commands") == 0 && i + 1 < argc) {
            commands = argv[++i];
        } else if (strcmp(argv[i], "--output") == 0 && i + 1 < argc && wanted < MAX_HEADS) {
            outputs[wanted++] = argv[++i];
        } else {
            return usage();
        }
    }
    if (socket == NULL || wanted == 0) {
        return usage();
    }
    wlr_log_init(WLR_ERROR, NULL);
    rig.display = wl_display_create();
    struct wlr_backend* backend = wlr_headless_backend_create(rig.display);
    rig.backend = backend;
    if (backend == NULL || !wlr_backend_start(backend)) {
        fprintf(stderr, "The headless backend could not be started.\n");
        return 1;
    }
    rig.layout = wlr_output_layout_create();
    rig.manager = wlr_output_manager_v1_create(rig.display);
    struct wl_listener apply = {.notify = onApply};
    struct wl_listener test = {.notify = onTest};
    wl_signal_add(&rig.manager->events.apply, &apply);
    wl_signal_add(&rig.manager->events.test, &test);

    for (int i = 0; i < wanted; ++i) {
        if (!addHead(outputs[i])) {
            return usage();
        }
    }
    publish();

    if (wl_display_add_socket(rig.display, socket) != 0) {
        fprintf(stderr, "The socket %s could not be made.\n", socket);
        return 1;
    }
    struct wl_event_loop* loop = wl_display_get_event_loop(rig.display);
    struct wl_event_source* term = wl_event_loop_add_signal(loop, SIGTERM, onSignal, NULL);
    struct wl_event_source* interrupt = wl_event_loop_add_signal(loop, SIGINT, onSignal, NULL);
    struct wl_event_source* commandSource = NULL;
    if (commands != NULL) {
        // Opened for writing too, so that a writer that closes it never leaves it at its end.
        if (mkfifo(commands, 0600) != 0 && access(commands, F_OK) != 0) {
            fprintf(stderr, "The command pipe %s could not be made.\n", commands);
            return 1;
        }
        const int fd = open(commands, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            fprintf(stderr, "The command pipe %s could not be opened.\n", commands);
            return 1;
        }
        commandSource = wl_event_loop_add_fd(loop, fd, WL_EVENT_READABLE, onCommands, NULL);
    }
    printf("ready\n");
    fflush(stdout);
    wl_display_run(rig.display);

    wl_event_source_remove(term);
    wl_event_source_remove(interrupt);
    if (commandSource != NULL) {
        wl_event_source_remove(commandSource);
    }
    // The modes are this program's own: out of the outputs' lists before wlroots frees them.
    for (int i = 0; i < rig.count; ++i) {
        if (rig.heads[i].output != NULL) {
            wl_list_remove(&rig.heads[i].modes[0].link);
            wl_list_remove(&rig.heads[i].modes[1].link);
        }
    }
    wl_display_destroy_clients(rig.display);
    wl_display_destroy(rig.display);
    wlr_output_layout_destroy(rig.layout);
    return 0;
}
