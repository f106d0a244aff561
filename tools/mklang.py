#!/usr/bin/env python3
"""Builds "language.json" from the text tables in resources/lang.

Each table is a UTF-8 text file of lines "<Chinese source text><TAB><English text>",
optionally followed by "<TAB><Chinese text>" when language 0 shows another text
than the source itself (the source text stays the key the code looks up);
blank lines and lines starting with "#" are skipped. Language 0 shows the
source texts themselves, or their own Chinese text (with the characters of
SHOWN_AS in their shown form), language 1 the English ones. The same source
text may appear in several tables only with the same English and Chinese texts.

usage: mklang.py <output language.json> <table>...
"""
import json
import sys

LANGUAGE_NAMES = ("中文", "英文")  # source texts whose language-0 / language-1 texts name the languages

# Characters that the application font ("fonts/Ubuntu-R.ttf", WenQuanYi Micro
# Hei) maps to an empty glyph, shown in their Unicode compatibility form,
# which it draws.
SHOWN_AS = {"\u2103": "\u00b0C"}  # ℃ as °C


def chinese_shown(source):
    for char, shown in SHOWN_AS.items():
        source = source.replace(char, shown)
    return source


def read_tables(paths):
    """source -> (English, Chinese shown or None)"""
    entries = {}
    origin = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for number, raw in enumerate(f, 1):
                line = raw.rstrip("\n").rstrip("\r")
                if not line.strip() or line.startswith("#"):
                    continue
                parts = line.split("\t")
                if len(parts) not in (2, 3) or not all(parts):
                    sys.exit(f"{path}:{number}: expected '<source>\\t<English>[\\t<Chinese>]'")
                source = parts[0]
                entry = (parts[1], parts[2] if len(parts) == 3 else None)
                if source in entries and entries[source] != entry:
                    sys.exit(f"{path}:{number}: '{source}' is '{entries[source]}' in {origin[source]}")
                entries[source] = entry
                origin[source] = f"{path}:{number}"
    return entries


def main():
    out, tables = sys.argv[1], sys.argv[2:]
    entries = read_tables(sorted(tables))
    for name in LANGUAGE_NAMES:
        if name not in entries:
            sys.exit(f"the tables lack the language name '{name}'")
    order = sorted(entries)
    # Entry 0 of each language is entered with an empty text by the program.
    chinese = [{"str": "", "lang": ""}] + [{"str": s, "lang": chinese_shown(entries[s][1] or s)} for s in order]
    english = [{"str": "", "lang": ""}] + [{"str": s, "lang": entries[s][0]} for s in order]
    types = [1 + order.index(LANGUAGE_NAMES[0]), 1 + order.index(LANGUAGE_NAMES[1])]
    document = {"types": types, "values": [chinese, english]}
    text = json.dumps(document, ensure_ascii=False, indent=1) + "\n"
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
