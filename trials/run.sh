#!/usr/bin/env bash
# Runs the reliability trials: each starts its own Xorg (dummy driver) and buses, drives the real
# programs many times with faults injected, and prints one line of figures ("trial NAME: …").
# A trial whose goal is not met fails with what it saw.
#     trials/run.sh [hostile-files|hostile-edids|kill|kill-kwin|kill-wlroots|concurrency|servers|stories …]
#                                                                            (default: all)
# ORVANE_TRIAL_RUNS sets the number of kill runs (default 100; the server trial repeats each
# of its cases a twentieth as often, the story trial tells 6 stories per server by default, each
# from a fixed seed), ORVANE_TRIAL_SECONDS the length of the concurrency trial (default 60). As root, for the unreadable-file cases.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
declare -A filters=([hostile-files]='HostileFiles.*' [hostile-edids]='HostileEdids.*'
                    [kill]='*KillTrial.*/X11' [kill-kwin]='*KillTrial.*/KWin' [kill-wlroots]='*KillTrial.*/Wlroots'
                    [concurrency]='ConcurrencyTrial.*'
                    [servers]='ServerTrial.*'
                    [stories]='*StoryTrial.*')
names=("$@")
((${#names[@]})) || names=(hostile-files hostile-edids kill kill-kwin kill-wlroots concurrency servers stories)
filter=
for name in "${names[@]}"; do
  if [ -z "${filters[$name]:-}" ]; then
    echo "Unknown trial “$name”; the trials are ${!filters[*]}." >&2
    exit 2
  fi
  filter+="${filter:+:}${filters[$name]}"
done
"$root/scripts/setup-deps.sh"
ORVANE_TARGETS="OrvaneTrials" "$root/scripts/build.sh" release

export QT_QPA_PLATFORM=xcb
log=$(mktemp "${TMPDIR:-/tmp}/orvane-trials.XXXXXX")
status=0
"$root/build/trials/OrvaneTrials" --gtest_filter="$filter" >"$log" 2>&1 || status=$?
if ((status)); then
  cat "$log"
  echo "Some trials failed; their output is above and in $log." >&2
fi
grep -h '^trial ' "$log" || true
((status)) || rm -f "$log"
exit "$status"
