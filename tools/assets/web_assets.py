#!/usr/bin/env python3
"""Writes the assets a browser downloads: the game's assets less what a page never uses, with the
PNG files recompressed for size.

A page has no window icon (Icon.png), so it is left out. The pictures and the atlas are written by
the asset build to decode fast on the desktop; the page's copies go through optipng (lossless: the
same pixels, smaller files) when it is installed, and are copied as they are otherwise. Only files
changed since the last run are written again; the stamp file is touched when anything changed, so
that the page's data file is packed anew.

usage: web_assets.py SOURCE_DIR TARGET_DIR STAMP
"""
import os
import shutil
import subprocess
import sys

LEFT_OUT = {"Icon.png"}


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    source, target, stamp = sys.argv[1:]
    optipng = shutil.which("optipng")
    changed = not os.path.exists(stamp)
    wanted = set()
    for folder, _, files in os.walk(source):
        for name in files:
            relative = os.path.relpath(os.path.join(folder, name), source)
            if relative in LEFT_OUT:
                continue
            wanted.add(relative)
            origin = os.path.join(source, relative)
            copy = os.path.join(target, relative)
            if os.path.exists(copy) and os.path.getmtime(copy) >= os.path.getmtime(origin):
                continue
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            if optipng and name.endswith(".png"):
                subprocess.run([optipng, "-quiet", "-o2", "-strip", "all", "-clobber", "-out", copy, origin], check=True)
            else:
                shutil.copyfile(origin, copy)
            changed = True
    for folder, _, files in os.walk(target):
        for name in files:
            relative = os.path.relpath(os.path.join(folder, name), target)
            if relative not in wanted:
                os.remove(os.path.join(target, relative))
                changed = True
    if changed:
        with open(stamp, "w") as file:
            file.write("")


if __name__ == "__main__":
    main()
