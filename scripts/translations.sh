#!/usr/bin/env bash
# The translation catalogues in po/.
#   scripts/translations.sh pot     extracts every translatable text of Sources/ into po/orvane.pot
#   scripts/translations.sh check   fails unless every catalogue translates every text of the
#                                   sources, with no fuzzy entry and placeholders that match
#   scripts/translations.sh update  merges the texts of the sources into every catalogue
#   scripts/translations.sh pseudo FILE.mo
#                                   compiles a pseudo-translation of every text of the sources:
#                                   each wrapped in ⟦ ⟧ and 40% longer, so that a test sees both a
#                                   text that escaped the catalogue and a control too narrow for
#                                   a longer language
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

extract() {
    local work
    work=$(mktemp -d)
    find Sources -name '*.cpp' -o -name '*.hpp' | LC_ALL=C sort |
        xgettext --files-from=- --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ \
            --keyword=plural:1,2 --add-comments=TRANSLATORS: -o "$work/sources.pot"
    # The desktop entry's Name, Comment and Keywords, and the AppStream metadata's texts.
    xgettext --language=Desktop -o "$work/desktop.pot" data/io.orvane.Orvane.desktop.in
    xgettext --its=/usr/share/gettext/its/metainfo.its -o "$work/metainfo.pot" \
        data/io.orvane.Orvane.metainfo.xml.in
    msgcat --use-first "$work/sources.pot" "$work/desktop.pot" "$work/metainfo.pot" |
        xgettext --language=PO --package-name=Orvane --msgid-bugs-address=https://orvane.io/issues \
            --no-location --sort-output -o "$1" -
    rm -rf "$work"
}

case "${1:-}" in
pot)
    extract po/orvane.pot
    ;;
update)
    extract po/orvane.pot
    for po in po/*.po; do msgmerge --quiet --update --backup=none --no-location "$po" po/orvane.pot; done
    ;;
check)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    extract "$work/orvane.pot"
    status=0
    for po in po/*.po; do
        msgmerge --quiet --no-location "$po" "$work/orvane.pot" -o "$work/merged.po"
        # --check: the format of each translation against its text ({name} placeholders are
        # checked below, as gettext knows no such format).
        stats=$(msgfmt --check --statistics -o /dev/null "$work/merged.po" 2>&1)
        if [[ $stats == *untranslated* || $stats == *fuzzy* ]]; then
            echo "$po is not complete: $stats" >&2
            status=1
        fi
        python3 - "$work/merged.po" "$po" <<'PY' || status=1
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
bad = 0
for block in text.split("\n\n"):
    ids = re.findall(r'^msgid(?:_plural)? ((?:".*"\n?)+)', block, re.M)
    strs = re.findall(r'^msgstr(?:\[\d+\])? ((?:".*"\n?)+)', block, re.M)
    if not ids or not strs:
        continue
    join = lambda s: "".join(re.findall(r'"(.*)"', s))
    wanted = set(re.findall(r"\{\w+\}", join(ids[0])))
    for s in strs:
        if join(s) and set(re.findall(r"\{\w+\}", join(s))) != wanted:
            print(f"{sys.argv[2]}: placeholders differ for {join(ids[0])!r}", file=sys.stderr)
            bad = 1
sys.exit(bad)
PY
    done
    exit $status
    ;;
pseudo)
    out=${2:?Usage: scripts/translations.sh pseudo FILE.mo}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    extract "$work/orvane.pot"
    python3 "$root/scripts/pseudo-translation.py" "$work/orvane.pot" "$work/pseudo.po"
    msgfmt --check -o "$out" "$work/pseudo.po"
    ;;
*)
    echo "Usage: scripts/translations.sh pot|update|check|pseudo FILE.mo" >&2
    exit 2
    ;;
esac
