#!/usr/bin/env python3
"""Writes a pseudo-translation of a catalogue template: every text wrapped in ⟦ ⟧ and made 40%
longer with letters of its own, its {placeholders}, line breaks and mnemonics kept. A text that
shows up without the markers escaped the catalogue; a control that cuts one off is too narrow
for a longer language.

    pseudo-translation.py TEMPLATE.pot OUT.po
"""
import math
import re
import sys

ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


def unquote(lines):
    text = "".join(re.findall(r'^"(.*)"$', lines, re.M))
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), text)


def quote(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t")
    escaped = escaped.replace("\n", "\\n")
    return '"' + escaped + '"'


def stretched(text):
    # Line breaks at either end stay outside, as gettext wants them where the original has them.
    core = text.strip("\n")
    head = text[: len(text) - len(text.lstrip("\n"))]
    tail = text[len(text.rstrip("\n")) :] if core else ""
    return head + wrapped(core) + tail


def wrapped(text):
    # The filler repeats the text's own letters, so that it is as wide as more of the same
    # language would be; placeholders, mnemonics and line breaks are not repeated.
    letters = re.sub(r"\{\w+\}|&|\s+", "", text) or "x"
    extra = math.ceil(len(text) * 0.4)
    filler = (letters * (extra // len(letters) + 1))[:extra]
    return "⟦" + text + " " + filler + "⟧"


def main(template, out):
    blocks = open(template, encoding="utf-8").read().split("\n\n")
    result = [
        'msgid ""\nmsgstr ""\n'
        '"Project-Id-Version: Orvane\\n"\n'
        '"PO-Revision-Date: 2026-01-01 00:00+0000\\n"\n'
        '"Last-Translator: generated\\n"\n'
        '"Language-Team: none\\n"\n'
        '"Language: qps\\n"\n'
        '"MIME-Version: 1.0\\n"\n'
        '"Content-Type: text/plain; charset=UTF-8\\n"\n'
        '"Content-Transfer-Encoding: 8bit\\n"\n'
        '"Plural-Forms: nplurals=2; plural=(n != 1);\\n"'
    ]
    for block in blocks:
        ids = re.findall(r'^msgid ((?:".*"\n?)+)', block, re.M)
        if not ids or unquote(ids[0]) == "":
            continue
        singular = unquote(ids[0])
        plurals = re.findall(r'^msgid_plural ((?:".*"\n?)+)', block, re.M)
        entry = "msgid " + quote(singular)
        if plurals:
            plural = unquote(plurals[0])
            entry += "\nmsgid_plural " + quote(plural)
            entry += "\nmsgstr[0] " + quote(stretched(singular))
            entry += "\nmsgstr[1] " + quote(stretched(plural))
        else:
            entry += "\nmsgstr " + quote(stretched(singular))
        result.append(entry)
    with open(out, "w", encoding="utf-8") as file:
        file.write("\n\n".join(result) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
