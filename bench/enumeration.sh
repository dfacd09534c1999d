#!/usr/bin/env bash
# Times one display enumeration by `Orvane --list` (the whole process) against the display
# server's own tools on the same server, at 3 and at 16 lit monitors, and prints the ratios, and
# the ratios of their peak resident memory:
#   - on the dummy Xorg, against `xrandr --query` and `xrandr --listmonitors`;
#   - on GNOME's compositor headless (virtual monitors), against
#     `gdbus call … GetCurrentState`, the one call Orvane's listing makes there too;
#   - on KDE Plasma's compositor headless (virtual outputs), against `kscreen-doctor -o` on
#     Qt's Wayland platform. kscreen-doctor never verifies a switch: the last lines show what
#     each says of a switch KWin would refuse (disabling its only output).
#   - on the wlroots test compositor (tests/rigs, built with the tests), against `wlr-randr`,
#     which reads the same output manager.
# And the start of the executable alone: a usage error (`Orvane --test-cycle` without its UUID)
# against spawning `/bin/true`.
# The aims: `Orvane --list` in half the time of the server's tool, with no more memory than
# `xrandr --query`; a usage error within 1.5 times the spawn of `/bin/true`. Not a pass/fail
# test: the figures are medians of interleaved runs, as ratios of commands run side by side.
#     bench/enumeration.sh [RUNS]        (builds nothing: run scripts/build.sh release first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-100}
orvane=${ORVANE:-$root/build/Sources/Orvane}
[ -x "$orvane" ] || { echo "Build Orvane first: scripts/build.sh release" >&2; exit 1; }
# shellcheck source=scripts/xorg-dummy.sh
source "$root/scripts/xorg-dummy.sh"
# shellcheck source=scripts/mutter-headless.sh
source "$root/scripts/mutter-headless.sh"
# shellcheck source=scripts/kwin-headless.sh
source "$root/scripts/kwin-headless.sh"
home=$(mktemp -d)
mutter_dir=$home/mutter
wlroots_dir=$home/wlroots
kwin_dir=$home/kwin
trap 'xorg_dummy_stop; mutter_headless_stop "$mutter_dir"; kwin_headless_stop "$kwin_dir";
      "$root/scripts/wlroots-headless.sh" stop "$wlroots_dir"; rm -rf "$home"' EXIT

# measure LABEL NAME ARGV… [-- NAME ARGV…]…: the first command against each of the others.
# Every command must exit with 0, but the first with $first_exit when that is set.
measure() {
    HOME=$home XDG_CONFIG_HOME=$home/.config python3 - "$runs" "$@" <<'PY'
import os, statistics, subprocess, sys, tempfile, time
runs, label = int(sys.argv[1]), sys.argv[2]
first_exit = int(os.environ.get("first_exit") or 0)
commands, current = {}, None
for word in sys.argv[3:]:
    if current is None:
        current = word
        commands[current] = []
    elif word == "--":
        current = None
    else:
        commands[current].append(word)
times = {name: [] for name in commands}
for _ in range(runs):
    # Interleaved, so that the machine's load falls on all of them alike.
    for name, argv in commands.items():
        start = time.perf_counter()
        done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        times[name].append(time.perf_counter() - start)
        if done.returncode != (first_exit if name == sys.argv[3] else 0):
            sys.exit(f"{name} failed: {done.stderr.decode()}")
median = {name: statistics.median(values) * 1000 for name, values in times.items()}
print(f"{label}, median of {runs} runs:")
for name, ms in median.items():
    print(f"  {name:28} {ms:7.2f} ms")
first, *others = commands
for other in others:
    print(f"  ratio {first} / {other:28} {median[first] / median[other]:.2f}")

# Peak resident memory, through GNU time: a child of this interpreter would count the
# interpreter's own memory, which it has until it runs the command.
def peak(argv):
    with tempfile.NamedTemporaryFile(mode="r") as out:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out.name, *argv],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(out.read().split()[-1])
memory = {name: statistics.median(peak(argv) for _ in range(10)) for name, argv in commands.items()}
for name, kib in memory.items():
    print(f"  {name:28} {kib / 1024:7.2f} MiB peak resident")
