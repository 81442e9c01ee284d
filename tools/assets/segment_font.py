#!/usr/bin/env python3
"""Writes the number font of the seven-segment displays: DSEG7 Classic Bold (fonts-dseg) with a comma.

The displays draw an unlit "88,888" under the lit value ("1,000"), so every character of a number
must have the same advance in both strings. DSEG7 has digits of one width and a zero-width period
that lights the decimal point of the digit before it, but no comma; the comma is mapped to the period
glyph, which is how a seven-segment display shows a thousands separator. Under the font's licence a
changed copy may not carry its reserved name, so the family is renamed and the copyright and licence
entries are kept.

DSEG7's digits are wide (0.82 em), so "888,888,888" would not fit the credit display's box at the
display's size and best fit would shrink the unlit digits below the lit ones. The glyphs are
condensed to 60 % of their width, the proportions of a narrow digital display, so every display's
unlit string fits at full size and lit and unlit digits keep one size.

The digits are also made 78 % as tall, and the line around them taller, so that a display's digits
sit inside the frame of its plate: the labels of the displays stand 5 units above their plate's
centre (the design's lift), so the line's middle lies about 0.118 em (5 units at the displays' sizes
of 40 and 45) above the digits' middle, which then falls on the plate's centre.

usage: segment_font.py SOURCE.ttf TARGET.ttf
"""
import sys

from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

FAMILY = "Zarnavo Segment"
RENAMED = (1, 3, 4, 6, 16, 17, 21, 22)  # family, unique id, full name, PostScript name, typographic names
CONDENSE = 0.6
HEIGHT = 0.78
# The line's ascent and descent (font units of a 1000-unit em): its middle, 508, lies 118 above the
# middle of the digits, which stand on the baseline 780 tall.
ASCENT = 1166
DESCENT = -150


def condense(font, factor, height):
    """Scales every glyph and its metrics horizontally by factor, and the glyphs up from the baseline by height."""
    glyph_set = font.getGlyphSet()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    outlines = {}
    for name in font.getGlyphOrder():
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(TransformPen(pen, (factor, 0, 0, height, 0, 0)))
        outlines[name] = pen.glyph()
    for name, glyph in outlines.items():
        glyf[name] = glyph
        advance, bearing = hmtx[name]
        hmtx[name] = (round(advance * factor), round(bearing * factor))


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
    condense(font, CONDENSE, HEIGHT)
    hhea = font["hhea"]
    os2 = font["OS/2"]
    hhea.ascent, hhea.descent = ASCENT, DESCENT
    os2.sTypoAscender, os2.sTypoDescender = ASCENT, DESCENT
    os2.usWinAscent, os2.usWinDescent = ASCENT, -DESCENT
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
