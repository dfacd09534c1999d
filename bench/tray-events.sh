#!/usr/bin/env bash
# Measures how the tray application follows monitors plugged in, on the wlroots test compositor
# (monitors plugged and unplugged through its command pipe), each tray with a private session
# bus and a stand-in StatusNotifierWatcher:
#   - plug to menu: from writing `plug` to the pipe until GetLayout over com.canonical.dbusmenu
#     lists one item more (median of RUNS plugs), against `wlr-randr` run again and again until
#     it lists the new output (median of RUNS other plugs, interleaved, same run);
#   - plug to automatic preset: from writing `plug` until the first output change the preset
#     that claims the four screens makes (HEADLESS-1 switched off) shows to `wlr-randr` (median
#     of RUNS plugs; plain median, no standard tool is installed that applies such a rule);
#   - CPU time and wake-ups (voluntary and involuntary context switches of all its threads) over
#     IDLE seconds, the tray as it is beside the tray with ORVANE_DISPLAY_WATCH=off (which leaves
#     the display server's notifications unwatched, as the tray was before it followed them).
#     bench/tray-events.sh [RUNS] [IDLE]   (run scripts/build.sh release first: it needs the
#                                           Orvane executable and build/tests/wlr-test-compositor)
# RUNS is at most 9: the test compositor gives each plug a place of its own, 32 in all, and the
# three phases plug 3 × RUNS + 1 times.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-9}
((runs >= 1 && runs <= 9)) || { echo "RUNS must be 1 to 9." >&2; exit 2; }
idle=${2:-60}
orvane=${ORVANE:-$root/build/Sources/Orvane}
compositor=$root/build/tests/wlr-test-compositor
for program in "$orvane" "$compositor"; do
    [ -x "$program" ] || { echo "Build $program first: scripts/build.sh release" >&2; exit 1; }
done
command -v wlr-randr >/dev/null || { echo "wlr-randr is needed (scripts/setup-deps.sh)." >&2; exit 1; }

# shellcheck source=scripts/xorg-dummy.sh
source "$root/scripts/xorg-dummy.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-tray-events.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    bash "$root/scripts/wlroots-headless.sh" stop "$work/wlroots" >/dev/null 2>&1 || true
    xorg_dummy_stop || true
    rm -rf "$work"
}
trap cleanup EXIT

# The tray icon's Qt runs on a dummy Xorg, as in the tray's integration tests; the displays it
# lists and switches are the compositor's (WAYLAND_DISPLAY).
xorg_dummy_start 1 >/dev/null

socket=$(bash "$root/scripts/wlroots-headless.sh" start test "$work/wlroots" "$compositor" \
    --commands "$work/wlroots/commands" --output "1920x1080:ACM:Orvane Test:S0" \
    --output "2560x1440:ACM:Orvane Test:S1" --output "1680x1050:ACM:Orvane Test:S2")
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS

# Two homes, each with its own bus and watcher: two trays on one bus would be one.
for tray in on off; do
    home=$work/$tray
    mkdir -p "$home/.config/io.orvane.Orvane" "$home/.local/share"
    echo '{"hasSeenSettings": true}' >"$home/.config/io.orvane.Orvane/defaults.json"
    address=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$home/bus.pid")
    echo "$address" >"$home/bus"
    pids+=("$(cat "$home/bus.pid")")
    DBUS_SESSION_BUS_ADDRESS=$address /usr/bin/python3 -m dbusmock --session \
        --template "$root/tests/support/status_notifier_watcher.py" >/dev/null 2>&1 &
    pids+=($!)
done

/usr/bin/python3 - "$runs" "$idle" "$orvane" "$work" "$root" <<'PY'
import os, statistics, subprocess, sys, time
import dbus
import dbus.bus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

runs, idle, orvane, work, root = int(sys.argv[1]), int(sys.argv[2]), *sys.argv[3:]
fifo = f"{work}/wlroots/commands"
new_monitor = "1920x1080:ACM:Orvane Test:S3"
DBusGMainLoop(set_as_default=True)

