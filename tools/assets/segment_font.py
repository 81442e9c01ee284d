#!/usr/bin/env python3
"""Writes the number font of the seven-segment displays: DSEG7 Classic Bold (fonts-dseg) with a comma.

The displays draw an unlit "88,888" under the lit value ("1,000"), so every character of a number
must have the same advance in both strings. DSEG7 has digits of one width and a zero-width period
that lights the decimal point of the digit before it, but no comma; the comma is mapped to the period
glyph, which is how a seven-segment display shows a thousands separator. Under the font's licence a
changed copy may not carry its reserved name, so the family is renamed and the copyright and licence
entries are kept.

usage: segment_font.py SOURCE.ttf TARGET.ttf
"""
import sys

from fontTools.ttLib import TTFont

FAMILY = "Zarnavo Segment"
RENAMED = (1, 3, 4, 6, 16, 17, 21, 22)  # family, unique id, full name, PostScript name, typographic names


def main(source, target):
    font = TTFont(source)
    font.recalcTimestamp = False
    period = ord(".")
    mapped = False
    for table in font["cmap"].tables:
        if table.isUnicode() and period in table.cmap:
            table.cmap.setdefault(ord(","), table.cmap[period])
            mapped = True
    if not mapped:
        sys.exit(f"segment_font.py: {source} has no period to give the comma")
    for record in font["name"].names:
        if record.nameID in RENAMED:
            text = record.toUnicode()
            text = text.replace("DSEG7 Classic", FAMILY).replace("DSEG7Classic", FAMILY.replace(" ", ""))
            record.string = text.replace("DSEG", "ZarnavoSeg")
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(sys.argv[1], sys.argv[2])
