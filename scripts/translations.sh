#!/usr/bin/env bash
# The translation catalogues in po/.
#   scripts/translations.sh pot     extracts every translatable text of Sources/ into po/orvane.pot
#   scripts/translations.sh check   fails unless every catalogue translates every text of the
#                                   sources, with no fuzzy or obsolete entry, the placeholders of
#                                   the English as often as it has them, and the quotes,
#                                   apostrophes and spaces of its language (catalogue-rules.py),
#                                   and every catalogue of the manual pages (po/man) is up to
#                                   date with data/man, complete, keeps the same rules and gives
#                                   pages groff reads cleanly; and every translator's note of
#                                   the sources reaches the template
#   scripts/translations.sh update  merges the texts of the sources into every catalogue, and
#                                   the paragraphs of the manual pages into po/man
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

# The manual pages' catalogues: po4a brings po/man/orvane-man.pot and each po/man/LANG.po up
# to date with the pages in data/man, as po/man/po4a.cfg says (it is run from the top folder).
update_manual_catalogues() {
    local po
    po4a --no-translations po/man/po4a.cfg >/dev/null
    for po in po/man/*.po; do msgattrib --no-obsolete -o "$po" "$po"; done
}

# check_manual_catalogues WORK: fails, saying why, when an update would change po/man, when a
# language of po/LINGUAS has no manual catalogue, or when a catalogue leaves a paragraph
# untranslated or fuzzy or translates a page into one that groff warns about.
check_manual_catalogues() {
    local work=$1/man status=0 file language page stats warnings said
    local languages configured
    languages=$(grep -v '^#' po/LINGUAS | tr -s ' \t' '\n' | grep . | sort | tr '\n' ' ')
    configured=$(sed -n 's/^\[po4a_langs\]//p' po/man/po4a.cfg | tr -s ' \t' '\n' | grep . | sort | tr '\n' ' ')
    if [ "$languages" != "$configured" ]; then
        echo "po/man/po4a.cfg translates the manual pages into “$configured”, po/LINGUAS lists “$languages”." >&2
        status=1
    fi
    # The update, made on a copy: whatever it changes is out of date in po/man.
    mkdir -p "$work/data" "$work/po"
    cp -r data/man "$work/data/man"
    cp -r po/man "$work/po/man"
    (cd "$work" && update_manual_catalogues) || return 1
    for file in po/man/orvane-man.pot po/man/*.po; do
        if ! cmp -s <(grep -v '^"POT-Creation-Date:' "$file") <(grep -v '^"POT-Creation-Date:' "$work/$file"); then
            echo "$file is out of date with the manual pages in data/man; run scripts/translations.sh update." >&2
            status=1
        fi
    done
    for language in $languages; do
        file=po/man/$language.po
        if [ ! -f "$file" ]; then
            echo "$file is missing: the manual pages have no $language catalogue." >&2
            status=1
            continue
        fi
        stats=$(msgfmt --check --statistics -o /dev/null "$work/$file" 2>&1)
        if [[ $stats == *untranslated* || $stats == *fuzzy* ]]; then
            echo "$file is not complete: $stats" >&2
            status=1
            continue
        fi
        python3 "$root/scripts/catalogue-rules.py" "$file" "$file" "$language" || status=1
        for page in data/man/*.1.in; do
            page=$(basename "$page" .1.in)
            # po4a-translate writes no page, and may still succeed, when it cannot use a
            # translation; what it says then is the reason.
            said=$(po4a-translate --format man --keep 100 --option untranslated=char \
                --master "data/man/$page.1.in" \
                --master-charset UTF-8 --po "$file" --localized "$work/$language-$page.1" \
                --localized-charset UTF-8 2>&1 | grep -v 'is deprecated' || true)
            if [ ! -s "$work/$language-$page.1" ]; then
                echo "po4a could not translate the manual page of $page with $file: $said" >&2
                status=1
                continue
            fi
            # -k: the page is UTF-8 (the build marks it so for man). Formatted for a terminal,
            # as man shows it, so that a character the terminal has no glyph for is a warning.
            warnings=$(groff -k -Kutf8 -man -ww -Tutf8 "$work/$language-$page.1" 2>&1 >/dev/null)
            if [ -n "$warnings" ]; then
                echo "$file gives a manual page of $page that groff warns about: $warnings" >&2
                status=1
            fi
        done
    done
    return $status
}

case "${1:-}" in
pot)
    extract po/orvane.pot
    ;;
update)
    extract po/orvane.pot
    for po in po/*.po; do
        msgmerge --quiet --update --backup=none --no-location "$po" po/orvane.pot
        # What the sources no longer have goes: an obsolete entry only misleads translators.
        msgattrib --no-obsolete -o "$po" "$po"
    done
    update_manual_catalogues
    ;;
check)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    extract "$work/orvane.pot"
    status=0
    # A translator's note reaches the template only when it stands right above its text.
    while IFS= read -r note; do
        if ! grep -qF "#. TRANSLATORS: $note" "$work/orvane.pot"; then
            echo "The translator's note “$note” is not right above its text, so no catalogue gets it." >&2
            status=1
        fi
    done < <(grep -rhoP '//\s*TRANSLATORS:\s*\K.*' Sources | sort -u)
    for po in po/*.po; do
        msgmerge --quiet --no-location "$po" "$work/orvane.pot" -o "$work/merged.po"
        # --check: the format of each translation against its text ({name} placeholders, the
        # quotes, apostrophes and spaces are checked by catalogue-rules.py, as gettext knows no
        # such rules). Merged first, so that a text the sources no longer have shows up obsolete.
        stats=$(msgfmt --check --statistics -o /dev/null "$work/merged.po" 2>&1)
        if [[ $stats == *untranslated* || $stats == *fuzzy* ]]; then
            echo "$po is not complete: $stats" >&2
            status=1
        fi
        language=$(basename "$po" .po)
        python3 "$root/scripts/catalogue-rules.py" "$work/merged.po" "$po" "$language" || status=1
    done
    check_manual_catalogues "$work" || status=1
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