def environment(tray):
    home = f"{work}/{tray}"
    return {**os.environ, "HOME": home, "XDG_CONFIG_HOME": f"{home}/.config",
            "XDG_DATA_HOME": f"{home}/.local/share",
            "DBUS_SESSION_BUS_ADDRESS": open(f"{home}/bus").read().strip()}

def connect(tray):
    bus = dbus.bus.BusConnection(environment(tray)["DBUS_SESSION_BUS_ADDRESS"])
    deadline = time.monotonic() + 10
    while not bus.name_has_owner("org.kde.StatusNotifierWatcher"):
        if time.monotonic() > deadline:
            sys.exit("The stand-in StatusNotifierWatcher did not start.")
        time.sleep(0.05)
    return bus

buses = {tray: connect(tray) for tray in ("on", "off")}

def start(tray, extra=None):
    """Starts a tray in home `tray`; returns the process and its menu's proxy."""
    bus, loop, registered = buses[tray], GLib.MainLoop(), []
    def on_registered(service):
        registered.append(str(service))
        loop.quit()
    match = bus.add_signal_receiver(on_registered, "StatusNotifierItemRegistered",
                                    "org.kde.StatusNotifierWatcher")
    process = subprocess.Popen([orvane], env={**environment(tray), **(extra or {})},
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    timeout = GLib.timeout_add(15000, loop.quit)
    loop.run()
    GLib.source_remove(timeout)
    match.remove()
    if not registered:
        process.kill()
        sys.exit("Orvane never registered a tray item.")
    menu = dbus.Interface(bus.get_object(registered[0], "/MenuBar"), "com.canonical.dbusmenu")
    return process, menu

def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()

def labels(menu):
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    found = []
    def walk(item):
        found.append(str(item[1].get("label", "")))
        for child in item[2]:
            walk(child)
    walk(layout)
    return found

def command(line):
    descriptor = os.open(fifo, os.O_WRONLY)
    try:
        os.write(descriptor, (line + "\n").encode())
    finally:
        os.close(descriptor)
    return time.perf_counter()

def heads():
    """The outputs as wlr-randr lists them: name -> whether enabled."""
    listed, name = {}, None
    for line in subprocess.run(["wlr-randr"], capture_output=True, text=True).stdout.splitlines():
        if line and not line[0].isspace():
            name = line.split()[0]
            listed[name] = True
        elif name and line.strip().startswith("Enabled:"):
            listed[name] = line.split()[1] == "yes"
    return listed

def until(condition, what, limit=10.0):
    deadline = time.perf_counter() + limit
    while not condition():
        if time.perf_counter() > deadline:
            sys.exit(f"Waited {limit:.0f} s in vain for {what}; the outputs: {heads()}")
        time.sleep(0.002)
    return time.perf_counter()

def plugged():
    """Plugs the monitor in; returns the time of the write and the new head's name."""
    before = set(heads())
    written = command("plug " + new_monitor)
    until(lambda: len(heads()) > len(before), "the plugged output")
    return written, (set(heads()) - before).pop()

def unplug(name, settle=0.8):
    command("unplug " + name)
    until(lambda: name not in heads(), "the unplugged output to go")
    time.sleep(settle)  # the tray's settled change and the rule's check are over

# Phase 1: plug to the menu's new layout, and plug to wlr-randr listing it.
process, menu = start("on")
time.sleep(1)
baseline = labels(menu)
to_menu, to_randr = [], []
for _ in range(runs):
    before = set(heads())
    written = command("plug " + new_monitor)
    shown = until(lambda: len(labels(menu)) > len(baseline), "the menu to list it")
    to_menu.append(shown - written)
    unplug((set(heads()) - before).pop())
    before = set(heads())
    written = command("plug " + new_monitor)
    seen = until(lambda: len(heads()) > len(before), "wlr-randr to list it")
    to_randr.append(seen - written)
    unplug((set(heads()) - before).pop())
stop(process)

# The screens' identities, as the tray's listing records them, and a preset that claims all four
# and switches HEADLESS-1 off.
_, head = plugged()
listing = subprocess.run(["bash", f"{root}/scripts/display-uuids.sh", orvane],
                         env=environment("on"), capture_output=True, text=True, check=True)
unplug(head, 0.2)
def number(connector):
    value = 2166136261
    for byte in connector.encode():
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return str(value)
uuids = {line.split("\t")[0]: line.split("\t")[1] for line in listing.stdout.splitlines()}
panel = uuids[number("HEADLESS-1")]
preset = {"presets": [{"id": "5a1f3c2e-8b4d-4e6f-9a7b-1c2d3e4f5a6b", "name": "Docked",
                       "disconnectedDisplays": {panel: "Panel"},
                       "applyWhenAttached": sorted(uuids.values())}]}
if len(uuids) != 4:
    sys.exit(f"Expected four screens listed, found: {listing.stdout!r}")
import json
os.makedirs(f"{work}/on/.local/share/Orvane", exist_ok=True)
with open(f"{work}/on/.local/share/Orvane/presets.json", "w") as file:
    json.dump(preset, file)

# Phase 2: plug to the automatic preset's first switch.
process, menu = start("on")
time.sleep(1)
to_switch = []
for _ in range(runs):
    if not heads()["HEADLESS-1"]:
        sys.exit("HEADLESS-1 is dark before the plug.")
    before = set(heads())
    written = command("plug " + new_monitor)
    switched = until(lambda: not heads().get("HEADLESS-1", True), "the preset")
    to_switch.append(switched - written)
    unplug((set(heads()) - before).pop())
    # Lit again by another program: the tray lets go of it.
    subprocess.run(["wlr-randr", "--output", "HEADLESS-1", "--on"], check=True)
    until(lambda: heads()["HEADLESS-1"], "HEADLESS-1 lit again")
    time.sleep(0.8)
stop(process)
os.remove(f"{work}/on/.local/share/Orvane/presets.json")

# Phase 3: idle, the two trays side by side.
def usage(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    switches = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            for line in open(f"/proc/{pid}/task/{task}/status"):
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    switches += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended; its switches are gone from the count either way
    return cpu, switches

trays = {"watch on": start("on")[0], "watch off": start("off", {"ORVANE_DISPLAY_WATCH": "off"})[0]}
time.sleep(2)
first = {name: usage(p.pid) for name, p in trays.items()}
time.sleep(idle)
last = {name: usage(p.pid) for name, p in trays.items()}
for process in trays.values():
    stop(process)

def median_ms(values):
    return statistics.median(values) * 1000
print(f"Following plugged monitors on the wlroots test compositor ({runs} plugs each, {idle} s idle):")
print(f"  plug to the menu's new layout   {median_ms(to_menu):8.1f} ms  (range "
      f"{min(to_menu) * 1000:.1f}–{max(to_menu) * 1000:.1f})")
print(f"  plug to wlr-randr listing it    {median_ms(to_randr):8.1f} ms  (range "
      f"{min(to_randr) * 1000:.1f}–{max(to_randr) * 1000:.1f})")
print(f"  ratio                           {median_ms(to_menu) / median_ms(to_randr):8.2f}")
print(f"  plug to the preset's 1st switch {median_ms(to_switch):8.1f} ms  (range "
      f"{min(to_switch) * 1000:.1f}–{max(to_switch) * 1000:.1f})")
print(f"  {'idle, over ' + str(idle) + ' s':30} {'watch on':>10} {'watch off':>10}")
print(f"  {'CPU time':30} {(last['watch on'][0] - first['watch on'][0]) * 1000:8.0f}ms"
      f" {(last['watch off'][0] - first['watch off'][0]) * 1000:8.0f}ms")
print(f"  {'wake-ups (context switches)':30} {last['watch on'][1] - first['watch on'][1]:10d}"
      f" {last['watch off'][1] - first['watch off'][1]:10d}")
PY
