#!/usr/bin/env bash
# Measures the tray application against a minimal Qt tray application with a static menu
# (bench/minimal-tray, built here), both on the same dummy Xorg with a private session bus and a
# stand-in StatusNotifierWatcher, and prints the ratios:
#   - start: from exec to the tray item registered with the watcher (median of RUNS starts);
#   - menu: AboutToShow followed by GetLayout over com.canonical.dbusmenu (median of 50);
#   - resident memory two seconds after start;
#   - CPU time and bytes written to disk over IDLE seconds of idling (both running side by side).
# Start and menu are also measured for Orvane with ORVANE_DISPLAY_WATCH=off ("watch off"), where
# it does not follow the display server's notifications and so lists the displays at every
# opening of its menu, as it did before it followed them.
# Aim: start and menu within 1.2 × the minimal application, idle CPU and disk writes about 0.
#     bench/tray.sh [RUNS] [IDLE]     (builds nothing of Orvane: run scripts/build.sh release first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
idle=${2:-60}
orvane=${ORVANE:-$root/build/Sources/Orvane}
[ -x "$orvane" ] || { echo "Build Orvane first: scripts/build.sh release" >&2; exit 1; }

# shellcheck source=scripts/xorg-dummy.sh
source "$root/scripts/xorg-dummy.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-tray-bench.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    xorg_dummy_stop || true
    rm -rf "$work"
}
trap cleanup EXIT

# The yardstick, built with the same compiler and flags as a release build.
g++ -std=c++20 -O2 -fPIC "$root/bench/minimal-tray/main.cpp" -o "$work/minimal-tray" \
    $(pkg-config --cflags --libs Qt6Widgets Qt6Gui Qt6Core)

xorg_dummy_start 3 >/dev/null
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME/io.orvane.Orvane"
echo '{"hasSeenSettings": true}' >"$XDG_CONFIG_HOME/io.orvane.Orvane/defaults.json"
DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb
pids+=("$(cat "$work/bus.pid")")
/usr/bin/python3 -m dbusmock --session --template "$root/tests/support/status_notifier_watcher.py" \
    >/dev/null 2>&1 &
pids+=($!)

/usr/bin/python3 - "$runs" "$idle" "$orvane" "$work/minimal-tray" <<'PY'
import os, statistics, subprocess, sys, time
import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

runs, idle, orvane, minimal = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
deadline = time.monotonic() + 10
while not bus.name_has_owner("org.kde.StatusNotifierWatcher"):
    if time.monotonic() > deadline:
        sys.exit("The stand-in StatusNotifierWatcher did not start.")
    time.sleep(0.05)

loop = GLib.MainLoop()
registered = []
def on_registered(service):
    registered.append((time.perf_counter(), str(service)))
    loop.quit()
bus.add_signal_receiver(on_registered, "StatusNotifierItemRegistered",
                        "org.kde.StatusNotifierWatcher")

def start(app):
    """Starts a tray application; returns the process, its item's bus name, seconds to it."""
    argv, extra = app
    registered.clear()
    begin = time.perf_counter()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env={**os.environ, **extra})
    timeout = GLib.timeout_add(15000, loop.quit)
    loop.run()
    GLib.source_remove(timeout)
    if not registered:
        process.kill()
        sys.exit(f"{argv[0]} never registered a tray item.")
    return process, registered[0][1], registered[0][0] - begin

def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()

def menu_seconds(service):
    menu = dbus.Interface(bus.get_object(service, "/MenuBar"), "com.canonical.dbusmenu")
    samples = []
    for _ in range(50):
        begin = time.perf_counter()
        menu.AboutToShow(0)
        menu.GetLayout(0, -1, dbus.Array([], signature="s"))
        samples.append(time.perf_counter() - begin)
    return statistics.median(samples)

def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0

def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

def written_bytes(pid):
    for line in open(f"/proc/{pid}/io"):
        if line.startswith("write_bytes:"):
            return int(line.split()[1])
    return 0

apps = {"Orvane": ([orvane], {}), "watch off": ([orvane], {"ORVANE_DISPLAY_WATCH": "off"}),
        "minimal": ([minimal], {})}
starts = {name: [] for name in apps}
for _ in range(runs):
    # Interleaved, so that the machine's load falls on both alike.
    for name, app in apps.items():
        process, _, seconds = start(app)
        starts[name].append(seconds)
        stop(process)

# The menus one application at a time: two of Orvane would be one (the second hands over).
menus = {}
for name, app in apps.items():
    process, service, _ = start(app)
    menus[name] = menu_seconds(service)
    stop(process)
apps.pop("watch off")
running = {name: start(app) for name, app in apps.items()}
time.sleep(2)
rss = {name: rss_kib(process.pid) for name, (process, _, _) in running.items()}
before = {name: (cpu_seconds(p.pid), written_bytes(p.pid)) for name, (p, _, _) in running.items()}
time.sleep(idle)
after = {name: (cpu_seconds(p.pid), written_bytes(p.pid)) for name, (p, _, _) in running.items()}
for process, _, _ in running.values():
    stop(process)

def ratio(a, b):
    return a / b if b else float("inf")
start_ms = {name: statistics.median(values) * 1000 for name, values in starts.items()}
menu_ms = {name: seconds * 1000 for name, seconds in menus.items()}
cpu_ms = {name: (after[name][0] - before[name][0]) * 1000 for name in apps}
disk = {name: after[name][1] - before[name][1] for name in apps}
mib = {name: kib / 1024 for name, kib in rss.items()}
print(f"Tray applications on a dummy Xorg with a stand-in watcher ({runs} starts, {idle} s idle):")
print(f"  {'':28} {'Orvane':>10} {'watch off':>10} {'minimal':>10} {'ratio':>7} {'off ratio':>9}")
def row(label, values, unit, digits, ratios=True):
    cells = "".join(f" {values[name]:{10 - len(unit)}.{digits}f}{unit}" if name in values
                    else f" {'':>10}" for name in ("Orvane", "watch off", "minimal"))
    tail = (f" {ratio(values['Orvane'], values['minimal']):7.2f}"
            + (f" {ratio(values['watch off'], values['minimal']):9.2f}"
               if "watch off" in values else "")) if ratios else ""
    print(f"  {label:28}{cells}{tail}")
row("start to item registered", start_ms, "ms", 1)
row("AboutToShow + GetLayout", menu_ms, "ms", 2)
row("resident memory", mib, "MB", 1)
row("CPU time while idle", cpu_ms, "ms", 0, ratios=False)
row("bytes written while idle", disk, "", 0, ratios=False)
PY
