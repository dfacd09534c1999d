#!/usr/bin/env bash
# Times one display enumeration by `Orvane --list` (the whole process) against `xrandr --query`
# and `xrandr --listmonitors` on the same dummy Xorg, at 3 and at 16 lit outputs, and prints the
# ratios, and the ratios of their peak resident memory. The target: `Orvane --list` no slower
# than `xrandr --query`. Not a pass/fail test.
#     bench/enumeration.sh [RUNS]        (builds nothing: run scripts/build.sh release first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-100}
orvane=${ORVANE:-$root/build/Sources/Orvane}
[ -x "$orvane" ] || { echo "Build Orvane first: scripts/build.sh release" >&2; exit 1; }
# shellcheck source=scripts/xorg-dummy.sh
source "$root/scripts/xorg-dummy.sh"
home=$(mktemp -d)
trap 'xorg_dummy_stop; rm -rf "$home"' EXIT

for lit in 3 16; do
    modes=()
    for ((i = 0; i < lit; i++)); do modes+=(1024x768@60); done
    xorg_dummy_start "$lit" "${modes[@]}" >/dev/null
    HOME=$home XDG_CONFIG_HOME=$home/.config python3 - "$runs" "$lit" "$orvane" <<'PY'
import statistics, subprocess, sys, tempfile, time
runs, lit, orvane = int(sys.argv[1]), sys.argv[2], sys.argv[3]
commands = {
    "Orvane --list": [orvane, "--list"],
    "xrandr --query": ["xrandr", "--query"],
    "xrandr --listmonitors": ["xrandr", "--listmonitors"],
}
times = {name: [] for name in commands}
for _ in range(runs):
    # Interleaved, so that the machine's load falls on all three alike.
    for name, argv in commands.items():
        start = time.perf_counter()
        done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        times[name].append(time.perf_counter() - start)
        if done.returncode != 0:
            sys.exit(f"{name} failed: {done.stderr.decode()}")
median = {name: statistics.median(values) * 1000 for name, values in times.items()}
print(f"{lit} lit outputs, median of {runs} runs:")
for name, ms in median.items():
    print(f"  {name:24} {ms:7.2f} ms")
base = median["Orvane --list"]
print(f"  ratio Orvane --list / xrandr --query       {base / median['xrandr --query']:.2f}")
print(f"  ratio Orvane --list / xrandr --listmonitors {base / median['xrandr --listmonitors']:.2f}")

# Peak resident memory, through GNU time: a child of this interpreter would count the
# interpreter's own memory, which it has until it runs the command.
def peak(argv):
    with tempfile.NamedTemporaryFile(mode="r") as out:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out.name, *argv], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(out.read().split()[-1])
memory = {name: statistics.median(peak(argv) for _ in range(10)) for name, argv in commands.items()}
for name, kib in memory.items():
    print(f"  {name:24} {kib / 1024:7.2f} MiB peak resident")
print(f"  memory ratio Orvane --list / xrandr --query       {memory['Orvane --list'] / memory['xrandr --query']:.2f}")
PY
    xorg_dummy_stop
done
