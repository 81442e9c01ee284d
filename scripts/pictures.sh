#!/usr/bin/env bash
# Draws the README's pictures with the release build (the offscreen screenshots of the play scripts
# listed in src/app/CMakeLists.txt), compresses them losslessly and puts them in docs/pictures/.
# Look at the new pictures before committing them.
#   scripts/pictures.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. scripts/build-jobs.sh
scripts/ensure-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$build_jobs" --target zarnavo_pictures
mkdir -p docs/pictures
rm -f docs/pictures/*.png
cp build/release/pictures/*.png docs/pictures/
optipng -quiet -o2 docs/pictures/*.png
du -ch docs/pictures/*.png | tail -n 1
