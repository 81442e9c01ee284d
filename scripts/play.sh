#!/usr/bin/env bash
# Builds the game (release preset) and starts it; extra arguments go to the game.
#   scripts/play.sh [zarnavo options]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/ensure-deps.sh
echo "==> Configuring (release)"
cmake --preset release >/dev/null
echo "==> Building the game"
cmake --build --preset release -j "$(nproc)" --target zarnavo
echo "==> Starting Zarnavo"
exec build/release/src/app/zarnavo --headless "$@"
