#!/usr/bin/env bash
# Prints the number, UUID and name of each display Orvane can act on, one per line separated by
# tabs: the UUID is what `Orvane --test-cycle UUID` and `Orvane --recover-saved-display ID UUID`
# take. Read-only: it runs `Orvane --list` (which changes no display, and records the identities
# it listed in Orvane's user defaults) and prints those identities for the listed numbers.
#     scripts/display-uuids.sh [path to Orvane]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
orvane=${1:-$root/build/Sources/Orvane}
defaults=${XDG_CONFIG_HOME:-$HOME/.config}/io.orvane.Orvane/defaults.json
"$orvane" --list | python3 -c '
import json, sys
# The listing to its end first: Orvane has then written the identities it listed (opening the
# file before would race with that write, and find no file in a new home).
listed = sys.stdin.read().splitlines()[1:]
with open(sys.argv[1], encoding="utf-8") as f:
    identities = {i["id"]: i for i in json.loads(json.load(f)["displayIdentities"])}
for line in listed:
    number = int(line.split("\t", 1)[0])
    identity = identities.get(number)
    if identity is not None:
        print(number, identity["uuid"], identity["name"], sep="\t")
' "$defaults"
