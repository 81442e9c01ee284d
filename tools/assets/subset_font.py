#!/usr/bin/env python3
"""Writes a font cut to the characters the phone services' stand-in screens can show.

The stand-in screens (test ads, the consent form, the games service's screens, the permission
prompt) draw their plain texts in DejaVu Sans (fonts-dejavu-core), whose full files hold thousands of
glyphs for scripts the screens never show and make up a third of what a browser downloads. The copy
keeps printable ASCII, Latin-1 and Latin Extended-A (names and words of the European languages), the
general punctuation (dashes, quotes, the ellipsis, the bullet), the euro and trade mark signs and the
replacement character, with the glyphs' hinting, so every kept character renders exactly as before.
The font's names and licence entries are kept as they are.

usage: subset_font.py SOURCE.ttf TARGET.ttf
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

KEPT = (
    list(range(0x20, 0x7F))
    + list(range(0xA0, 0x180))
    + list(range(0x2000, 0x2070))
    + [0x20AC, 0x2122, 0xFFFD]
)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    source, target = sys.argv[1], sys.argv[2]
    font = TTFont(source)
    options = subset.Options()
    options.hinting = True
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.layout_features = ["*"]
    options.glyph_names = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=KEPT)
    subsetter.subset(font)
    font.save(target)


if __name__ == "__main__":
    main()