for other in others:
    print(f"  memory ratio {first} / {other:28} {memory[first] / memory[other]:.2f}")
PY
}

# No display server and no session bus: only the start and the parsing of the arguments.
(
    unset DBUS_SESSION_BUS_ADDRESS
    first_exit=2 XDG_RUNTIME_DIR=$home DISPLAY='' WAYLAND_DISPLAY='' \
        measure "Start: a usage error" "Orvane --test-cycle" "$orvane" --test-cycle -- \
        "/bin/true" /bin/true
)

for lit in 3 16; do
    modes=()
    for ((i = 0; i < lit; i++)); do modes+=(1024x768@60); done
    xorg_dummy_start "$lit" "${modes[@]}" >/dev/null
    measure "X11: $lit lit outputs" "Orvane --list" "$orvane" --list -- \
        "xrandr --query" xrandr --query -- "xrandr --listmonitors" xrandr --listmonitors
    xorg_dummy_stop
done

for lit in 3 16; do
    modes=()
    for ((i = 0; i < lit; i++)); do modes+=(1024x768); done
    mutter_headless_start "$mutter_dir" "$lit" "${modes[@]}" >/dev/null
    # The session bus and nothing else: Orvane must choose GNOME's interface on its own.
    DISPLAY='' WAYLAND_DISPLAY='' measure "GNOME: $lit virtual monitors" \
        "Orvane --list" "$orvane" --list -- \
        "gdbus call GetCurrentState" gdbus call --session --dest org.gnome.Mutter.DisplayConfig \
        --object-path /org/gnome/Mutter/DisplayConfig \
        --method org.gnome.Mutter.DisplayConfig.GetCurrentState
    mutter_headless_stop "$mutter_dir"
done

for lit in 3 16; do
    ORVANE_PROGRAM=$orvane kwin_headless_start "$kwin_dir" "$lit" 1024x768 >/dev/null
    DISPLAY='' QT_QPA_PLATFORM=wayland measure "KWin: $lit virtual outputs" \
        "Orvane --list" "$orvane" --list -- "kscreen-doctor -o" kscreen-doctor -o
    kwin_headless_stop "$kwin_dir"
done

# A switch KWin refuses: its only output disabled. What each program says, and whether the
# output is still lit afterwards.
ORVANE_PROGRAM=$orvane kwin_headless_start "$kwin_dir" 1 1024x768 >/dev/null
status=0
DISPLAY='' QT_QPA_PLATFORM=wayland kscreen-doctor output.Virtual-0.disable >/dev/null 2>&1 ||
    status=$?
echo "KWin: disabling the only output: kscreen-doctor exits with $status"
status=0
error=$(HOME=$home XDG_CONFIG_HOME=$home/.config DISPLAY='' "$orvane" --disconnect Virtual-0 \
    2>&1 >/dev/null) || status=$?
echo "KWin: disabling the only output: Orvane exits with $status: $error"
echo "KWin: the output afterwards: $(HOME=$home XDG_CONFIG_HOME=$home/.config DISPLAY='' \
    "$orvane" --list | sed -n 2p)"
kwin_headless_stop "$kwin_dir"

compositor=$root/build/tests/wlr-test-compositor
[ -x "$compositor" ] || { echo "Build the test compositor first: ORVANE_TARGETS=wlr-test-compositor scripts/build.sh release" >&2; exit 1; }
for lit in 3 16; do
    outputs=()
    for ((i = 0; i < lit; i++)); do outputs+=(--output "1024x768:ACM:View:S$i"); done
    socket=$("$root/scripts/wlroots-headless.sh" start test "$wlroots_dir" "$compositor" "${outputs[@]}")
    # The compositor's socket and nothing else: Orvane must choose the output manager on its own.
    (
        unset DBUS_SESSION_BUS_ADDRESS
        DISPLAY='' WAYLAND_DISPLAY=$socket measure "wlroots: $lit headless outputs" \
            "Orvane --list" "$orvane" --list -- "wlr-randr" wlr-randr
    )
    "$root/scripts/wlroots-headless.sh" stop "$wlroots_dir"
done
