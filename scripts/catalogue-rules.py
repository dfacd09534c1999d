#!/usr/bin/env python3
"""The rules every translation of a catalogue keeps, beyond what msgfmt checks.

    scripts/catalogue-rules.py CATALOGUE NAME LANGUAGE

CATALOGUE is the file to read (for the program's texts, the catalogue merged with the texts of
the sources), NAME the catalogue as the messages name it, LANGUAGE its language ("de", "fr").
Prints one sentence on standard error for each fault and exits with 1 when there is any:

- an obsolete entry (a text the sources or pages no longer have);
- a {placeholder} missing, added or given a different number of times than in the English;
- more straight apostrophes (') or straight double quotes (") than in the English: prose uses
  ’ and the language's own quotation marks, and only code keeps the straight ones;
- in French, a space of the wrong kind, or none, inside « » and before ; ! ? (a narrow no-break
  space, U+202F) and before : (a no-break space, U+00A0).
"""
import collections
import re
import sys

NARROW = "\u202f"
NO_BREAK = "\u00a0"
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


def unquote(text):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), "\\" + m.group(1)), text)


def entries(path):
    """Yields (obsolete, fields) per entry; fields maps msgid, msgid_plural, msgstr[N] to text."""
    block, obsolete = [], False
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().split("\n") + [""]
    for line in lines:
        if line.strip():
            if line.startswith("#~"):
                obsolete = True
                line = line[2:].lstrip()
            elif line.startswith("#"):
                continue
            block.append(line)
            continue
        if block:
            fields, key = {}, None
            for part in block:
                found = re.match(r'^(msgctxt|msgid_plural|msgid|msgstr(?:\[\d+\])?) "(.*)"$', part)
                if found:
                    key = found.group(1)
                    fields[key] = unquote(found.group(2))
                elif key and re.match(r'^"(.*)"$', part):
                    fields[key] += unquote(part[1:-1])
            yield obsolete, fields
        block, obsolete = [], False


def placeholders(text):
    return collections.Counter(re.findall(r"\{\w+\}", text))


def french_spacing(text):
    """The faults of French spacing in `text`, each as a short phrase."""
    faults = []
    for match in re.finditer(r"«(.?)", text):
        if match.group(1) != NARROW:
            faults.append("the space after «")
    for match in re.finditer(r"(.?)»", text):
        if match.group(1) != NARROW:
            faults.append("the space before »")
    for match in re.finditer(r"(\s?)([;!?:])", text):
        space, mark = match.groups()
        if not space:
            continue  # code and lists ("a;b", "true|false", "{"id":…}") keep no space
        wanted = NO_BREAK if mark == ":" else NARROW
        if space != wanted:
            faults.append(f"the space before “{mark}”")
    return faults


def main():
    path, name, language = sys.argv[1:4]
    faults = []
    for obsolete, fields in entries(path):
        english = fields.get("msgid", "")
        if obsolete:
            faults.append(f"{name} keeps the obsolete entry {english!r}; run scripts/translations.sh update.")
            continue
        if not english:
            continue
        for key, translation in fields.items():
            if not key.startswith("msgstr") or not translation:
                continue
            source = english if key in ("msgstr", "msgstr[0]") else fields.get("msgid_plural", english)
            if placeholders(translation) != placeholders(source):
                faults.append(f"{name} translates {source!r} with other placeholders: {translation!r}.")
            for mark, what in (("'", "straight apostrophes"), ('"', "straight double quotes")):
                if translation.count(mark) > source.count(mark):
                    faults.append(f"{name} has {what} in the translation of {source!r}: {translation!r}.")
            if language == "fr":
                for fault in sorted(set(french_spacing(translation))):
                    faults.append(f"{name} has the wrong kind of space ({fault}) in the translation of {source!r}.")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
