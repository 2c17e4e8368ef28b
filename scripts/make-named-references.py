#!/usr/bin/env python3
"""Writes src/core/NamedReferences.inc: the HTML standard's named character
references, as python3's html.entities.html5 holds them, sorted by name so
that the tokenizer can look a name up by binary search.

Run from the repository's root: python3 scripts/make-named-references.py
"""
import html.entities


def c_string(text):
    out = ""
    escaped = False
    for byte in text.encode("utf-8"):
        plain = 0x20 <= byte < 0x7F and chr(byte) not in '"\\?'
        if plain:
            # A hex digit right after an escape would join it.
            out += ('" "' if escaped and chr(byte) in "0123456789abcdefABCDEF" else "") + chr(byte)
        else:
            out += "\\x%02X" % byte
        escaped = not plain
    return '"' + out + '"'


def main():
    names = sorted(html.entities.html5.items(), key=lambda item: item[0].encode("ascii"))
    with open("src/core/NamedReferences.inc", "w", encoding="ascii") as out:
        out.write("// Made by scripts/make-named-references.py from python3's html.entities.html5;\n")
        out.write("// do not edit. Sorted by name (bytes), each name without its '&'.\n")
        for name, value in names:
            out.write("{%s, %s},\n" % (c_string(name), c_string(value)))


main()
