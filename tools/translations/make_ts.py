#!/usr/bin/env python3
"""Writes platform/qt/translations/kestro_en.ts, the stations' English texts, from the table
english.tsv beside this script (source text TAB English text, one pair a line; '\\t' and '\\n' in
either stand for a tab and a newline). The source texts are the system's own Chinese texts, as the
programs show them; they are looked up in the one context "kestro". Run it after changing the
table; Qt Linguist can edit the .ts as well (then bring the table up to date by hand).

It also writes platform/qt/translations/formats.tsv: the pairs whose source is a printf format
(a box's text is formatted before it is shown, so the translator matches the shown text against
these formats and puts the values into the English one, in their order)."""
import pathlib
import re
import sys
from xml.sax.saxutils import escape

here = pathlib.Path(__file__).resolve().parent
root = here.parent.parent
table = here / "english.tsv"
out = root / "platform" / "qt" / "translations" / "kestro_en.ts"
formats_out = out.parent / "formats.tsv"
CONVERSION = re.compile(r"%[-+ #0]*[0-9]*(?:\.[0-9]+)?(?:hh|h|ll|l|L)?[diouxXeEfgGcs]")


def unescape(text):
    return text.replace("\\t", "\t").replace("\\n", "\n")


def main():
    pairs = {}
    for number, line in enumerate(table.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 2 or not fields[0] or not fields[1]:
            sys.exit(f"{table}:{number}: want 'source<TAB>English'")
        source, english = unescape(fields[0]), unescape(fields[1])
        if source in pairs and pairs[source] != english:
            sys.exit(f"{table}:{number}: {source!r} translated twice")
        pairs[source] = english
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
             '<TS version="2.1" language="en" sourcelanguage="zh_CN">', "<context>",
             "    <name>kestro</name>"]
    for source, english in pairs.items():
        lines += ["    <message>", f"        <source>{escape(source)}</source>",
                  f"        <translation>{escape(english)}</translation>", "    </message>"]
    lines += ["</context>", "</TS>", ""]
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text("\n".join(lines), encoding="utf-8")
    print(f"{out}: {len(pairs)} texts")
    formats = []
    for source, english in pairs.items():
        if not CONVERSION.search(source):
            continue
        if len(CONVERSION.findall(source)) != len(CONVERSION.findall(english)):
            sys.exit(f"{table}: {source!r} and its English hold different numbers of values")
        formats.append(source.replace("\t", "\\t").replace("\n", "\\n") + "\t" +
                       english.replace("\t", "\\t").replace("\n", "\\n"))
    formats_out.write_text("\n".join(formats) + "\n", encoding="utf-8")
    print(f"{formats_out}: {len(formats)} formats")


if __name__ == "__main__":
    main()
